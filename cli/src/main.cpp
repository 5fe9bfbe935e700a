// Entry point: parse the command line, run the one command, turn its outcome
// into the exit status (0 success, 1 failed command, 2 usage error).

#include <utility>

#include "args.hpp"
#include "dispatch.hpp"

int main(int argc, char** argv) {
    kivi_cli::Args args = kivi_cli::Args::parse(argc, argv);
    return kivi_cli::finish(kivi_cli::dispatch(std::move(args.command)));
}
