#pragma once
// A temporary directory tree for file-system tests, removed with everything in
// it (whatever the permissions) when the object goes.

#include <filesystem>
#include <string_view>

namespace test_support {

class TempTree {
public:
    TempTree();
    ~TempTree();
    TempTree(const TempTree&) = delete;
    TempTree& operator=(const TempTree&) = delete;

    // Absolute, and readable and searchable by every user.
    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path path(std::string_view relative) const { return root_ / relative; }

    // Each creates the missing parents first and gives the absolute path.
    std::filesystem::path dir(std::string_view relative) const;
    std::filesystem::path file(std::string_view relative, std::string_view content = "") const;
    std::filesystem::path symlink(std::string_view relative, const std::filesystem::path& target) const;

private:
    std::filesystem::path root_;
};

// Makes a test's current directory the given one and restores the old one afterwards.
class CurrentDir {
public:
    explicit CurrentDir(const std::filesystem::path& dir);
    ~CurrentDir();
    CurrentDir(const CurrentDir&) = delete;
    CurrentDir& operator=(const CurrentDir&) = delete;

private:
    std::filesystem::path previous_;
};

}  // namespace test_support
