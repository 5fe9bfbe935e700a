// Test program for the creation of kiv.yml, so tests can answer its questions
// on a pseudo-terminal before `kivi init` is there to reach it:
//
//   project_file_probe <kiv.yml path> <data source> <database> [schema]
//
// Exits 0 when the file was written, or prints "error: <message>" and exits 1.

#include <optional>
#include <string>

#include "commands/init/project_file_creation.hpp"
#include "platform/term/output.hpp"

int main(int argc, char** argv) {
    if (argc < 4 || argc > 5) {
        platform::term::eprint_line("usage: project_file_probe <kiv.yml path> <data source> <database> [schema]");
        return 2;
    }
    const std::optional<std::string> schema = argc == 5 ? std::optional<std::string>(argv[4]) : std::nullopt;
    auto created = kivi_cli::commands::init::create_kivi_config_file(argv[1], argv[2], argv[3], schema);
    if (!created) {
        platform::term::print_line("error: " + created.error().outermost());
        return 1;
    }
    return 0;
}
