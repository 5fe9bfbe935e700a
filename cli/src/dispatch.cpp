/*
 * Maps each parsed command to one entry in a table of operations and turns the outcome into an
 * exit status. command_operations holds the real table; dispatch visits the command variant, calls
 * the matching entry and moves owned arguments out of the command it took by value; finish prints
 * the failure and picks the code. Tests pass their own table to dispatch in place of the real one.
 */
#include "dispatch.hpp"

#include <utility>
#include <variant>

#include "commands/auth/auth.hpp"
#include "commands/deploy/deploy.hpp"
#include "commands/generate/generate.hpp"
#include "commands/init/init.hpp"
#include "commands/parse.hpp"
#include "platform/term/output.hpp"

namespace kivi_cli {

const CommandOperations& command_operations() {
    // A function-local static, built on the first call, so every call returns the same table.
    static const CommandOperations operations{
        .init = commands::init::init,
        .auth = commands::auth::auth_with_args,
        .check_authentication = commands::auth::check_authentication,
        .deploy = commands::deploy::deploy::deploy,
        .generate = commands::generate::generate_semantic_models_command,
        .parse = commands::parse::parse_models_command,
    };
    return operations;
}

platform::Status dispatch(Commands command, const CommandOperations& operations) {
    struct Visitor {
        const CommandOperations& ops;

        platform::Status operator()(Init& c) const { return ops.init(c.destination_path); }
        platform::Status operator()(Auth& c) const { return ops.auth(std::move(c.args)); }
        platform::Status operator()(Deploy& c) const {
            // Only deploy is gated: a failed check is returned as is, and the deploy entry is
            // never called.
            if (auto checked = ops.check_authentication(); !checked) return checked;
            using commands::deploy::deploy::DeployMode;
            using commands::deploy::deploy::SearchDepth;
            // The two flags become enums: dry_run true gives DeployMode::dry_run, and recursive
            // false gives SearchDepth::directory_only.
            return ops.deploy({.path = c.path,
                               .mode = c.dry_run ? DeployMode::dry_run : DeployMode::send,
                               .search = c.recursive ? SearchDepth::whole_tree : SearchDepth::directory_only});
        }
        platform::Status operator()(Generate& c) const {
            return ops.generate(std::move(c.path), std::move(c.target_semantic_file));
        }
        platform::Status operator()(Parse& c) const { return ops.parse(std::move(c.path)); }
    };
    // std::visit picks the overload by the alternative the variant holds, so a new command
    // alternative without an operator() here does not compile.
    return std::visit(Visitor{operations}, command);
}

int finish(const platform::Status& outcome) {
    if (outcome) return 0;
    // No prefix and no context chain: the user reads the outermost message only.
    platform::term::eprint_line(outcome.error().outermost());
    return 1;
}

}  // namespace kivi_cli
