/*
 * Reads, checks, writes and resolves the project file. The decode overloads map YAML keys onto the
 * records through RecordReader, with `dataset_id` and `project_id` as second names, and the write
 * helpers emit only the keys that are present. load_from_dir is the forgiving entry point: it
 * treats a missing or blank file as no configuration, then validates the patterns and prints the
 * settings. load and from_yaml only parse. save checks the target folder, creates its parents and
 * writes atomically. The resolve functions turn configured entries into paths whose context
 * pointers point into this configuration's `projects`, so the configuration must outlive their
 * results and must not be resized while they are used.
 */
#include "utils/config.hpp"

#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/utf8.hpp"
#include "platform/wildcard.hpp"
#include "platform/write_guard.hpp"
#include "platform/yaml/decode.hpp"
#include "platform/yaml/writer.hpp"

namespace kivi_cli::utils::config {

namespace yaml = platform::yaml;
namespace fs = std::filesystem;

// Record readers, in the records' namespace so that the decoder finds them.
static yaml::DecodeStatus decode(const yaml::Node& node, ProjectContext& out) {
    yaml::RecordReader r(node, "struct ProjectContext");
    r.optional("data_source_name", out.data_source_name);
    r.optional("schema", out.schema).also_named("dataset_id");
    r.optional("database", out.database).also_named("project_id");
    r.optional("exclude_files", out.exclude_files);
    r.optional("exclude_tags", out.exclude_tags);
    r.optional("model_paths", out.model_paths);
    r.optional("name", out.name);
    r.optional("semantic_model_paths", out.semantic_model_paths);
    // finish reports the outcome of the reads above, so every key must be requested before it is
    // called.
    return r.finish();
}

// Differs from the section reader: it has no `name`, and it has `projects`, each element of which
// is read by the ProjectContext overload above.
static yaml::DecodeStatus decode(const yaml::Node& node, KiviConfig& out) {
    yaml::RecordReader r(node, "struct KiviConfig");
    r.optional("data_source_name", out.data_source_name);
    r.optional("schema", out.schema).also_named("dataset_id");
    r.optional("database", out.database).also_named("project_id");
    r.optional("exclude_files", out.exclude_files);
    r.optional("exclude_tags", out.exclude_tags);
    r.optional("model_paths", out.model_paths);
    r.optional("semantic_model_paths", out.semantic_model_paths);
    r.optional("projects", out.projects);
    return r.finish();
}

namespace {

// An absent value writes neither key nor value, while a present empty string writes the key with
// an empty string, which keeps the absent and empty cases distinct.
void write_string(yaml::Writer& w, std::string_view key, const std::optional<std::string>& value) {
    if (!value) return;
    w.key(key);
    w.string(*value);
}

// A present but empty list is written as an empty sequence, so it reads back as present and empty
// rather than absent.
void write_list(yaml::Writer& w, std::string_view key, const std::optional<std::vector<std::string>>& value) {
    if (!value) return;
    w.key(key);
    w.begin_sequence();
    for (const std::string& item : *value) w.string(item);
    w.end_sequence();
}

// Keys follow the decoder's order, with `name` after `model_paths`, and the aliases `dataset_id`
// and `project_id` are never written.
void write_context(yaml::Writer& w, const ProjectContext& c) {
    w.begin_mapping();
    write_string(w, "data_source_name", c.data_source_name);
    write_string(w, "schema", c.schema);
    write_string(w, "database", c.database);
    write_list(w, "exclude_files", c.exclude_files);
    write_list(w, "exclude_tags", c.exclude_tags);
    write_list(w, "model_paths", c.model_paths);
    write_string(w, "name", c.name);
    write_list(w, "semantic_model_paths", c.semantic_model_paths);
    w.end_mapping();
}

// Compiles every exclusion pattern once, to reject a bad project file early.
platform::Status validate_exclude_patterns(const KiviConfig& config) {
    using platform::wildcard::Pattern;
    // value_or makes an absent list behave like an empty one, and the first pattern that fails to
    // compile ends the check, with top-level patterns checked before the sections' patterns.
    for (const std::string& entry : config.exclude_files.value_or(std::vector<std::string>{})) {
        if (auto compiled = Pattern::compile(entry); !compiled) {
            return platform::fail(
                fmt::format("Invalid top-level glob pattern '{}': {}", entry, compiled.error().to_string()));
        }
    }
    for (const ProjectContext& project : config.projects.value_or(std::vector<ProjectContext>{})) {
        for (const std::string& entry : project.exclude_files.value_or(std::vector<std::string>{})) {
            // An unnamed section is quoted as 'DefaultProjectContext' through display_name.
            if (auto compiled = Pattern::compile(entry); !compiled) {
                return platform::fail(fmt::format("Invalid glob pattern '{}' in project '{}': {}", entry,
                                                  project.display_name(), compiled.error().to_string()));
            }
        }
    }
    return {};
}

// Prints only top-level values: nothing for `semantic_model_paths` or the sections.
void print_settings(const KiviConfig& config) {
    const auto text = [](std::string_view label, const std::optional<std::string>& value) {
        // An absent value prints no line, while a present empty string prints the label followed
        // by nothing.
        if (value) platform::term::print_line(fmt::format("ℹ️  Global {}: {}", label, *value));
    };
    const auto list = [](std::string_view label, const std::optional<std::vector<std::string>>& value) {
        if (value)
            platform::term::print_line(fmt::format("ℹ️  Global {}: {}", label, platform::quoted::list(*value)));
    };
    text("Data source", config.data_source_name);
    text("Schema", config.schema);
    text("Database", config.database);
    list("Exclude file patterns", config.exclude_files);
    list("Exclude tags", config.exclude_tags);
    list("Model paths", config.model_paths);
}

// paths_of selects the same optional list field from either record type, so callers pass a generic
// lambda that returns a reference to it.
template <class Select>
std::vector<EffectivePath> resolve(const KiviConfig& config, const fs::path& base, Select paths_of) {
    std::vector<EffectivePath> out;
    const auto add = [&](const std::vector<std::string>& entries, const ProjectContext* context) {
        // The context is the address of the section inside config.projects, and nullptr stands for
        // the top level.
        for (const std::string& entry : entries) out.push_back(EffectivePath{configured_path(base, entry), context});
    };
    // When `projects` is present, the top-level lists are ignored even if no section lists paths:
    // `projects: []` with top-level `model_paths: [a]` yields no paths at all.
    if (config.projects) {
        for (const ProjectContext& project : *config.projects) {
            if (const auto& entries = paths_of(project)) add(*entries, &project);
        }
    } else if (const auto& entries = paths_of(config)) {
        add(*entries, nullptr);
    }
    return out;
}

// Adds the place of one section (or of the top level, context null).
template <class Record>
void add_place(const Record& record, const ProjectContext* context, const fs::path& base,
               std::vector<ModelPlace>& places) {
    using Kind = ModelPlace::Kind;
    // Only a non-empty `semantic_model_paths` takes precedence. For example,
    // `semantic_model_paths: []` with `model_paths: [models]` gives one beside_sql place at
    // base/models.
    const bool separate = record.semantic_model_paths && !record.semantic_model_paths->empty();
    const auto& entries = separate ? record.semantic_model_paths : record.model_paths;
    // A section with neither list contributes no places.
    if (!entries) return;
    for (const std::string& entry : *entries) {
        // path is folded for comparisons and file placement, and entry keeps the text as written
        // for messages.
        places.push_back(ModelPlace{configured_path(base, entry), entry, context,
                                    separate ? Kind::semantic_model_directory : Kind::beside_sql});
    }
}

}  // namespace

fs::path configured_path(const fs::path& base, std::string_view entry) {
    return platform::path_text::join_folded(base, entry);
}

std::string_view ProjectContext::display_name() const {
    return name ? std::string_view(*name) : std::string_view("DefaultProjectContext");
}

platform::Result<KiviConfig> KiviConfig::from_yaml(std::string_view text) {
    auto config = yaml::decode_document<KiviConfig>(text);
    // The decoder's error is reduced to its text.
    if (!config) return platform::fail(config.error().text());
    return std::move(*config);
}

platform::Result<std::string> KiviConfig::to_yaml() const {
    yaml::Writer w;
    w.begin_mapping();
    write_string(w, "data_source_name", data_source_name);
    write_string(w, "schema", schema);
    write_string(w, "database", database);
    write_list(w, "exclude_files", exclude_files);
    write_list(w, "exclude_tags", exclude_tags);
    write_list(w, "model_paths", model_paths);
    write_list(w, "semantic_model_paths", semantic_model_paths);
    if (projects) {
        w.key("projects");
        w.begin_sequence();
        for (const ProjectContext& project : *projects) write_context(w, project);
        w.end_sequence();
    }
    w.end_mapping();
    return w.finish();
}

platform::Result<std::optional<KiviConfig>> KiviConfig::load_from_dir(const fs::path& dir) {
    const fs::path file = dir / kProjectFileName;
    std::error_code ec;
    const fs::file_status status = fs::status(file, ec);
    // Any failure of status, not only absence, takes this default path with the same message, and
    // no error is returned.
    if (ec || !fs::exists(status)) {
        platform::term::print_line(fmt::format("ℹ️  No kiv.yml found at {}, using default configuration.",
                                               platform::path_text::display(dir)));
        return std::optional<KiviConfig>();
    }
    // Once the file is known to exist, a read failure is an error rather than a fall-back to
    // defaults.
    auto text = platform::fs::read_text(file);
    if (!text) return platform::fail(fmt::format("Failed to read kiv.yml: {}", text.error().outermost()));
    // A file holding only white space is treated as empty here, before parsing, so it is not
    // reported as a parse failure.
    if (platform::unicode::trim_white_space(*text).empty()) {
        platform::term::print_line("ℹ️  Found empty kiv.yml, using default configuration.");
        return std::optional<KiviConfig>();
    }
    auto config = from_yaml(*text);
    if (!config) return platform::fail(fmt::format("Failed to parse kiv.yml: {}", config.error().outermost()));
    // Validation follows parsing and precedes printing, so a bad pattern fails the load before any
    // setting line appears.
    if (auto valid = validate_exclude_patterns(*config); !valid) return platform::fail(std::move(valid.error()));
    print_settings(*config);
    return std::optional<KiviConfig>(std::move(*config));
}

// Unlike load_from_dir, a missing file is an error here, and nothing is validated or printed.
platform::Result<KiviConfig> KiviConfig::load(const fs::path& path) {
    const std::string shown = platform::path_text::display(path);
    auto text = platform::fs::read_text(path);
    if (!text) {
        return platform::fail(
            std::move(text.error()).context(fmt::format("Failed to read KivAI configuration from {}", shown)));
    }
    auto config = from_yaml(*text);
    if (!config) {
        return platform::fail(
            std::move(config.error()).context(fmt::format("Failed to parse KivAI configuration from {}", shown)));
    }
    return std::move(*config);
}

platform::Status KiviConfig::save(const fs::path& path) const {
    auto text = to_yaml();
    if (!text)
        return platform::fail(std::move(text.error()).context("Failed to serialize KivAI configuration to YAML"));
    // The place is checked before any directory is created, so a rejected target leaves no new
    // folders behind.
    if (auto place = check_save_place(path); !place) return place;
    // The user reads the outermost text alone: it carries the system's reason.
    const fs::path parent = path.parent_path();
    // A bare file name has an empty parent, and it is written into the current directory without
    // creating anything.
    if (!parent.empty()) {
        if (auto made = platform::fs::create_dir_all(parent); !made) {
            std::string context = fmt::format("Failed to create parent directory for kiv.yml at {}: {}",
                                              platform::path_text::display(parent), made.error().outermost());
            return platform::fail(std::move(made.error()).context(std::move(context)));
        }
    }
    if (auto written = platform::fs::write_atomic(path, *text); !written) {
        std::string context = fmt::format("Failed to write KivAI configuration to {}: {}",
                                          platform::path_text::display(path), written.error().outermost());
        return platform::fail(std::move(written.error()).context(std::move(context)));
    }
    return {};
}

platform::Status KiviConfig::check_save_place(const fs::path& path) {
    const fs::path parent = path.parent_path();
    // The guard is rooted at the file's folder, or at "." for a bare name, and checks whether the
    // write would leave that folder.
    auto place = platform::WriteGuard(parent.empty() ? fs::path(".") : parent).check(path);
    if (!place) {
        std::string message = fmt::format("Failed to write KivAI configuration to {}: {}",
                                          platform::path_text::display(path), place.error().outermost());
        return platform::fail(std::move(place.error()).context(std::move(message)));
    }
    return {};
}

// Each entry is resolved through configured_path.
std::vector<EffectivePath> KiviConfig::resolve_effective_model_paths(const fs::path& base) const {
    return resolve(
        *this, base, [](const auto& record) -> const auto& { return record.model_paths; });
}

std::vector<EffectivePath> KiviConfig::resolve_effective_semantic_model_paths(const fs::path& base) const {
    return resolve(
        *this, base, [](const auto& record) -> const auto& { return record.semantic_model_paths; });
}

// Unlike the two functions above, this applies the fallback from semantic-model directories to
// model directories for each section separately.
std::vector<ModelPlace> KiviConfig::resolve_model_places(const fs::path& base) const {
    std::vector<ModelPlace> places;
    if (projects) {
        for (const ProjectContext& project : *projects) add_place(project, &project, base, places);
    } else {
        add_place(*this, nullptr, base, places);
    }
    return places;
}

}  // namespace kivi_cli::utils::config
