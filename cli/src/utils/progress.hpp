#pragma once
// How the model-file search tells its caller about the files it leaves out.
// Each command implements it to count and print them in its own style.

#include <string_view>

namespace kivi_cli::utils::progress {

class ProgressTracker {
public:
    virtual ~ProgressTracker() = default;

    // A file left out because its path matched an exclusion pattern (as written).
    virtual void log_excluded_file(std::string_view file, std::string_view pattern) = 0;
    // A file left out because its tag list holds a configured tag (as written).
    virtual void log_excluded_tag(std::string_view file, std::string_view tag) = 0;
    // A file left out because it is one of dbt's property files, not a semantic model.
    virtual void log_dbt_property_file(std::string_view file) = 0;

protected:
    ProgressTracker() = default;
    ProgressTracker(const ProgressTracker&) = default;
    ProgressTracker& operator=(const ProgressTracker&) = default;
};

}  // namespace kivi_cli::utils::progress
