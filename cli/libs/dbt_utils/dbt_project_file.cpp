/*
 * Decodes dbt_project.yml from a YAML node tree into DbtProjectFileContent, using RecordReader for
 * the flat keys and hand-written readers for the `models` tree. parse_dbt_project_text parses and
 * decodes. parse_dbt_project_file_content adds the file checks and turns each failure into a
 * warning and no value, and dbt_model_paths falls back to "models" on top of that. Inside the
 * models tree, scalar_kind settles a scalar's type, and debug_value renders a node for the
 * type-error messages.
 */
#include "dbt_utils/dbt_project_file.hpp"

#include <sys/stat.h>

#include <fmt/format.h>

#include <set>
#include <string>
#include <utility>

#include "platform/fs.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"
#include "platform/utf8.hpp"
#include "platform/yaml/decode.hpp"
#include "platform/yaml/scalar.hpp"

namespace dbt_utils {

namespace yaml = platform::yaml;
using yaml::DecodeError;
using yaml::DecodeResult;
using yaml::DecodeStatus;
using yaml::Node;

namespace {

constexpr std::string_view kStrTag = "tag:yaml.org,2002:str";

// What a plain or quoted scalar is, tags looked through (only an explicit
// string tag changes the reading).
yaml::PlainKind scalar_kind(const Node& node) {
    // Quoted scalars and those tagged !!str are strings whatever their text, so '5' or !!str null
    // stay strings while a plain null resolves to null.
    if (!node.is_plain() || node.tag() == kStrTag) return yaml::PlainKind::string;
    return yaml::resolve_plain(node.text());
}

// The value as the error messages show it: Null, Bool(true), Number(5),
// String("x"), Sequence [..], Mapping {k: v}.
std::string debug_value(const Node& node) {
    // Recurses through sequences and mappings so nested values print in full, e.g. a sequence of 1
    // and x as Sequence [Number(1), String("x")].
    switch (node.kind()) {
        case yaml::NodeKind::sequence: {
            std::string out = "Sequence [";
            bool first = true;
            for (const Node* item : node.items()) {
                if (!first) out += ", ";
                first = false;
                out += debug_value(*item);
            }
            return out + "]";
        }
        case yaml::NodeKind::mapping: {
            std::string out = "Mapping {";
            bool first = true;
            for (const yaml::Entry& e : node.entries()) {
                if (!first) out += ", ";
                first = false;
                out += debug_value(*e.key) + ": " + debug_value(*e.value);
            }
            return out + "}";
        }
        case yaml::NodeKind::scalar: break;
    }
    switch (scalar_kind(node)) {
        case yaml::PlainKind::null: return "Null";
        case yaml::PlainKind::boolean: {
            // Only the first character decides: t or T prints true, any other prints false, and an
            // empty text is taken as true.
            const char first = node.text().empty() ? 't' : node.text().front();
            return fmt::format("Bool({})", first == 't' || first == 'T' ? "true" : "false");
        }
        case yaml::PlainKind::integer: {
            // Integers print from their parsed sign and magnitude, with -0 shown as 0; on
            // overflow, or when no value is parsed, the raw text is shown instead.
            if (const auto value = yaml::detail::plain_integer(node); value && !value->overflow) {
                return fmt::format("Number({}{})", value->negative && value->magnitude != 0 ? "-" : "",
                                   value->magnitude);
            }
            return fmt::format("Number({})", node.text());
        }
        case yaml::PlainKind::floating: return fmt::format("Number({})", node.text());
        case yaml::PlainKind::string: break;
    }
    return "String(" + platform::quoted::quote(node.text()) + ")";
}

// "+schema" and "+database": a string (the empty one included) or null.
DecodeStatus read_group_setting(const Node& value, std::string_view key, std::optional<std::string>& out) {
    // Numbers, booleans and any sequence or mapping fall through to the type error; a null clears
    // the setting rather than keeping an earlier value.
    if (value.is_scalar()) {
        switch (scalar_kind(value)) {
            case yaml::PlainKind::null: out.reset(); return {};
            case yaml::PlainKind::string: out = std::string(value.text()); return {};
            default: break;
        }
    }
    return std::unexpected(yaml::error_at(
        value, fmt::format("Invalid type for '{}', expected string or null, got {}", key, debug_value(value))));
}

// Reads a group. Directly under `models` only a mapping will do; deeper, an
// empty or null value is an empty group. A child that does not read as a
// group (a plain setting written without "+", a list, a bad "+schema" inside)
// is dropped with its whole subtree.
DecodeResult<DbtModelGroupConfig> read_group(const Node& node, bool first_level) {
    DbtModelGroupConfig group;
    // Only below the first level does a null read as an empty group; at the first level it falls
    // to the mapping check and fails.
    if (!first_level && node.is_scalar() && scalar_kind(node) == yaml::PlainKind::null) return group;
    if (!node.is_mapping()) return std::unexpected(yaml::type_error(node, "a map"));
    // Keys are views into the node tree, which outlives this loop; a repeated key fails the whole
    // group.
    std::set<std::string_view> seen;
    for (const yaml::Entry& e : node.entries()) {
        if (!e.key->is_scalar()) return std::unexpected(yaml::type_error(*e.key, "a string"));
        const std::string_view key = e.key->text();
        if (!seen.insert(key).second) {
            return std::unexpected(yaml::error_at(*e.key, fmt::format("duplicate entry with key \"{}\"", key)));
        }
        // Other "+" settings (e.g. "+materialized") are skipped without any check of their values.
        if (key == "+database") {
            if (auto ok = read_group_setting(*e.value, key, group.group_database); !ok) {
                return std::unexpected(std::move(ok.error()));
            }
        } else if (key == "+schema") {
            if (auto ok = read_group_setting(*e.value, key, group.group_schema); !ok) {
                return std::unexpected(std::move(ok.error()));
            }
        } else if (!key.starts_with('+')) {
            // A failing child is dropped silently, so an error below the first level never reaches
            // the caller; e.g. "staging: [a]" leaves no "staging" subgroup.
            if (auto child = read_group(*e.value, false)) group.subgroups.emplace(key, std::move(*child));
        }
    }
    return group;
}

DecodeStatus read_models_block(const Node& node, std::optional<DbtProjectModelsBlock>& out) {
    // A null models value leaves no block at all, unlike an empty mapping, which gives a block
    // with no groups.
    if (node.is_null()) {
        out.reset();
        return {};
    }
    if (!node.is_mapping()) return std::unexpected(yaml::type_error(node, "struct DbtProjectModelsBlock"));
    DbtProjectModelsBlock block;
    for (const yaml::Entry& e : node.entries()) {
        if (!e.key->is_scalar()) return std::unexpected(yaml::type_error(*e.key, "a string"));
        // A project-wide setting ("+materialized: view"), as deeper down: no group.
        if (e.key->text().starts_with('+')) continue;
        // First-level groups are read strictly: unlike the errors of deeper groups, theirs fail
        // the whole file.
        auto group = read_group(*e.value, true);
        if (!group) return std::unexpected(std::move(group.error()));
        // The insert itself finds duplicates, since the map keys on the group name; "+" keys are
        // never inserted, so repeats of them go unchecked.
        const auto [where, inserted] = block.groups.try_emplace(std::string(e.key->text()), std::move(*group));
        if (!inserted) {
            return std::unexpected(
                yaml::error_at(*e.key, fmt::format("duplicate entry with key \"{}\"", where->first)));
        }
    }
    out = std::move(block);
    return {};
}

DecodeStatus decode_content(const Node& node, DbtProjectFileContent& out) {
    yaml::RecordReader r(node, "struct DbtProjectFileContent");
    r.optional("name", out.name);
    r.optional("model-paths", out.model_paths);
    // models takes the hand-written reader because its keys are group names, not fixed fields.
    r.optional_with("models", [&out](const Node& value) { return read_models_block(value, out.models); });
    r.optional("packages-install-path", out.packages_install_path);
    r.optional("target-path", out.target_path);
    // parse_dbt_project_text discards the content when this fails, so partly filled fields never
    // reach a caller.
    return r.finish();
}

// Prints one yellow line on stderr with the step, the path and the error filled into a fixed
// message; callers return no content afterwards.
void warn(std::string_view what, const std::string& path, const std::string& error) {
    namespace term = platform::term;
    term::eprint_line(term::err(
        fmt::format("⚠️ 警告: 无法{} {}: {}. 继续使用高级配置，不使用 dbt 项目信息。", what,
                    path, error),
        term::yellow));
}

}  // namespace

DecodeResult<DbtProjectFileContent> parse_dbt_project_text(std::string_view text) {
    // Parse errors and decode errors come back through the same DecodeResult error type.
    auto document = yaml::parse(text);
    if (!document) return std::unexpected(std::move(document.error()));
    DbtProjectFileContent content;
    if (auto ok = decode_content(document->root(), content); !ok) return std::unexpected(std::move(ok.error()));
    return content;
}

std::optional<DbtProjectFileContent> parse_dbt_project_file_content(const std::filesystem::path& project_dir) {
    const std::filesystem::path path = project_dir / "dbt_project.yml";
    struct stat info;
    // A missing path, a stat failure and a non-regular file such as a directory all give no
    // content and no warning; stat follows symlinks, so a link to a regular file passes.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;

    const std::string shown = platform::utf8::lossy(path.native());
    auto text = platform::fs::read_text(path);
    if (!text) {
        // Read failures report only the outermost message of the error chain; decode failures
        // report their text().
        warn("读取", shown, text.error().outermost());
        return std::nullopt;
    }
    auto content = parse_dbt_project_text(*text);
    if (!content) {
        warn("解析", shown, content.error().text());
        return std::nullopt;
    }
    return std::move(*content);
}

std::vector<std::string> dbt_model_paths(const std::filesystem::path& project_dir) {
    // Moves the list out of the temporary content rather than copying it.
    if (auto content = parse_dbt_project_file_content(project_dir)) return std::move(content->model_paths);
    return {"models"};
}

}  // namespace dbt_utils
