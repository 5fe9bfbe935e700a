#include "commands/init/dbtignore_upkeep.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <vector>

#include "commands/init/dbt_project_file.hpp"
#include "commands/init/dbtignore.hpp"
#include "commands/init/dbtignore_place.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"
#include "platform/utf8.hpp"

namespace kivi_cli::commands::init {

namespace stdfs = std::filesystem;
namespace term = platform::term;
using platform::path_text::display;

namespace {

std::vector<std::string> not_blank(const std::vector<std::string>& entries) {
    std::vector<std::string> out;
    for (const std::string& entry : entries) {
        if (!platform::unicode::trim_white_space(entry).empty()) out.push_back(entry);
    }
    return out;
}

std::vector<std::string> source_paths(const stdfs::path& project_dir, const utils::config::ProjectContext* project) {
    std::vector<std::string> paths;
    if (project && project->model_paths) paths = not_blank(*project->model_paths);
    if (paths.empty()) {
        if (auto content = parse_dbt_project_file_content(project_dir)) paths = not_blank(content->model_paths);
    }
    if (paths.empty()) {
        paths.push_back("models");
        term::print_line(term::out(
            "ℹ️ 在 kiv.yml 或 dbt_project.yml 中没有找到特定模型路径用于 .dbtignore. 默认到 'models/**/*.yml'.",
            term::dim));
    }
    return paths;
}

}  // namespace

platform::Status update_dbtignore(const stdfs::path& project_dir, const utils::config::ProjectContext* project) {
    const stdfs::path path = project_dir / ".dbtignore";
    auto read = platform::fs::read_text(path);
    const bool exists = read.has_value();
    if (!read && read.error().code() != std::errc::no_such_file_or_directory) {
        // Rewriting a file that could not be read would drop the user's lines.
        term::eprint_line(term::err("⚠️ Warning: 无法读取 .dbtignore at " + display(path) + ": " +
                                        read.error().outermost() + ". 文件保持不变.",
                                    term::yellow));
        return {};
    }
    const std::string text = exists ? std::move(*read) : std::string();
    const std::vector<std::string> known = dbtignore_patterns(text);

    std::vector<std::string> additions;
    for (const std::string& pattern : yml_patterns_for(source_paths(project_dir, project))) {
        if (std::find(known.begin(), known.end(), pattern) != known.end()) {
            term::print_line(term::out("=", term::dim) +
                             " Pattern already in .dbtignore: " + term::out(pattern, term::dim));
        } else {
            term::print_line(term::out("+", term::green) +
                             " Adding pattern to .dbtignore: " + term::out(pattern, term::cyan));
            additions.push_back(pattern);
        }
    }

    if (!additions.empty()) {
        if (auto place = check_dbtignore_place(project_dir); !place) return place;
        if (auto written = platform::fs::write_atomic(path, dbtignore_with(text, additions)); !written) {
            return platform::fail("无法写入 .dbtignore 到 " + display(path) + ": " + written.error().outermost());
        }
        term::print_line(term::out("✅", term::green) + " " +
                         term::out(".dbtignore 已更新 at " + display(path), term::dim));
    } else if (exists) {
        term::print_line(
            term::out("ℹ️ .dbtignore 已经包含必要的模式, 或者没有新的模式被识别. 没有更改.",
                      term::dim));
    } else {
        term::print_line(term::out(
            "ℹ️ 没有新的模式要添加, 并且 .dbtignore 不存在. 跳过 .dbtignore 创建.", term::dim));
    }
    return {};
}

}  // namespace kivi_cli::commands::init
