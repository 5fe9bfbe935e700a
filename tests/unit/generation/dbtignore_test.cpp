/*
 * Tests the helpers that keep a dbt project's .dbtignore up to date: reading the lines already
 * there, finding a file's path below the model paths, turning that path into a pattern that
 * matches it alone, and adding and removing lines. The parameterized suites pin each pure helper
 * case by case. The DbtignoreUpkeep fixture runs keep_dbtignore on a temporary tree and checks
 * both the file's bytes and the captured stdout and stderr. keep_dbtignore adds a line for created
 * and kept files below a model path and takes out lines naming property files; the tests also fix
 * how it handles an unreadable file and a failed write.
 */
#include "generation/dbtignore.hpp"

#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/captured_output.hpp"
#include "support/file_facts.hpp"
#include "support/temp_tree.hpp"

namespace unit_generation_dbtignore_test {

namespace {

namespace stdfs = std::filesystem;
using kivi_cli::generation::dbtignore_known_lines;
using kivi_cli::generation::dbtignore_line_for;
using kivi_cli::generation::dbtignore_with;
using kivi_cli::generation::dbtignore_without;
using kivi_cli::generation::DbtignoreFiles;
using kivi_cli::generation::keep_dbtignore;
using kivi_cli::generation::path_below_model_paths;
using Lines = std::vector<std::string>;

TEST(DbtignoreKnownLines, AreTheLinesAsWrittenAndTrimmed) {
    EXPECT_EQ(dbtignore_known_lines(""), Lines{});
    EXPECT_EQ(dbtignore_known_lines("target/"), Lines{"target/"});
    EXPECT_EQ(dbtignore_known_lines("  models/a.yml \r\n\n\t\ntarget/\nb\\ \n"),
              (Lines{"  models/a.yml ", "models/a.yml", "target/", "b\\ ", "b\\"}));
}

// One path_below_model_paths case. expected is the path relative to project_dir, or nullopt when
// no model path holds the file. PrintTo makes gtest print the case by its name.
struct BelowCase {
    const char* name;
    std::string file;
    std::string project_dir;
    Lines model_paths;
    std::optional<std::string> expected;
    friend void PrintTo(const BelowCase& c, std::ostream* os) { *os << c.name; }
};

class PathBelowModelPaths : public testing::TestWithParam<BelowCase> {};

// The result is relative to the project, not to the model path, so "models/staging/a.yml" keeps
// its "models" prefix.
TEST_P(PathBelowModelPaths, IsRelativeToTheProject) {
    const auto& c = GetParam();
    EXPECT_EQ(path_below_model_paths(c.file, c.project_dir, c.model_paths), c.expected);
}

// Model paths match by whole components, so "models" does not hold "models_v2", and a trailing
// slash on an entry makes no difference. "." makes the whole project a model path, and a relative
// project folder works as well. A model path outside the project, whether absolute or reached
// through "..", gives nullopt even when it holds the file.
INSTANTIATE_TEST_SUITE_P(
    Cases, PathBelowModelPaths,
    testing::Values(
        BelowCase{"below models", "/p/models/staging/a.yml", "/p", {"models"}, "models/staging/a.yml"},
        BelowCase{"below the second path", "/p/transform/a.yml", "/p", {"models", "transform/"}, "transform/a.yml"},
        BelowCase{"outside every model path", "/p/semantic/a.yml", "/p", {"models"}, std::nullopt},
        BelowCase{"whole components only", "/p/models_v2/a.yml", "/p", {"models"}, std::nullopt},
        BelowCase{"no model paths", "/p/models/a.yml", "/p", {}, std::nullopt},
        BelowCase{"relative project folder", "shop/models/a.yml", "shop", {"models"}, "models/a.yml"},
        BelowCase{"the project itself as model path", "/p/a.yml", "/p", {"."}, "a.yml"},
        BelowCase{"model path outside the project", "/shared/models/a.yml", "/p", {"/shared/models"}, std::nullopt},
        BelowCase{"reached through ..", "/p/../shared/a.yml", "/p", {"../shared"}, std::nullopt}));

// relative is a project-relative path; expected is the line that matches that file alone, or
// nullopt when no line can be written.
struct LineCase {
    const char* name;
    std::string relative;
    std::optional<std::string> expected;
    friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

class DbtignoreLine : public testing::TestWithParam<LineCase> {};

TEST_P(DbtignoreLine, MatchesTheFileAlone) {
    const auto& c = GetParam();
    EXPECT_EQ(dbtignore_line_for(c.relative), c.expected);
}

// *, ? and [ get a backslash, the closing ] does not, and a backslash is doubled. # and ! are
// escaped only at the start. Each trailing blank or tab is escaped, while inner blanks stay. A
// name with no slash gets a leading "/" to anchor it at the top, and that also keeps a leading #
// from being read as a comment. A line feed or carriage return gives nullopt, since one line
// cannot hold the name.
INSTANTIATE_TEST_SUITE_P(
    Cases, DbtignoreLine,
    testing::Values(LineCase{"plain", "models/staging/stg_orders.yml", "models/staging/stg_orders.yml"},
                    LineCase{"wildcards and backslash", "models/a*b?c[d]\\e.yml", "models/a\\*b\\?c\\[d]\\\\e.yml"},
                    LineCase{"leading hash", "#models/a.yml", "\\#models/a.yml"},
                    LineCase{"leading bang", "!models/a.yml", "\\!models/a.yml"},
                    LineCase{"hash and bang further in", "models/#a!.yml", "models/#a!.yml"},
                    LineCase{"trailing blanks", "models/a.yml \t ", "models/a.yml\\ \\\t\\ "},
                    LineCase{"inner blank", "models/my model.yml", "models/my model.yml"},
                    LineCase{"top-level name anchored", "a.yml", "/a.yml"},
                    LineCase{"top-level name with a hash", "#a.yml", "/#a.yml"},
                    LineCase{"line feed", "models/a\n!b.yml", std::nullopt},
                    LineCase{"carriage return", "models/a\r.yml", std::nullopt}));

// A text without a final line feed gets one before the first appended line. Existing blank lines
// are kept. In each case the result ends with a line feed.
TEST(DbtignoreText, AppendsEachLineOnALineOfItsOwn) {
    EXPECT_EQ(dbtignore_with("", {"models/a.yml"}), "models/a.yml\n");
    EXPECT_EQ(dbtignore_with("target/", {"models/a.yml"}), "target/\nmodels/a.yml\n");
    EXPECT_EQ(dbtignore_with("target/\n", {"a/x.yml", "b/y.yml"}), "target/\na/x.yml\nb/y.yml\n");
    EXPECT_EQ(dbtignore_with("target/\n\n", {"a/x.yml"}), "target/\n\na/x.yml\n");
}

// lines holds the exact patterns to take out of text; expected is the text that remains.
struct WithoutCase {
    const char* name;
    std::string text;
    Lines lines;
    std::string expected;
    friend void PrintTo(const WithoutCase& c, std::ostream* os) { *os << c.name; }
};

class DbtignoreWithout : public testing::TestWithParam<WithoutCase> {};

TEST_P(DbtignoreWithout, TakesOutThoseLinesAloneAndKeepsEveryOtherByte) {
    const auto& c = GetParam();
    EXPECT_EQ(dbtignore_without(c.text, c.lines), c.expected);
}

// A line goes when its trimmed text equals a given line exactly. Every copy goes, together with
// its own line end, whatever that end is. All other bytes stay: other lines' CR LF, blank lines,
// and a last line with no line feed, which is why "models/a.yml\r\ntarget/" leaves a bare
// "target/". Wildcard, anchored, negated or longer lines that would also touch the file are left
// alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, DbtignoreWithout,
    testing::Values(
        WithoutCase{"middle line", "target/\nmodels/a.yml\n# mine\n", {"models/a.yml"}, "target/\n# mine\n"},
        WithoutCase{"last line without line feed", "target/\nmodels/a.yml", {"models/a.yml"}, "target/\n"},
        WithoutCase{"others keep their ends", "models/a.yml\r\ntarget/", {"models/a.yml"}, "target/"},
        WithoutCase{"carriage returns and blanks", "x\r\n  models/a.yml \r\ny\r\n", {"models/a.yml"}, "x\r\ny\r\n"},
        WithoutCase{"every copy", "models/a.yml\nx\nmodels/a.yml\n", {"models/a.yml"}, "x\n"},
        WithoutCase{"a line that only matches it stays",
                    "models/*.yml\n/models/a.yml\n!models/a.yml\n",
                    {"models/a.yml"},
                    "models/*.yml\n/models/a.yml\n!models/a.yml\n"},
        WithoutCase{"longer names stay", "models/a.yml.bak\nmodels/a.yml\n", {"models/a.yml"}, "models/a.yml.bak\n"},
        WithoutCase{"the only line", "models/a.yml\n", {"models/a.yml"}, ""},
        WithoutCase{"blank lines stay", "\n\nmodels/a.yml\n\n", {"models/a.yml"}, "\n\n\n"}));

// Each test gets a fresh TempTree whose root is the project folder. record and keep call
// keep_dbtignore with stdout and stderr captured.
class DbtignoreUpkeep : public testing::Test {
protected:
    // ok is whether keep_dbtignore returned a value. error is the outermost message of its error,
    // and is set only on failure. out and err hold the captured streams.
    struct Outcome {
        bool ok = false;
        std::string error;
        std::string out;
        std::string err;
    };

