#pragma once
// The version of this build, as the project declares it ("5.6"): the one the window title and the
// banner show.
namespace vx {

const char* app_version();

}  // namespace vx
