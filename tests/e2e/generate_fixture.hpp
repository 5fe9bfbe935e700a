#pragma once
// A dbt project for `kivi generate` runs on a pseudo-terminal: files in a
// temporary project folder, a catalog built from node descriptions, an
// optional fake dbt on PATH, and a run that answers the refresh question.

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/bounded_child.hpp"
#include "support/fake_program.hpp"
#include "support/pty_driver.hpp"
#include "support/temp_dir.hpp"

namespace generate_test {

namespace stdfs = std::filesystem;

inline constexpr std::string_view kRefreshQuestion = "运行 'dbt docs generate' 刷新 dbt 目录 (catalog.json)?";

struct Column {
    std::string name;
    std::string type;
    std::optional<std::string> comment = std::nullopt;
};

struct Node {
    std::string unique_id;
    std::optional<std::string> table;  // metadata name; no metadata when absent
    std::vector<Column> columns = {};
    std::string schema = "analytics";
    std::optional<std::string> database = "warehouse";
};

inline std::string json_string(std::string_view text) {
    std::string out = "\"";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + '"';
}

// catalog.json in dbt's layout, each node under its unique id.
inline std::string catalog_json(const std::vector<Node>& nodes) {
    std::string out =
        R"({"metadata": {"dbt_schema_version": "https://schemas.getdbt.com/dbt/catalog/v1.json"}, "nodes": {)";
    for (size_t n = 0; n < nodes.size(); ++n) {
        const Node& node = nodes[n];
        if (n) out += ", ";
        out += json_string(node.unique_id) + ": {";
        if (node.table) {
            out += R"("metadata": {"type": "BASE TABLE", "schema": )" + json_string(node.schema) + R"(, "name": )" +
                   json_string(*node.table) + R"(, "database": )" +
                   (node.database ? json_string(*node.database) : "null") + R"(, "comment": null, "owner": ""}, )";
        }
        out += R"("columns": {)";
        for (size_t c = 0; c < node.columns.size(); ++c) {
            const Column& column = node.columns[c];
            if (c) out += ", ";
            out += json_string(column.name) + R"(: {"type": )" + json_string(column.type) + R"(, "index": )" +
                   std::to_string(c + 1) + R"(, "name": )" + json_string(column.name) + R"(, "comment": )" +
                   (column.comment ? json_string(*column.comment) : "null") + "}";
        }
        out +=
            R"(}, "stats": {"has_stats": {"id": "has_stats", "label": "Has Stats?", "value": false, "include": false}}, "unique_id": )" +
            json_string(node.unique_id) + "}";
    }
    out += R"(}, "sources": {}, "errors": null})";
    return out;
}

// Every entry below a directory, links not followed: each file with its
// content, each link with where it points, each folder as "/". Two snapshots
// that compare equal mean nothing there was written, created or replaced.
inline std::map<std::string, std::string> tree_snapshot(const stdfs::path& dir) {
    std::map<std::string, std::string> entries;
    for (const auto& entry : stdfs::recursive_directory_iterator(dir)) {
        const std::string name = entry.path().lexically_relative(dir).string();
        if (entry.is_symlink()) {
            entries[name] = "-> " + stdfs::read_symlink(entry.path()).string();
        } else if (entry.is_directory()) {
            entries[name] = "/";
        } else {
            std::ifstream in(entry.path(), std::ios::binary);
            std::ostringstream text;
            text << in.rdbuf();
            entries[name] = text.str();
        }
    }
    return entries;
}

struct RunOutcome {
    std::optional<test_support::ExitStatus> status;
    std::string out;       // stdout alone
    std::string terminal;  // what the terminal showed: stderr and the question
};

class GenerateProject {
public:
    GenerateProject() : home_("kivi-home"), project_("kivi-project"), bin_("kivi-bin") {}

    const stdfs::path& dir() const { return project_.path(); }
    stdfs::path path(const stdfs::path& relative) const { return project_.path() / relative; }
    std::string shown(const stdfs::path& relative) const { return path(relative).string(); }

    void write(const stdfs::path& relative, std::string_view content) const {
        const stdfs::path file = path(relative);
        stdfs::create_directories(file.parent_path());
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out << content;
    }
    std::string read(const stdfs::path& relative) const {
        std::ifstream in(path(relative), std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool exists(const stdfs::path& relative) const { return stdfs::exists(path(relative)); }

    void catalog(const std::vector<Node>& nodes) const { write("target/catalog.json", catalog_json(nodes)); }
    // A dbt program on PATH that runs the given shell script body.
    void fake_dbt(std::string_view body) const { test_support::write_script(bin_.path(), "dbt", body); }

    // Lets another user run kivi here: the project and every folder in it,
    // the home and the folder of the fake dbt become open to all users.
    void open_to_all_users() const {
        for (const stdfs::path& dir : {project_.path(), home_.path(), bin_.path()}) {
            stdfs::permissions(dir, stdfs::perms::all);
        }
        for (const auto& entry : stdfs::recursive_directory_iterator(project_.path())) {
            if (entry.is_directory()) stdfs::permissions(entry.path(), stdfs::perms::all);
        }
    }

    // Runs in a folder below the project folder (the project folder unless set).
    void work_in(const stdfs::path& relative) { working_dir_ = relative; }

    // Limits the address space of the runs (not in the sanitizer build).
    void set_memory_limit(std::size_t bytes) { memory_limit_ = bytes; }

    // Runs `kivi generate ARGS` and answers the refresh question with `answer`
    // ("y" or "n"); no answer when the run ends before the question. A run
    // that has not ended within `limit` has no status.
    RunOutcome run(const std::vector<std::string>& args, std::optional<std::string> answer = "n",
                   std::chrono::seconds limit = std::chrono::seconds(60)) const {
        test_support::PtyOptions options;
        options.argv = {KIVI_BINARY, "generate"};
        options.argv.insert(options.argv.end(), args.begin(), args.end());
        if (memory_limit_)
            options.argv = test_support::with_address_space_limit(std::move(options.argv), *memory_limit_);
        std::map<std::string, std::string> env = {
            {"PATH", bin_.path().string() + ":/usr/bin:/bin"},
            {"HOME", home_.path().string()},
            {"TERM", "xterm"},
            {"LANG", "C.UTF-8"},
            {"NO_COLOR", "1"},
        };
        for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"}) {
            if (const char* value = std::getenv(name)) env[name] = value;
        }
        options.env = env;
        options.cwd = working_dir_.empty() ? project_.path() : project_.path() / working_dir_;
        options.stdout_file = bin_.path() / "stdout.txt";
        test_support::PtyProcess pty(options);
        if (answer) {
            EXPECT_TRUE(pty.wait_for(kRefreshQuestion, std::chrono::seconds(30)));
            pty.type(*answer);
            pty.press(test_support::PtyKey::Enter);
        }
        RunOutcome outcome;
        outcome.status = pty.wait_exit(limit);
        outcome.out = pty.stdout_text();
        outcome.terminal = pty.text();
        return outcome;
    }

private:
    std::optional<std::size_t> memory_limit_;
    stdfs::path working_dir_;
    kivi_test::TempDir home_;
    kivi_test::TempDir project_;
    kivi_test::TempDir bin_;
};

inline bool succeeded(const RunOutcome& outcome) { return outcome.status && outcome.status->success(); }

}  // namespace generate_test
