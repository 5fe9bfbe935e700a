/*
 * Turns a SQL model file's path into the path of its YAML file. path_below cuts a folder off the
 * front of a path. place_below_model_path applies it to each configured model path in turn, and
 * semantic_model_path chooses between the SQL file's own folder, a place below the base, or the
 * model-path place under the base.
 */
#include "generation/model_file_place.hpp"

#include <iterator>

#include "platform/path_text.hpp"
#include "utils/config.hpp"

namespace kivi_cli::generation {

namespace stdfs = std::filesystem;

std::optional<std::string> path_below(const stdfs::path& file, const stdfs::path& folder) {
    auto rest = platform::path_text::strip_prefix(file.native(), folder.native());
    // An empty rest means the file is the folder itself, which does not count as lying below it.
    if (!rest || rest->empty()) return std::nullopt;
    // A rest such as "../x.sql" would lead back out of the folder, so any ".." component rejects
    // it.
    for (const stdfs::path& part : stdfs::path(*rest)) {
        if (part == "..") return std::nullopt;
    }
    return rest;
}

stdfs::path place_below_model_path(const stdfs::path& sql_file, const stdfs::path& project_dir,
                                   const std::vector<std::string>& dbt_model_paths) {
    // The first model path that holds the file wins, even if a later one also holds it.
    for (const std::string& model_path : dbt_model_paths) {
        const auto rest = path_below(sql_file, utils::config::configured_path(project_dir, model_path));
        if (rest) return stdfs::path(*rest).replace_extension("yml");
    }
    stdfs::path name = sql_file.stem();
    name += ".yml";
    return name;
}

stdfs::path semantic_model_path(const stdfs::path& sql_file, const std::optional<stdfs::path>& base,
                                const stdfs::path& project_dir, const std::vector<std::string>& dbt_model_paths) {
    if (!base) return stdfs::path(sql_file).replace_extension("yml");
    if (const auto rest = path_below(sql_file, *base)) return *base / stdfs::path(*rest).replace_extension("yml");
    stdfs::path place = place_below_model_path(sql_file, project_dir, dbt_model_paths);
    const stdfs::path base_last = stdfs::path(platform::path_text::normalize(base->native())).filename();
    const auto first = place.begin();
    // At least two components are needed, so a lone file name that equals the base's last folder
    // is kept rather than stripped to nothing.
    if (std::distance(place.begin(), place.end()) >= 2 && !base_last.empty() && *first == base_last) {
        stdfs::path rest;
        for (auto part = std::next(first); part != place.end(); ++part) rest /= *part;
        place = rest;
    }
    return *base / place;
}

}  // namespace kivi_cli::generation
