#pragma once
// Stand-ins for outside programs (dbt, say): small shell scripts written into
// a folder that a test puts in front of PATH.

#include <filesystem>
#include <string_view>

namespace test_support {

// Writes `dir/name` as an executable "#!/bin/sh" script with the given body
// and gives its path. Creates dir when missing.
std::filesystem::path write_script(const std::filesystem::path& dir, std::string_view name, std::string_view body);

}  // namespace test_support
