/*
 * Builds throwaway directory trees for file-system tests. The constructor makes a fresh directory
 * with mkdtemp, dir, file and symlink create entries under it after making missing parents, and
 * the destructor restores owner rights across the tree before removing it. CurrentDir switches the
 * process's working directory and switches it back when destroyed.
 */
#include "support/temp_tree.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>
#include <system_error>

namespace test_support {
namespace {

namespace fs = std::filesystem;

// Gives the owner full rights on every directory again, so that the tree can be removed.
void unlock(const fs::path& dir) {
    ::chmod(dir.c_str(), 0755);
    // chmod runs before the listing so that a directory of mode 000 can still be read; a listing
    // error ends the loop quietly, and symlinked directories are not followed.
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_directory(ec) && !it->is_symlink(ec)) unlock(it->path());
    }
}

}  // namespace

TempTree::TempTree() {
    std::string tmpl = (fs::temp_directory_path() / "kivi-test-XXXXXX").string();
    if (::mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    root_ = fs::canonical(tmpl);
    // mkdtemp creates the directory with mode 0700; widening it to 0755 lets every user read and
    // search the root.
    fs::permissions(root_, fs::perms(0755));
}

TempTree::~TempTree() {
    unlock(root_);
    std::error_code ec;
    fs::remove_all(root_, ec);
}

fs::path TempTree::dir(std::string_view relative) const {
    const fs::path p = path(relative);
    fs::create_directories(p);
    return p;
}

fs::path TempTree::file(std::string_view relative, std::string_view content) const {
    const fs::path p = path(relative);
    fs::create_directories(p.parent_path());
    // Binary mode writes the content byte for byte, and an existing file is truncated.
    std::ofstream(p, std::ios::binary) << content;
    return p;
}

fs::path TempTree::symlink(std::string_view relative, const fs::path& target) const {
    const fs::path p = path(relative);
    fs::create_directories(p.parent_path());
    fs::create_symlink(target, p);
    return p;
}

CurrentDir::CurrentDir(const fs::path& dir) : previous_(fs::current_path()) { fs::current_path(dir); }

CurrentDir::~CurrentDir() {
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing when the old directory is gone.
    fs::current_path(previous_, ec);
}

}  // namespace test_support
