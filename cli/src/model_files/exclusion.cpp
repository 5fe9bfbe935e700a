#include "model_files/exclusion.hpp"

#include <utility>

#include <fmt/format.h>

#include "platform/path_text.hpp"
#include "platform/regex.hpp"
#include "platform/term/output.hpp"
#include "platform/utf8.hpp"

namespace kivi_cli::model_files {

namespace fs = std::filesystem;

namespace {

// A tag list such as tags = ['nightly', "hourly"] (also the end of a longer
// word, as in config(tags=[...])); group 1 holds the entries.
constexpr std::string_view kTagPattern = R"((?i)tags\s*=\s*\[\s*([^\\\]]+)\s*\])";

// Compiled once per process, on first use; static initialisation is thread-safe.
const platform::Result<platform::regex::Regex>& TAG_RE() {
    static const platform::Result<platform::regex::Regex> re = platform::regex::Regex::compile(kTagPattern);
    return re;
}

std::string_view trim_char(std::string_view text, char c) {
    while (!text.empty() && text.front() == c) text.remove_prefix(1);
    while (!text.empty() && text.back() == c) text.remove_suffix(1);
    return text;
}

// The tag a piece of a tag list names: trimmed, unquoted, lower-cased.
std::string file_tag(std::string_view piece) {
    piece = platform::unicode::trim_white_space(piece);
    piece = trim_char(piece, '"');
    piece = trim_char(piece, '\'');
    return platform::unicode::to_lower(piece);
}

}  // namespace

ExclusionManager::ExclusionManager(const utils::config::KiviConfig& config) {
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
    const auto relative = platform::path_text::strip_prefix(file.native(), root.native());
    const std::string text = platform::utf8::lossy(relative ? *relative : file.native());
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
    if (!found) return std::nullopt;
    const std::optional<platform::regex::Match>& match = *found;
    if (!match) return std::nullopt;
    // The pattern's one group is part of every match.
    const std::optional<platform::regex::Capture>& group = match->group(1);
    if (!group) return std::nullopt;
    const std::string_view list = group->text;

    std::vector<std::string> file_tags;
    std::size_t start = 0;
    while (true) {
        const std::size_t comma = list.find(',', start);
        file_tags.push_back(file_tag(list.substr(start, comma == std::string_view::npos ? comma : comma - start)));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    for (const std::string& configured : exclude_tags_) {
        const std::string wanted = platform::unicode::to_lower(configured);
        for (const std::string& tag : file_tags) {
            if (tag == wanted) return configured;
        }
    }
    return std::nullopt;
}

}  // namespace kivi_cli::model_files
