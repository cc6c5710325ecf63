#pragma once
// Whole-file reading for the data readers: one allocation, no initialisation pass.
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace vx::io {

struct Buffer {
    std::unique_ptr<char[]> data;
    size_t size = 0;

    std::string_view view() const { return {data.get(), size}; }
    static Buffer copy_of(std::string_view bytes);
};

// Reads a regular file whole. Throws vx::Error with the operating system's message and the
// path in Portuguese, e.g. "Arquivo não encontrado: '/tmp/a.txt'". Reads at most the size the
// file had when opened plus a little, and refuses FIFOs and devices without waiting on them.
Buffer read_file(const std::string& path);
// The same into `into`, whose bytes (`capacity` of them) are reused when they suffice; else
// it gets a larger buffer and `capacity` its size.
void read_file(const std::string& path, Buffer& into, size_t& capacity);

// Throws as read_file does when `path` is missing, unreadable or not a regular file.
void check_regular_file(const std::string& path);
// The size of the regular file at `path`, with check_regular_file's messages for a missing
// file or one that is not regular; whether it can be read is left to the reading.
size_t regular_file_size(const std::string& path);

}  // namespace vx::io
