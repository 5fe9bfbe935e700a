/*
 * Reads back what a test wrote: the whole file as bytes, or its permission bits through stat.
 */
#include "support/file_facts.hpp"

#include <sys/stat.h>

#include <fstream>
#include <sstream>
#include <utility>

#include <gtest/gtest.h>

namespace test_support {

std::optional<std::string> read_whole_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    // An empty file is still readable and gives an empty string. Only a hard stream error on the
    // file counts as unreadable.
    if (in.bad()) return std::nullopt;
    return std::move(text).str();
}

std::string file_content(const std::filesystem::path& path) { return read_whole_file(path).value_or(""); }

unsigned mode_of(const std::filesystem::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    // The mask keeps permission, setuid, setgid and sticky bits and drops the file type. When stat
    // fails, the zeroed struct gives 0.
    return st.st_mode & 07777;
}

}  // namespace test_support
