/*
 * Creates a uniquely named directory under the system temporary directory with mkdtemp, and
 * deletes it with all its contents when the object is destroyed or overwritten by a move. An empty
 * path_ marks an object that owns nothing. A move leaves its source empty, so only one object ever
 * removes a given directory, and remove clears path_ so the removal runs at most once.
 */
#include "support/temp_dir.hpp"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace kivi_test {

TempDir::TempDir(std::string_view prefix) {
    // mkdtemp replaces the six trailing X's and rewrites the pattern in place, so the pattern is
    // copied into a writable, NUL-terminated buffer.
    std::string pattern = (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) {
        throw std::runtime_error("cannot create a temporary directory: " + std::string(std::strerror(errno)));
    }
    // Canonical, so that paths the program prints compare equal to ours.
    path_ = std::filesystem::canonical(buffer.data());
}

TempDir::~TempDir() { remove(); }

TempDir::TempDir(TempDir&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempDir& TempDir::operator=(TempDir&& other) noexcept {
    if (this != &other) {
        // The directory this object already owns is removed before it takes over the other's.
        remove();
        path_ = std::exchange(other.path_, {});
    }
    return *this;
}

void TempDir::remove() noexcept {
    if (path_.empty()) return;
    std::error_code ignored;
    // Tests may leave read-only folders behind; make each writable before it is entered.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ignored);
    // A walk error ends the loop early, but remove_all still runs and deletes whatever it can.
    std::error_code walk_error;
    for (auto it = std::filesystem::recursive_directory_iterator(
             path_, std::filesystem::directory_options::skip_permission_denied, walk_error);
         !walk_error && it != std::filesystem::recursive_directory_iterator(); it.increment(walk_error)) {
        // Rights are added at each visit, before the iterator descends, so the directory can then
        // be listed; symlinked directories are skipped so that rights outside the tree stay
        // unchanged.
        if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ignored);
        }
    }
    std::filesystem::remove_all(path_, ignored);
    path_.clear();
}

}  // namespace kivi_test
