#include "generation/model_sql_files.hpp"

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/captured_output.hpp"
#include "support/temp_tree.hpp"

namespace unit_generation_model_sql_files_test {

namespace {

namespace stdfs = std::filesystem;
using kivi_cli::generation::scan_dbt_model_paths;
using kivi_cli::generation::scan_folder;
using kivi_cli::generation::scan_model_paths;
using kivi_cli::generation::ScanWarnings;
using test_support::captured_streams;
using test_support::TempTree;

const ScanWarnings kWarnings = {
    .bad_pattern = [](const std::string& p, const std::string& error) { return "bad '" + p + "': " + error; },
    .unreadable = [](const std::string& p, const std::string& error) { return "unreadable '" + p + "': " + error; },
};

enum class Scan { folder, model_paths, dbt_model_paths };

struct PlaceCase {
    const char* name;
    Scan scan;
    std::string project;     // the project folder's name
    std::string look_alike;  // a folder beside it whose name reads the same, or matches it as a pattern
};

std::set<stdfs::path> scanned(Scan scan, const stdfs::path& project) {
    std::set<stdfs::path> files;
    switch (scan) {
        case Scan::folder: scan_folder(project, project / "models", kWarnings, files); break;
        case Scan::model_paths: scan_model_paths(project, {"models", "models/*/*.sql"}, kWarnings, files); break;
        case Scan::dbt_model_paths: scan_dbt_model_paths(project, {"models"}, kWarnings, files); break;
    }
    return files;
}

// Every way the generators scan takes the project folder by its bytes.
TEST(SqlFileScan, TheProjectFolderIsTakenByItsBytes) {
    for (const PlaceCase& c : {
             PlaceCase{"folder, not UTF-8", Scan::folder, "shop\xff", "shop\xEF\xBF\xBD"},
             PlaceCase{"model paths, not UTF-8", Scan::model_paths, "shop\xff", "shop\xEF\xBF\xBD"},
             PlaceCase{"dbt model paths, not UTF-8", Scan::dbt_model_paths, "shop\xff", "shop\xEF\xBF\xBD"},
             PlaceCase{"model paths, wildcards and not UTF-8", Scan::model_paths, "[s]hop\xfe", "[s]hop\xEF\xBF\xBD"},
         }) {
        SCOPED_TRACE(c.name);
        TempTree tree;
        const stdfs::path project = tree.path(c.project);
        tree.file(c.project + "/models/staging/orders.sql");
        tree.file(c.look_alike + "/models/staging/decoy.sql");
        std::set<stdfs::path> files;
        const auto streams = captured_streams([&] { files = scanned(c.scan, project); });
        EXPECT_EQ(files, std::set<stdfs::path>{project / "models/staging/orders.sql"});
        EXPECT_EQ(streams.err, "");
    }
}

// No scan goes through a link that leads out of the project and out of the
// folder it names; links inside the project, and a named folder outside it,
// are followed.
TEST(SqlFileScan, ScansDoNotFollowLinksOutOfTheProject) {
    for (const Scan scan : {Scan::folder, Scan::model_paths, Scan::dbt_model_paths}) {
        SCOPED_TRACE(static_cast<int>(scan));
        TempTree tree;
        const stdfs::path project = tree.path("proj");
        tree.file("proj/models/staging/orders.sql");
        tree.file("proj/shared/customers.sql");
        tree.file("proj-out/secret.sql");
        tree.symlink("proj/models/inside", project / "shared");
        tree.symlink("proj/models/outside", tree.path("proj-out"));
        std::set<stdfs::path> files;
        const auto streams = captured_streams([&] { files = scanned(scan, project); });
        EXPECT_EQ(files, (std::set<stdfs::path>{project / "models/inside/customers.sql",
                                                project / "models/staging/orders.sql"}));
        const std::string refused = "⚠️ 警告: 不搜索 " + (project / "models/outside").string() +
                                    ": symbolic link '" + (project / "models/outside").string() +
                                    "' leads out of the project directory\n";
        // Once for each of the scan's patterns that reaches it: two of the model paths do.
        EXPECT_EQ(streams.err, scan == Scan::model_paths ? refused + refused : refused);
    }
}

// The warning shows the project folder joined with the entry; the position
// counts characters of that text.
TEST(SqlFileScan, ABadPatternIsShownBelowTheProjectFolder) {
    TempTree tree;
    const stdfs::path project = tree.dir("é\xff");
    std::set<stdfs::path> files;
    const auto streams = captured_streams([&] { scan_model_paths(project, {"models/[a"}, kWarnings, files); });
    const std::string shown = tree.root().string() + "/é\xEF\xBF\xBD/models/[a";
    const std::size_t position = tree.root().string().size() + 11;  // "/é\uFFFD/models/" is 11 characters
    EXPECT_EQ(streams.err, "bad '" + shown + "': Pattern syntax error near position " + std::to_string(position) +
                               ": invalid range pattern\n");
    EXPECT_TRUE(files.empty());
}

}  // namespace

}  // namespace unit_generation_model_sql_files_test
