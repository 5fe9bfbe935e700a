#pragma once
// The user's home directory.

#include <filesystem>
#include <optional>

namespace platform::home {

// HOME when it is set and not empty; otherwise the home directory that the
// user database records for the current user; none when neither gives one.
std::optional<std::filesystem::path> home_dir();

}  // namespace platform::home
