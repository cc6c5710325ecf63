// The build's version (version.h), handed in by the build.
#include "ui/version.h"

namespace vx {

const char* app_version() {
    return VX_PROJECT_VERSION;
}

}  // namespace vx
