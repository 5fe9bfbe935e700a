#pragma once
// The exclusion rules of the project file that the model-file search
// applies: top-level wildcard patterns matched against a file's path below
// the search root, and tags named in a tag list of the form tags = [...] in
// the file's text.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/wildcard.hpp"
#include "utils/config.hpp"

namespace kivi_cli::model_files {

class ExclusionManager {
public:
    // Rules that exclude nothing.
    ExclusionManager() = default;
    // The top-level "exclude_files" and "exclude_tags" of the configuration.
    // Prints each pattern as it compiles it; a pattern that does not compile
    // is left out after a warning line.
    explicit ExclusionManager(const utils::config::KiviConfig& config);

    // The first pattern (as written) that matches the file's path relative to
    // root (the whole path when it does not lie under root), or none.
    std::optional<std::string> should_exclude_file(const std::filesystem::path& file,
                                                   const std::filesystem::path& root) const;

    // The first configured tag (as written) that the text's first tag list
    // holds, compared without regard to case, or none.
    std::optional<std::string> should_exclude_by_tags(std::string_view text) const;

    const std::vector<platform::wildcard::Pattern>& patterns() const { return patterns_; }
    const std::vector<std::string>& exclude_tags() const { return exclude_tags_; }

private:
    std::vector<platform::wildcard::Pattern> patterns_;
    std::vector<std::string> exclude_tags_;
};

}  // namespace kivi_cli::model_files
