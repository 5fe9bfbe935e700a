/*
 * Tells dbt's own files and folders apart from a project's semantic models, by file name and by
 * whether a regular dbt_project.yml sits in the same directory. dbt_output_folders reads that file
 * through parse_dbt_project_text only for two path settings and falls back to dbt's default names
 * on any failure.
 */
#include "dbt_utils/dbt_own_files.hpp"

#include <algorithm>
#include <array>
#include <string_view>
#include <system_error>

#include "dbt_utils/dbt_project_file.hpp"
#include "platform/fs.hpp"

namespace dbt_utils {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kProjectFile = "dbt_project.yml";
constexpr std::array<std::string_view, 4> kFilesBesideProjectFile = {"packages.yml", "dependencies.yml",
                                                                     "selectors.yml", "profiles.yml"};

bool is_file(const fs::path& path) {
    // The error_code overload turns a failing check, such as a permission error, into false
    // instead of an exception.
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

}  // namespace

bool is_dbt_project_file(const fs::path& file) {
    // Exact file-name match: "dbt_project.yaml" or any other spelling does not count.
    const std::string name = file.filename().native();
    if (name == kProjectFile) return true;
    return std::ranges::find(kFilesBesideProjectFile, name) != kFilesBesideProjectFile.end() &&
           is_file(file.parent_path() / kProjectFile);
}

std::vector<fs::path> dbt_output_folders(const fs::path& dir) {
    const fs::path project_file = dir / kProjectFile;
    if (!is_file(project_file)) return {};
    std::string packages = "dbt_packages";
    std::string target = "target";
    const auto setting = [](const std::optional<std::string>& value, std::string& out) {
        // An empty setting counts as unset and keeps the default.
        if (value && !value->empty()) out = *value;
    };
    if (auto text = platform::fs::read_text(project_file)) {
        if (auto content = parse_dbt_project_text(*text)) {
            setting(content->packages_install_path, packages);
            setting(content->target_path, target);
        }
    }
    // An absolute setting replaces dir entirely under std::filesystem's operator/, e.g.
    // target-path "/tmp/out" gives "/tmp/out".
    return {dir / packages, dir / target};
}

}  // namespace dbt_utils
