#include "commands/generate/generate_model_file.hpp"

#include <algorithm>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "dbt_utils/property_files.hpp"
#include "generation/column_conversion.hpp"
#include "generation/yaml_model.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"
#include "platform/term/output.hpp"
#include "platform/term/style.hpp"

namespace kivi_cli::commands::generate {

namespace stdfs = std::filesystem;
namespace term = platform::term;
using dbt_utils::models::CatalogNode;
using dbt_utils::models::ColumnMap;
using dbt_utils::models::TableMetadata;
using generation::FileOutcome;
using generation::YamlModel;
using platform::path_text::display;

namespace {

enum class Target { existing, new_file };

// A rewrite of the user's file is synced to disk; a new file, made again by
// the next run, is not, since a project may hold thousands of them. A new
// file is written without looking first; should something stand at its path
// after all (a dangling link, a file made meanwhile), it is written through
// as a rewrite is.
platform::Status write_text(const stdfs::path& path, std::string_view text, Target target) {
    if (target == Target::existing) {
        return platform::fs::write_atomic(path, text, 0666, platform::fs::Durability::synced);
    }
    auto written = platform::fs::write_new_atomic(path, text, 0666, platform::fs::Durability::unsynced);
    if (!written && written.error().code() == std::errc::file_exists) {
        written = platform::fs::write_atomic(path, text, 0666, platform::fs::Durability::unsynced);
    }
    return written;
}

// A failed write names the file, since it ends the run part way through the project.
std::unexpected<platform::Error> write_failure(const stdfs::path& path, platform::Error error) {
    std::string message = "无法写入 YAML 文件 '" + display(path) + "': " + error.outermost();
    return platform::fail(std::move(error).context(std::move(message)));
}

// `path` passed the write guard.
platform::Status write_model(const stdfs::path& path, const YamlModel& model, Target target) {
    auto text = model.to_yaml();
    if (!text) return platform::fail(std::move(text.error()));
    if (auto written = write_text(path, *text, target); !written)
        return write_failure(path, std::move(written.error()));
    return {};
}

// Removes the entries whose names are not among the node's columns (their
// keys); gives how many went.
template <class Entry>
std::uint32_t remove_missing(std::vector<Entry>& entries, const ColumnMap& columns, std::string_view kind) {
    const auto gone = std::stable_partition(entries.begin(), entries.end(),
                                            [&columns](const Entry& e) { return columns.contains(e.name); });
    for (auto it = gone; it != entries.end(); ++it) {
        term::print_line("    - Removing " + std::string(kind) + " '" + term::out(it->name, term::yellow) +
                         "' (not in catalog)");
    }
    const auto removed = static_cast<std::uint32_t>(std::distance(gone, entries.end()));
    entries.erase(gone, entries.end());
    return removed;
}

// dbt's own file where the model would go: the model is not generated.
void keep_property_file(const stdfs::path& path, std::string_view model_name) {
    term::eprint_line(term::err(
        "ℹ️ 保留已存在的文件 '" + display(path) + "': " + generation::property_file_holds_place(model_name),
        term::yellow));
}

// A file the user may have written by hand is never replaced because it
// could not be read: it stays as it is and the user is told why.
void keep_unusable(const stdfs::path& path, std::string_view what, const std::string& error) {
    term::eprint_line(term::err("⚠️ 警告: 无法" + std::string(what) + "现有的语义模型文件 '" + display(path) +
                                    "': " + error + "。文件保持不变，跳过。",
                                term::yellow));
}

}  // namespace

platform::Status ModelFileWriter::ensure_folder(const stdfs::path& folder, platform::WriteGuard& guard) {
    if (folder.empty() || folders_.contains(folder.native())) return {};
    // A folder still to be made is not made where a link would carry it out of the project.
    std::error_code ec;
    if (!stdfs::is_directory(folder, ec)) {
        if (auto place = guard.check(folder); !place) return place;
    }
    if (auto made = platform::fs::create_dir_all(folder); !made) return made;
    folders_.insert(folder.native());
    return {};
}

platform::Result<FileOutcome> ModelFileWriter::write(const stdfs::path& path, const CatalogNode& node,
                                                     const ModelDefaults& defaults, platform::WriteGuard& guard) {
    // Only nodes with metadata come here: the caller reports the others and passes over them.
    if (!node.metadata) return FileOutcome::not_written;
    const TableMetadata& metadata = *node.metadata;
    if (auto made = ensure_folder(path.parent_path(), guard); !made) return platform::fail(std::move(made.error()));
    const ColumnMap columns = node.columns.decoded_copy();
    const YamlModel generated = generation::yaml_model_from_catalog_node(metadata, columns, defaults.schema,
                                                                         defaults.database, kDescriptionPlaceholder);
    // Nothing behind a link out of the project is read, let alone rewritten.
    if (auto place = guard.check(path); !place) return write_failure(path, std::move(place.error()));
    auto text = platform::fs::read_text(path);
    if (!text) {
        if (text.error().code() != std::errc::no_such_file_or_directory) {
            keep_unusable(path, "读取", text.error().outermost());
            return FileOutcome::left_alone;
        }
        if (auto created = create(path, generated); !created) return platform::fail(std::move(created.error()));
        return FileOutcome::created;
    }
    // A file just as this run would write it for the node needs no trimming,
    // since its dimensions and measures are the node's columns: it is left as
    // it is without being parsed. Writing the model costs less than reading
    // it, and files left as they were generated are the most common by far.
    // Trimming compares names with the catalog's keys, so this holds only
    // where every column is named as it is keyed (as dbt writes them).
    const bool named_as_keyed =
        std::ranges::all_of(columns, [](const auto& entry) { return entry.first == entry.second.name; });
    if (named_as_keyed) {
        const auto generated_text = generated.to_yaml();
        if (generated_text && *generated_text == *text) return FileOutcome::kept;
    }
    return update(path, *text, UpdateSource{metadata.name.view(), columns});
}

platform::Result<FileOutcome> ModelFileWriter::update(const stdfs::path& path, std::string_view text,
                                                      const UpdateSource& node) {
    auto model = YamlModel::from_yaml(text);
    if (!model) {
        if (dbt_utils::is_property_file(text)) {
            keep_property_file(path, node.name);
            return FileOutcome::property_file;
        }
        keep_unusable(path, "解析", model.error().text());
        return FileOutcome::left_alone;
    }
    std::uint32_t removed = remove_missing(model->dimensions, node.columns, "dimension");
    removed += remove_missing(model->measures, node.columns, "measure");
    counts_.columns_removed += removed;
    if (removed == 0) return FileOutcome::kept;
    if (auto written = write_model(path, *model, Target::existing); !written) {
        return platform::fail(std::move(written.error()));
    }
    ++counts_.updated;
    term::print_line("   " + term::out("🔄", term::cyan) +
                     " Updated existing semantic model: " + term::out(display(path), term::cyan));
    return FileOutcome::updated;
}

platform::Status ModelFileWriter::create(const stdfs::path& path, const YamlModel& model) {
    if (auto written = write_model(path, model, Target::new_file); !written) return written;
    ++counts_.created;
    term::print_line("   " + term::out("✨", term::green) +
                     " 生成新的语义模型: " + term::out(display(path), term::green));
    return {};
}

}  // namespace kivi_cli::commands::generate
