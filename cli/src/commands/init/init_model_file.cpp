/*
 * Writes one semantic-model YAML file only where the target path is empty, and sorts out what was
 * found there otherwise. write_model_file goes guard check, parent folder, existence check,
 * serialization, then an atomic create-only write; a Written::kept result is what
 * kept_file_outcome is for, reading the file back to class it.
 */
#include "commands/init/init_model_file.hpp"

#include <system_error>

#include "dbt_utils/property_files.hpp"
#include "platform/fs.hpp"
#include "platform/path_text.hpp"

namespace kivi_cli::commands::init {

namespace stdfs = std::filesystem;
using generation::FileOutcome;
using platform::path_text::display;

std::expected<Written, std::string> write_model_file(const stdfs::path& target, const generation::YamlModel& model,
                                                     platform::WriteGuard& guard) {
    // The guard is checked before any directory is made, so a refused target leaves no new folder
    // behind.
    if (auto place = guard.check(target); !place) {
        return std::unexpected("无法写入 YAML 文件 '" + display(target) + "': " + place.error().outermost());
    }
    const stdfs::path parent = target.parent_path();
    if (auto made = platform::fs::create_dir_all(parent); !made) {
        return std::unexpected("无法创建目录 '" + display(parent) + "': " + made.error().outermost());
    }
    if (platform::fs::something_at(target)) return Written::kept;
    auto text = model.to_yaml();
    if (!text) return std::unexpected("无法序列化模型 '" + model.name + "' 到 YAML: " + text.error().outermost());
    // A new file, made again by the next run, is not synced to disk. Should
    // something appear at the path meanwhile, it is kept all the same.
    if (auto written = platform::fs::write_new_atomic(target, *text, 0666, platform::fs::Durability::unsynced);
        !written) {
        if (written.error().code() == std::errc::file_exists) return Written::kept;
        return std::unexpected("无法写入 YAML 文件 '" + display(target) + "': " + written.error().outermost());
    }
    return Written::created;
}

FileOutcome kept_file_outcome(const stdfs::path& file) {
    const auto text = platform::fs::read_text(file);
    // An unreadable file counts as left_alone rather than as an error.
    if (!text) return FileOutcome::left_alone;
    // The property-file test runs first, so a file that would also parse as a model is reported as
    // a property file.
    if (dbt_utils::is_property_file(*text)) return FileOutcome::property_file;
    return generation::YamlModel::from_yaml(*text) ? FileOutcome::kept : FileOutcome::left_alone;
}

}  // namespace kivi_cli::commands::init