    // Records the files (relative to the project) as created by a run.
    Outcome record(const std::vector<std::string>& created, const std::vector<std::string>& model_paths = {"models"}) {
        // Files are passed only as created, with nothing kept and no property files. Model paths
        // default to {"models"}.
        std::vector<stdfs::path> files;
        for (const std::string& file : created) files.push_back(tree_.path(file));
        Outcome outcome;
        // outcome is filled inside the lambda, so every message keep_dbtignore prints during the
        // call lands in streams.
        const auto streams = test_support::captured_streams([&] {
            auto status =
                keep_dbtignore(tree_.root(), {.created = files, .kept = {}, .property_files = {}}, model_paths);
            outcome.ok = status.has_value();
            if (!status) outcome.error = status.error().outermost();
        });
        outcome.out = streams.out;
        outcome.err = streams.err;
        return outcome;
    }

    // Keeps .dbtignore for a run that met these files (relative to the project).
    Outcome keep(const std::vector<std::string>& created, const std::vector<std::string>& kept,
                 const std::vector<std::string>& property_files) {
        // Maps each project-relative name into the temporary tree, in order. Order matters: new
        // lines follow the order in which files are met, created before kept.
        const auto paths = [this](const std::vector<std::string>& files) {
            std::vector<stdfs::path> out;
            for (const std::string& file : files) out.push_back(tree_.path(file));
            return out;
        };
        Outcome outcome;
        const auto streams = test_support::captured_streams([&] {
            // Unlike record, keep always uses {"models"} as the model paths.
            auto status = keep_dbtignore(
                tree_.root(),
                DbtignoreFiles{.created = paths(created), .kept = paths(kept), .property_files = paths(property_files)},
                {"models"});
            outcome.ok = status.has_value();
            if (!status) outcome.error = status.error().outermost();
        });
        outcome.out = streams.out;
        outcome.err = streams.err;
        return outcome;
    }

