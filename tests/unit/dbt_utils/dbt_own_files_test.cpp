/*
 * Checks two path helpers in dbt_utils against temporary directories: which files count as dbt's
 * own project files, and which output folders a project uses.
 */
#include "dbt_utils/dbt_own_files.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_tree.hpp"

namespace unit_dbt_utils_dbt_own_files_test {

namespace {

using test_support::TempTree;

TEST(DbtOwnFiles, ProjectFilesByNameBesideTheProjectFile) {
    const TempTree tree;
    tree.file("dbt_project.yml", "name: shop\n");
    struct Case {
        std::string path;
        bool dbt_file;
    };
    // Only the root dbt_project.yml is written; the other names count only beside it,
    // dbt_project.yml counts in a subfolder too, and matching is case-sensitive, so Packages.yml
    // is not one.
    const std::vector<Case> cases = {
        {"dbt_project.yml", true},        {"packages.yml", true}, {"dependencies.yml", true},
        {"selectors.yml", true},          {"profiles.yml", true}, {"models/packages.yml", false},
        {"models/dbt_project.yml", true}, {"orders.yml", false},  {"Packages.yml", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(dbt_utils::is_dbt_project_file(tree.path(c.path)), c.dbt_file);
    }
}

TEST(DbtOwnFiles, OutputFoldersFromTheProjectFileOrDbtsDefaults) {
    struct Case {
        std::string name;
        std::string project_file;  // none when empty
        std::vector<std::string> folders;
    };
    // No project file gives no folders; settings that fail to parse fall back to the same defaults
    // as a file without the keys, and the packages folder comes before the target folder.
    const std::vector<Case> cases = {
        {"no dbt project", "", {}},
        {"defaults", "name: shop\n", {"dbt_packages", "target"}},
        {"configured", "name: shop\npackages-install-path: deps\ntarget-path: build/out\n", {"deps", "build/out"}},
        {"unreadable settings", "name: [shop\n", {"dbt_packages", "target"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TempTree tree;
        if (!c.project_file.empty()) tree.file("dbt_project.yml", c.project_file);
        std::vector<std::filesystem::path> expected;
        // Folders are expected joined onto the directory passed in, with nested values such as
        // build/out kept whole.
        for (const std::string& folder : c.folders) expected.push_back(tree.root() / folder);
        EXPECT_EQ(dbt_utils::dbt_output_folders(tree.root()), expected);
    }
}

}  // namespace

}  // namespace unit_dbt_utils_dbt_own_files_test
