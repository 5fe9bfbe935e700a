#pragma once
// What a test reads back from a file it had written: its bytes and its permission bits.

#include <filesystem>
#include <optional>
#include <string>

namespace test_support {

// The whole content of a file, byte for byte; none when it cannot be read.
std::optional<std::string> read_whole_file(const std::filesystem::path& path);

// The same, empty when the file cannot be read.
std::string file_content(const std::filesystem::path& path);

// The permission bits of a file (links followed); records a test failure when
// the file cannot be examined.
unsigned mode_of(const std::filesystem::path& path);

}  // namespace test_support
