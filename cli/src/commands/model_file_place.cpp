/*
 * Maps a SQL model file to the relative path of its semantic-model YAML file within an output
 * folder.
 */
#include "commands/model_file_place.hpp"

#include "platform/path_text.hpp"

namespace kivi_cli::commands {

namespace stdfs = std::filesystem;

stdfs::path place_below_model_path(const stdfs::path& sql_file, const stdfs::path& project_dir,
                                   const std::vector<std::string>& dbt_model_paths) {
    for (const std::string& model_path : dbt_model_paths) {
        const auto rest = platform::path_text::strip_prefix(sql_file.native(), (project_dir / model_path).native());
        // An empty remainder, where the SQL path equals the model folder itself, does not count as
        // being held by that folder.
        if (rest && !rest->empty()) return stdfs::path(*rest).replace_extension("yml");
    }
    stdfs::path name = sql_file.stem();
    name += ".yml";
    return name;
}

}  // namespace kivi_cli::commands
