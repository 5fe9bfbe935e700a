#pragma once
// `kivi generate`: offers to refresh dbt's catalog, then, for every project
// context of kiv.yml, writes a semantic model for each dbt SQL model that has
// none yet, and trims existing ones to the columns the catalog still has. It
// never adds to an existing file. Every semantic model it writes, updates or
// keeps among dbt's models is listed in .dbtignore, and a dbt property file
// where a model would go is left as it is and named, its line taken out.

#include <optional>
#include <string>

#include "platform/error.hpp"

namespace kivi_cli::commands::generate {

// Runs in the current directory, which must hold kiv.yml. `path` limits the
// run to one SQL file or a folder of them; `target_semantic_file` is the
// folder every model goes to (else each goes where its project context puts
// it: its first semantic-model path, or beside its SQL file). A missing or
// unusable catalog fails it; finding nothing to do ends with success after a
// message.
platform::Status generate_semantic_models_command(std::optional<std::string> path,
                                                  const std::optional<std::string>& target_semantic_file);

}  // namespace kivi_cli::commands::generate
