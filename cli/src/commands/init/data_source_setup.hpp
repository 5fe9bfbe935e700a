#pragma once
// Describing the project's one database and registering it with the service:
// the kind is chosen, the kind's connection details are asked, and after a
// confirmation the data source is created. The details travel only in the
// registration request; they are never printed, logged or written to disk.

#include <functional>
#include <optional>
#include <string>

#include "commands/init/connection_details.hpp"
#include "platform/error.hpp"
#include "query_engine/credentials.hpp"
#include "utils/kivi/api.hpp"

namespace kivi_cli::commands::init {

// "选择你的数据库类型:" over the seven kinds, all visible.
platform::Result<DatabaseType> prompt_database_type();

// Asks the name (offering `default_name`, the dbt project's name when there
// is one) and the kind's details, confirms, and registers the data source
// with the service at `url` (unless the user declines).
platform::Result<DataSourceSetup> setup_data_source(DatabaseType type, const std::string& url,
                                                    const std::string& api_key,
                                                    const std::optional<std::string>& default_name);

// Registers the data source under a spinner and prints the outcome.
platform::Status create_data_source_with_progress(utils::kivi::api::KiviClient& client, const std::string& name,
                                                  query_engine::credentials::Credential credential);

// The steps every setup takes, whatever the kind: heading, the kind's
// questions, the confirmation, then the registration or the line that says
// it was skipped. The questions and the registration come in as seams so that
// the flow runs without a terminal or a service in tests.

// Registers the named data source with the service.
using DataSourceRegistration =
    std::function<platform::Status(std::string name, query_engine::credentials::Credential credential)>;

// Registration is called at most once, and only after the user confirmed.
platform::Result<DataSourceSetup> run_data_source_setup(DatabaseType type, ConnectionQuestions& questions,
                                                        const std::optional<std::string>& default_name,
                                                        const DataSourceRegistration& register_data_source);

}  // namespace kivi_cli::commands::init
