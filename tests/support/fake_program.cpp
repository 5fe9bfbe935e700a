/*
 * Writes a small "#!/bin/sh" script into a directory and makes it executable, so a test can put
 * that directory on PATH in place of a real program. The file is written and closed before its
 * permissions are set, and any write failure throws.
 */
#include "support/fake_program.hpp"

#include <fstream>
#include <stdexcept>
#include <string>

namespace test_support {

std::filesystem::path write_script(const std::filesystem::path& dir, std::string_view name, std::string_view body) {
    std::filesystem::create_directories(dir);
    const std::filesystem::path path = dir / name;
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << "#!/bin/sh\n" << body;
        // A final newline is added only when the body lacks one. An empty body leaves just the
        // shebang line.
        if (!body.empty() && body.back() != '\n') out << '\n';
        // The check covers the open as well as the writes. The inner scope closes the stream
        // before permissions change.
        if (!out) throw std::runtime_error("cannot write " + path.string());
    }
    // rwx for the owner and r-x for group and others, that is 0755, so any user running the test
    // can execute it.
    std::filesystem::permissions(path, std::filesystem::perms::owner_all | std::filesystem::perms::group_read |
                                           std::filesystem::perms::group_exec | std::filesystem::perms::others_read |
                                           std::filesystem::perms::others_exec);
    return path;
}

}  // namespace test_support
