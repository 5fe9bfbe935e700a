/*
 * Picks the .yml path for a SQL file: beside it, mirrored under the base, or under the base by its
 * place below a dbt model path.
 */
#include "commands/init/generated_model_path.hpp"

#include "commands/model_file_place.hpp"
#include "platform/path_text.hpp"

namespace kivi_cli::commands::init {

namespace stdfs = std::filesystem;

stdfs::path generated_model_path(const stdfs::path& sql_file, const std::optional<stdfs::path>& base,
                                 const stdfs::path& project_dir,
                                 const std::function<std::vector<std::string>()>& dbt_model_paths) {
    if (!base) return stdfs::path(sql_file).replace_extension("yml");
    // An empty remainder is not mirrored; it falls through to placement below a dbt model path.
    if (const auto rest = platform::path_text::strip_prefix(sql_file.native(), base->native());
        rest && !rest->empty()) {
        return *base / stdfs::path(*rest).replace_extension("yml");
    }
    return *base / place_below_model_path(sql_file, project_dir, dbt_model_paths());
}

}  // namespace kivi_cli::commands::init
