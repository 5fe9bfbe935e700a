#pragma once
// Where a command may write inside a project, by the rule git keeps for its
// work trees: a symbolic link never carries a write out of the project.
//
// A target is placed by its text alone ("." and ".." folded, links not
// followed): inside the project directory; else inside the directory the user
// named for the files, when that lies outside the project ("../shared", say);
// else in the folder its text names, a path the user gave as a whole. From
// that place down, each step of the target (every folder on its way, then the
// file itself) is resolved as the system resolves it when the file is
// written: every link followed, a dangling one to where it points, and what
// does not exist yet taken as written. Each step must then lie inside the
// project directory or inside the place, both resolved the same way. Links in
// the place's own path, and the directories the text itself names, are the
// user's choice and are not judged; links that stay inside keep working.
//
// Reads of the project's files keep to the same rule: a model search does not
// go through a link the guard refuses, nor read a file behind one.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/error.hpp"

namespace platform {

class WriteGuard {
public:
    // `project_dir`: the directory that holds the project file. `named_dir`:
    // a directory the user named for the files written. Relative paths are
    // taken from the current directory, as the writes take them.
    explicit WriteGuard(std::filesystem::path project_dir, std::optional<std::filesystem::path> named_dir = {});

    // Succeeds when writing, creating or replacing `target` stays where it
    // may. Otherwise the error names the step that leads out; its code is
    // std::errc::operation_not_permitted. A path the system cannot resolve
    // (a loop of links) gives the system's error.
    Status check(const std::filesystem::path& target);

private:
    // Paths in three forms: absolute as written, lexical ("." and ".."
    // folded) and resolved (where the system finds it).
    struct Root {
        std::string written;
        std::string lexical;
        std::string resolved;
    };
    Result<std::string> absolute(const std::filesystem::path& path);
    Result<Root> make_root(const std::filesystem::path& dir);
    static Result<Root> root_at(std::string written);
    Result<const Root*> project_root();
    Result<const Root*> named_root();

    std::filesystem::path project_dir_;
    std::optional<std::filesystem::path> named_dir_;
    // Each worked out once, at the first check that needs it: a run checks
    // thousands of files below the same two directories.
    std::optional<std::string> current_dir_;
    std::optional<Root> project_;
    std::optional<Root> named_;
    // The folder of the last file allowed below one of the two, resolved:
    // the next file in it needs one more step only.
    struct Folder {
        const Root* place = nullptr;  // none until a file in it was allowed
        std::string written;
        std::string lexical;
        std::string resolved;
        std::size_t components = 0;
    };
    Folder last_folder_;
};

}  // namespace platform
