/*
 * Checks, before .dbtignore is written, that a WriteGuard rooted at the project folder accepts the
 * path. A refusal returns the guard's error, wrapped in a context that names the path and repeats
 * the guard's own message.
 */
#include "commands/init/dbtignore_place.hpp"

#include <string>
#include <utility>

#include "platform/path_text.hpp"
#include "platform/write_guard.hpp"

namespace kivi_cli::commands::init {

platform::Status check_dbtignore_place(const std::filesystem::path& project_dir) {
    const std::filesystem::path path = project_dir / ".dbtignore";
    auto place = platform::WriteGuard(project_dir).check(path);
    if (!place) {
        std::string message =
            "无法写入 .dbtignore 到 " + platform::path_text::display(path) + ": " + place.error().outermost();
        return platform::fail(std::move(place.error()).context(std::move(message)));
    }
    return {};
}

}  // namespace kivi_cli::commands::init
