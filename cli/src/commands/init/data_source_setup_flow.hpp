#pragma once
// The steps every setup operation takes, whatever the kind: heading, the
// kind's questions, the confirmation, then the registration or the line that
// says it was skipped. The questions and the registration come in as seams so
// that the flow runs without a terminal or a service in tests.

#include <functional>
#include <optional>
#include <string>

#include "commands/init/connection_questions.hpp"
#include "commands/init/data_source_setup.hpp"
#include "platform/error.hpp"
#include "query_engine/credentials.hpp"

namespace kivi_cli::commands::init {

// Registers the named data source with the service.
using DataSourceRegistration =
    std::function<platform::Status(std::string name, query_engine::credentials::Credential credential)>;

// Registration is called at most once, and only after the user confirmed.
platform::Result<DataSourceSetup> run_data_source_setup(DatabaseType type, ConnectionQuestions& questions,
                                                        const std::optional<std::string>& default_name,
                                                        const DataSourceRegistration& register_data_source);

}  // namespace kivi_cli::commands::init
