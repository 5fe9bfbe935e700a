/*
 * Walks a directory for files whose extension is "yml" and drops those an ExclusionManager rules
 * out or that dbt_utils takes for property files, handing the rest to a callback or gathering them
 * into a vector. The manager is built once from the configuration and holds the compiled wildcard
 * patterns and the tags to exclude. for_each_yml_file asks it about the path first, and about the
 * text only when tags are configured. Each file's text is read once and used by both the tag check
 * and the property-file check. find_yml_files is the same search with a callback that collects.
 */
#include "utils/fs_utils.hpp"

#include <utility>

#include <fmt/format.h>

#include "dbt_utils/property_files.hpp"
#include "platform/error.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "platform/regex.hpp"
#include "platform/term/output.hpp"
#include "platform/utf8.hpp"
#include "platform/walk.hpp"

namespace kivi_cli::utils::fs_utils {

namespace fs = std::filesystem;
using platform::path_text::display;

namespace {

// A tag list such as tags = ['nightly', "hourly"] (also the end of a longer
// word, as in config(tags=[...])); group 1 holds the entries.
constexpr std::string_view kTagPattern = R"((?i)tags\s*=\s*\[\s*([^\\\]]+)\s*\])";

// Compiled once per process, on first use; static initialisation is thread-safe.
const platform::Result<platform::regex::Regex>& TAG_RE() {
    // When the pattern fails to compile, the failure itself is kept, so every later tag check
    // excludes nothing instead of compiling again.
    static const platform::Result<platform::regex::Regex> re = platform::regex::Regex::compile(kTagPattern);
    return re;
}

// Strips every leading and trailing copy of c, not just one: "''a''" gives "a".
std::string_view trim_char(std::string_view text, char c) {
    while (!text.empty() && text.front() == c) text.remove_prefix(1);
    while (!text.empty() && text.back() == c) text.remove_suffix(1);
    return text;
}

// The tag a piece of a tag list names: trimmed, unquoted, lower-cased.
std::string file_tag(std::string_view piece) {
    // White space is trimmed before the quotes and not again after them, so "  'Nightly' " gives
    // "nightly", while "' a '" keeps its inner spaces as " a ".
    piece = platform::unicode::trim_white_space(piece);
    piece = trim_char(piece, '"');
    piece = trim_char(piece, '\'');
    return platform::unicode::to_lower(piece);
}

// Both the search and pass_over_dbt_property_file call this, so both report to the tracker the
// same way, and only when the file is a property file.
bool is_dbt_property_file(const fs::path& file, progress::ProgressTracker* tracker, std::string_view text) {
    if (!dbt_utils::is_property_file(text)) return false;
    if (tracker != nullptr) tracker->log_dbt_property_file(display(file));
    return true;
}

}  // namespace

bool pass_over_dbt_property_file(const fs::path& file, progress::ProgressTracker* tracker) {
    const auto text = platform::fs::read_text(file);
    return text && is_dbt_property_file(file, tracker, *text);
}

bool has_yml_extension(const fs::path& path) {
    const std::string name = path.filename().native();
    const std::size_t dot = name.rfind('.');
    // A name whose only dot is its first character, such as ".yml", has no extension. "a.b.yml"
    // passes through its last dot, while "a.yml.bak" and "a.YML" fail because the comparison is
    // exact.
    if (dot == std::string::npos || dot == 0) return false;
    return std::string_view(name).substr(dot + 1) == "yml";
}

ExclusionManager::ExclusionManager(const config::KiviConfig& config) {
    // Without exclude_files the pattern list stays empty, and should_exclude_file returns early
    // for every file.
    if (config.exclude_files) {
        platform::term::print_line(
            fmt::format("🔍 Initializing exclude patterns: {}", platform::quoted::list(*config.exclude_files)));
        for (const std::string& entry : *config.exclude_files) {
            auto compiled = platform::wildcard::Pattern::compile(entry);
            if (compiled) {
                platform::term::print_line(fmt::format("✅ Compiled pattern: {}", entry));
                patterns_.push_back(std::move(*compiled));
            } else {
                platform::term::print_line(fmt::format("⚠️  Warning: Invalid exclude pattern '{}': {}", entry,
                                                       compiled.error().to_string()));
            }
        }
    }
    if (config.exclude_tags) exclude_tags_ = *config.exclude_tags;
}

std::optional<std::string> ExclusionManager::should_exclude_file(const fs::path& file, const fs::path& root) const {
    if (patterns_.empty()) return std::nullopt;
    // When file does not lie under root, strip_prefix gives none and the whole path is matched
    // instead; either way the path is made into text with utf8::lossy before matching.
    const auto relative = platform::path_text::strip_prefix(file.native(), root.native());
    const std::string text = platform::utf8::lossy(relative ? *relative : file.native());
    // Patterns are tried in configuration order, so the first one that matches is the one
    // reported.
    for (const auto& pattern : patterns_) {
        if (pattern.matches(text)) return pattern.text();
    }
    return std::nullopt;
}

std::optional<std::string> ExclusionManager::should_exclude_by_tags(std::string_view text) const {
    const auto& re = TAG_RE();
    if (!re) return std::nullopt;
    const auto found = re->find(text);
    // A search that runs over its work limit counts as no tag list: the file stays in.
    if (!found || !*found) return std::nullopt;
    // The group stops at a backslash or "]", so tags = ['a', 'b'] gives the list "'a', 'b'".
    // Spaces before the "]" can end up in the group, and file_tag trims them away.
    const std::string_view list = (*found)->group(1)->text;

    std::vector<std::string> file_tags;
    std::size_t start = 0;
    // Splits on every comma, so "'Nightly', \"hourly\"" gives ["nightly", "hourly"]. A trailing
    // comma adds an empty tag, which only an empty configured tag could match. With no comma left,
    // substr with npos takes the rest.
    while (true) {
        const std::size_t comma = list.find(',', start);
        file_tags.push_back(file_tag(list.substr(start, comma == std::string_view::npos ? comma : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // The outer loop runs over the configured tags, so the configured order decides which tag is
    // reported. It is returned as written and lower-cased only for the comparison.
    for (const std::string& configured : exclude_tags_) {
        const std::string wanted = platform::unicode::to_lower(configured);
        for (const std::string& tag : file_tags) {
            if (tag == wanted) return configured;
        }
    }
    return std::nullopt;
}

platform::Status for_each_yml_file(const fs::path& dir, bool recursive, const ExclusionManager& manager,
                                   progress::ProgressTracker* tracker,
                                   const std::function<void(const fs::path&)>& found) {
    const auto root = platform::walk::inspect(dir);
    if (!root || root->type != platform::walk::EntryType::directory) {
        return platform::fail(fmt::format("Path is not a directory: {}", display(dir)));
    }

    const auto consider = [&](const platform::walk::Entry& entry) {
        // kiv.yml is passed over before any exclusion rule is checked. The path checks run first,
        // so a file is read only after they pass.
        if (entry.path.filename() == "kiv.yml") return;
        if (entry.type != platform::walk::EntryType::file) return;
        if (!has_yml_extension(entry.path)) return;
        if (auto pattern = manager.should_exclude_file(entry.path, dir)) {
            if (tracker != nullptr) tracker->log_excluded_file(display(entry.path), *pattern);
            return;
        }
        // The file is read even when no tags are configured, because the property-file check below
        // needs its text too.
        auto text = platform::fs::read_text(entry.path);
        // When no tags are configured, a failed read prints no warning here.
        if (!manager.exclude_tags().empty()) {
            if (!text) {
                platform::term::print_line(fmt::format("⚠️  Warning: Failed to read file for tag checking: {} - {}",
                                                       display(entry.path), text.error().outermost()));
            } else if (auto tag = manager.should_exclude_by_tags(*text)) {
                if (tracker != nullptr) tracker->log_excluded_tag(display(entry.path), *tag);
                return;
            }
        }
        // A file that cannot be read stays in: reading it as a model reports why.
        if (text && is_dbt_property_file(entry.path, tracker, *text)) return;
        found(entry.path);
    };

    if (recursive) {
        // walk_tree's result is not looked at, so once dir is known to be a directory the
        // recursive search always succeeds.
        platform::walk::walk_tree(dir, consider);
    } else {
        auto entries = platform::walk::list_directory(dir);
        if (!entries) {
            const platform::Error& error = entries.error();
            // Uses the operating system's wording for the error code when there is one, and
            // otherwise the error's root().
            return platform::fail(error.code() ? platform::os_error_text(error.code().value()) : error.root());
        }
        for (const auto& entry : *entries) consider(entry);
    }
    return {};
}

platform::Result<std::vector<fs::path>> find_yml_files(const fs::path& dir, bool recursive,
                                                       const ExclusionManager& manager,
                                                       progress::ProgressTracker* tracker) {
    std::vector<fs::path> files;
    // Paths are kept in the order the search hands them over; when the search fails, no partial
    // list is returned.
    auto searched =
        for_each_yml_file(dir, recursive, manager, tracker, [&](const fs::path& file) { files.push_back(file); });
    if (!searched) return std::unexpected(std::move(searched.error()));
    return files;
}

}  // namespace kivi_cli::utils::fs_utils
