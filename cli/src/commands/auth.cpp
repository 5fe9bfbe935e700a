/*
 * Both entry points only return a "not available yet" failure. The check's message names `kivi
 * deploy`.
 */
#include "commands/auth.hpp"

namespace kivi_cli::commands::auth {

platform::Status auth_with_args(AuthArgs /*args*/) { return platform::fail("`kivi auth` is not available yet"); }

platform::Status check_authentication() { return platform::fail("`kivi deploy` is not available yet"); }

}  // namespace kivi_cli::commands::auth
