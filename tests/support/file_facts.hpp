#pragma once
// What a test reads back from a file it had written: its bytes and its permission bits.

#include <filesystem>
#include <string>

namespace test_support {

// The whole content of a file, byte for byte; empty when it cannot be read.
std::string file_content(const std::filesystem::path& path);

// The permission bits of a file (links followed); records a test failure when
// the file cannot be examined.
unsigned mode_of(const std::filesystem::path& path);

}  // namespace test_support
