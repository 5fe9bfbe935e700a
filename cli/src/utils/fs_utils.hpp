#pragma once
// The search for semantic-model files (extension "yml") and the exclusion
// rules of the project file that it applies: top-level wildcard patterns
// matched against a file's path below the search root, and tags named in a
// tag list of the form tags = [...] in the file's text. dbt's property files,
// which share the models' folders and extension, are passed over too.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/wildcard.hpp"
#include "utils/config.hpp"
#include "utils/progress.hpp"

namespace kivi_cli::utils::fs_utils {

class ExclusionManager {
public:
    // Rules that exclude nothing.
    ExclusionManager() = default;
    // The top-level "exclude_files" and "exclude_tags" of the configuration.
    // Prints each pattern as it compiles it; a pattern that does not compile
    // is left out after a warning line.
    explicit ExclusionManager(const config::KiviConfig& config);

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

// True when the file name's extension, the part after its last full stop, is
// exactly "yml"; a name whose only full stop is its first character has none.
bool has_yml_extension(const std::filesystem::path& path);

// True, after reporting it to the tracker when there is one, when the file is
// one of dbt's property files (dbt_utils::is_property_file). A file that
// cannot be read is not: reading it as a model reports why.
bool pass_over_dbt_property_file(const std::filesystem::path& file, progress::ProgressTracker* tracker);

// The semantic-model files under dir, in the order of the file system: every
// regular file (links followed) whose extension is exactly "yml", except
// "kiv.yml", the files the manager excludes and dbt's property files, each of
// which is reported to the tracker when there is one. Recursive: the whole
// tree, unreadable entries and links back into an ancestor skipped. Fails when
// dir is not a directory, or, not recursive, cannot be listed.
platform::Result<std::vector<std::filesystem::path>> find_yml_files(const std::filesystem::path& dir, bool recursive,
                                                                    const ExclusionManager& manager,
                                                                    progress::ProgressTracker* tracker);

// The same search, handing each file to `found` as it comes, for callers that
// keep less than a whole path object per file.
platform::Status for_each_yml_file(const std::filesystem::path& dir, bool recursive, const ExclusionManager& manager,
                                   progress::ProgressTracker* tracker,
                                   const std::function<void(const std::filesystem::path&)>& found);

}  // namespace kivi_cli::utils::fs_utils
