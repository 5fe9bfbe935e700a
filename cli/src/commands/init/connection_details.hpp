#pragma once
// The questions of each database kind and what they make: the data-source
// name, the connection settings sent to the service, and what the project
// file records.

#include <optional>
#include <string>

#include "commands/init/connection_questions.hpp"
#include "commands/init/data_source_setup.hpp"
#include "platform/error.hpp"
#include "query_engine/credentials.hpp"

namespace kivi_cli::commands::init {

struct ConnectionDetails {
    std::string name;
    query_engine::credentials::Credential credential;
    DataSourceSetup setup;
};

// Asks the name (offering `default_name`) and then the kind's questions in
// order. The first question that fails ends the asking with its error.
platform::Result<ConnectionDetails> ask_connection_details(DatabaseType type, ConnectionQuestions& questions,
                                                           const std::optional<std::string>& default_name);

}  // namespace kivi_cli::commands::init
