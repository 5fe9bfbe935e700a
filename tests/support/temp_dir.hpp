#pragma once
// A fresh directory under the system's temporary directory, removed with
// everything in it when the object goes away.

#include <filesystem>
#include <string_view>

namespace kivi_test {

class TempDir {
public:
    explicit TempDir(std::string_view prefix = "kivi-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    TempDir(TempDir&& other) noexcept;
    TempDir& operator=(TempDir&& other) noexcept;

    // The directory's canonical path.
    const std::filesystem::path& path() const { return path_; }

private:
    void remove() noexcept;
    std::filesystem::path path_;
};

}  // namespace kivi_test