    // Tests compare this against std::nullopt to show that no .dbtignore was created.
    std::optional<std::string> dbtignore() const { return test_support::read_whole_file(tree_.path(".dbtignore")); }
    std::string path() const { return tree_.path(".dbtignore").string(); }

    test_support::TempTree tree_;
};

// semantic/orders.yml lies outside both model paths and is skipped without a message. The bracket
// is escaped both in the written line and in its announcement. Each added line is announced before
// the closing message, which names the file's full path.
TEST_F(DbtignoreUpkeep, AnAbsentFileIsCreatedWithALinePerFileAmongTheModels) {
    const auto outcome =
        record({"models/staging/stg_orders.yml", "semantic/orders.yml", "transform/a[1].yml"}, {"models", "transform"});
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(dbtignore(), "models/staging/stg_orders.yml\ntransform/a\\[1].yml\n");
    // clang-format off
    EXPECT_EQ(outcome.out,
              "+ Adding pattern to .dbtignore: models/staging/stg_orders.yml\n"
              "+ Adding pattern to .dbtignore: transform/a\\[1].yml\n"
              "✅ .dbtignore 已更新 at " + path() + "\n");
    // clang-format on
    EXPECT_EQ(outcome.err, "");
}

// With nothing to add, no file is created and nothing is printed.
TEST_F(DbtignoreUpkeep, FilesOutsideEveryModelPathAddNothing) {
    const auto outcome = record({"semantic/orders.yml", "models_v2/a.yml"});
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(dbtignore(), std::nullopt);
    EXPECT_EQ(outcome.out, "");
}

// The indented line counts as present because its trimmed text equals the pattern, so it is
// reported with "=". The negated "!models/b.yml" does not count, so models/b.yml is added. A line
// feed is first put after the unterminated "target/". The second run finds both lines present,
// leaves the bytes as they are and prints the no-change message.
TEST_F(DbtignoreUpkeep, LinesThereStayAndNewOnesFollowTheLastLine) {
    tree_.file(".dbtignore", "# kept\n  models/a.yml  \n!models/b.yml\ntarget/");
    const auto outcome = record({"models/a.yml", "models/b.yml"});
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(dbtignore(), "# kept\n  models/a.yml  \n!models/b.yml\ntarget/\nmodels/b.yml\n");
    // clang-format off
    EXPECT_EQ(outcome.out,
              "= Pattern already in .dbtignore: models/a.yml\n"
              "+ Adding pattern to .dbtignore: models/b.yml\n"
              "✅ .dbtignore 已更新 at " + path() + "\n");
    // clang-format on

    const auto again = record({"models/a.yml", "models/b.yml"});
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(dbtignore(), "# kept\n  models/a.yml  \n!models/b.yml\ntarget/\nmodels/b.yml\n");
    EXPECT_EQ(again.out,
              "= Pattern already in .dbtignore: models/a.yml\n"
              "= Pattern already in .dbtignore: models/b.yml\n"
              "ℹ️ .dbtignore 已经包含必要的模式, 或者没有新的模式被识别. 没有更改.\n");
}

// The 150 new lines are announced by a single count instead of one message each. The
// already-present notice for models/known.yml is still printed per file, and it comes before the
// additions even though that file was passed last.
TEST_F(DbtignoreUpkeep, ManyLinesAreToldAsACount) {
    std::vector<std::string> created;
    std::string expected = "models/known.yml\n";
    tree_.file(".dbtignore", expected);
    for (int i = 0; i < 150; ++i) {
        created.push_back("models/m" + std::to_string(i) + ".yml");
        expected += created.back() + "\n";
    }
    created.push_back("models/known.yml");
    const auto outcome = record(created);
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(dbtignore(), expected);
    // clang-format off
    EXPECT_EQ(outcome.out,
              "= Pattern already in .dbtignore: models/known.yml\n"
              "+ Adding 150 patterns to .dbtignore, one per generated file\n"
              "✅ .dbtignore 已更新 at " + path() + "\n");
    // clang-format on
}

// The file holds a byte that is not valid UTF-8 and so cannot be read. The run still succeeds: the
// bytes stay as they were, stdout is empty, and stderr carries a warning with the reader's error.
TEST_F(DbtignoreUpkeep, AFileThatCannotBeReadIsNeverReplaced) {
    const std::string latin1 = "# caf\xe9\ntarget/\n";
    tree_.file(".dbtignore", latin1);
    const auto outcome = record({"models/a.yml"});
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(dbtignore(), latin1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "⚠️ Warning: 无法读取 .dbtignore at " + path() +
                               ": stream did not contain valid UTF-8. 文件保持不变.\n");
}

// The failed write makes keep_dbtignore return an error whose outermost message carries the OS
// error. The addition was announced before the write was tried, but no success line follows.
TEST_F(DbtignoreUpkeep, AWriteFailureFailsTheRun) {
    // A link into a folder that does not exist: nothing to read, nowhere to write.
    tree_.symlink(".dbtignore", tree_.path("missing/dbtignore"));
    const auto outcome = record({"models/a.yml"});
    ASSERT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error, "无法写入 .dbtignore 到 " + path() + ": No such file or directory (os error 2)");
    EXPECT_EQ(outcome.out, "+ Adding pattern to .dbtignore: models/a.yml\n");
}

// Lines lost to an interrupted or concurrent run come back with the next
// run that meets the files, whether it created them or not.
TEST_F(DbtignoreUpkeep, KeptFilesGetTheirLineBackAndKnownOnesAreNotTold) {
    // Kept files get lines just like created ones, and the kept semantic/c.yml is ignored because
    // it lies outside "models". An already-listed kept file (models/b.yml) gets no "=" notice,
    // unlike a created one. The second run, with only listed kept files, prints nothing at all,
    // not even the no-change message.
    tree_.file(".dbtignore", "target/\nmodels/b.yml\n");
    const auto outcome = keep({"models/new.yml"}, {"models/a.yml", "models/b.yml", "semantic/c.yml"}, {});
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(dbtignore(), "target/\nmodels/b.yml\nmodels/new.yml\nmodels/a.yml\n");
    // clang-format off
    EXPECT_EQ(outcome.out,
              "+ Adding pattern to .dbtignore: models/new.yml\n"
              "+ Adding pattern to .dbtignore: models/a.yml\n"
              "✅ .dbtignore 已更新 at " + path() + "\n");
    // clang-format on

    const auto again = keep({}, {"models/a.yml", "models/b.yml"}, {});
    ASSERT_TRUE(again.ok) << again.error;
    EXPECT_EQ(again.out, "");
    EXPECT_EQ(dbtignore(), "target/\nmodels/b.yml\nmodels/new.yml\nmodels/a.yml\n");
}

// A line of kivi's over a dbt property file is taken out; the user's own
// lines stay, a wildcard that also hides it included.
TEST_F(DbtignoreUpkeep, TheLineOfAPropertyFileIsTakenOut) {
    // The line for the property file goes, together with its CR LF, and the other lines keep their
    // CR LF and the unterminated "# mine". The new line for models/a.yml is then appended after an
    // added line feed. The addition is announced before the removal. models/other.yml has no line
    // and is not mentioned.
    const std::string before = "target/\r\nmodels/props.yml\r\nmodels/*.sql\r\n# mine";
    tree_.file(".dbtignore", before);
    const auto outcome = keep({}, {"models/a.yml"}, {"models/props.yml", "models/other.yml"});
    ASSERT_TRUE(outcome.ok) << outcome.error;
    EXPECT_EQ(dbtignore(), "target/\r\nmodels/*.sql\r\n# mine\nmodels/a.yml\n");
    // clang-format off
    EXPECT_EQ(outcome.out,
              "+ Adding pattern to .dbtignore: models/a.yml\n"
              "- Removing pattern from .dbtignore: models/props.yml\n"
              "✅ .dbtignore 已更新 at " + path() + "\n");
    // clang-format on

    // Only a line to take out: nothing else of the file changes.
    tree_.file(".dbtignore", before);
    // Here nothing is appended, so no line feed is added after "# mine" either.
    const auto alone = keep({}, {}, {"models/props.yml"});
    ASSERT_TRUE(alone.ok) << alone.error;
    EXPECT_EQ(dbtignore(), "target/\r\nmodels/*.sql\r\n# mine");

    // A property file without a line changes nothing.
    const auto unlisted = keep({}, {}, {"models/props.yml"});
    ASSERT_TRUE(unlisted.ok) << unlisted.error;
    EXPECT_EQ(unlisted.out, "");
    EXPECT_EQ(dbtignore(), "target/\r\nmodels/*.sql\r\n# mine");
}

}  // namespace

}  // namespace unit_generation_dbtignore_test
