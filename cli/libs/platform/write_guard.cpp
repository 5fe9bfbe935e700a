#include "platform/write_guard.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/path_text.hpp"

// Paths are worked on as texts: a run checks thousands of files, and the
// components of std::filesystem::path cost an allocation each. A path in
// lexical or resolved form is "/" or "/a/b": absolute, no "." or "..", no
// empty component and no final separator.

namespace platform {
namespace {

namespace stdfs = std::filesystem;

// The system's own limit on the links one lookup follows.
constexpr int kMaxLinks = 40;

// The next component of `rest`, which then begins after it; empty at the end.
// Repeated and final separators make no component.
std::string_view next_component(std::string_view& rest) {
    while (rest.starts_with('/')) rest.remove_prefix(1);
    const std::size_t end = std::min(rest.find('/'), rest.size());
    const std::string_view name = rest.substr(0, end);
    rest.remove_prefix(end);
    return name;
}

std::size_t component_count(std::string_view path) {
    std::size_t count = 0;
    while (!next_component(path).empty()) ++count;
    return count;
}

// The text of the components `from` to `to` (counted from 0) of a path; from
// the path's start when `from` is 0.
std::string_view components_text(std::string_view path, std::size_t from, std::size_t to) {
    std::string_view rest = path;
    std::size_t start = 0;
    for (std::size_t index = 0;; ++index) {
        const std::string_view name = next_component(rest);
        if (name.empty()) return path.substr(start);
        if (index == from && from != 0) start = static_cast<std::size_t>(name.data() - path.data());
        if (index == to)
            return path.substr(start, static_cast<std::size_t>(name.data() - path.data()) + name.size() - start);
    }
}

// The text after the components of `prefix`, when `path` begins with them.
std::optional<std::string_view> after_components(std::string_view path, std::string_view prefix) {
    for (std::string_view own = next_component(prefix); !own.empty(); own = next_component(prefix)) {
        if (next_component(path) != own) return std::nullopt;
    }
    return path;
}

// The folder part and the last component of an absolute path.
std::pair<std::string_view, std::string_view> split_last(std::string_view path) {
    while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return {path.substr(0, slash == 0 ? 1 : slash), path.substr(slash + 1)};
}

void go_up(std::string& path) {
    const std::size_t slash = path.rfind('/');
    path.resize(slash == 0 ? 1 : slash);
}

void go_down(std::string& path, std::string_view name) {
    if (path.size() > 1) path += '/';
    path += name;
}

// Takes one more component into a path in lexical form.
void fold(std::string& lexical, std::string_view name) {
    if (name == "..") {
        go_up(lexical);
    } else if (!name.empty() && name != ".") {
        go_down(lexical, name);
    }
}

std::string lexical_form(std::string_view absolute) {
    std::string lexical = "/";
    for (std::string_view name = next_component(absolute); !name.empty(); name = next_component(absolute)) {
        fold(lexical, name);
    }
    return lexical;
}

// Whether `path` lies inside `dir` (or is it); both in lexical or resolved form.
bool within(std::string_view path, std::string_view dir) {
    if (dir == "/") return true;
    return path.starts_with(dir) && (path.size() == dir.size() || path[dir.size()] == '/');
}

Result<std::string> read_link(const std::string& path, std::size_t size) {
    std::string text(std::max<std::size_t>(size + 1, 64), '\0');
    for (;;) {
        const ssize_t n = ::readlink(path.c_str(), text.data(), text.size());
        if (n < 0) return fail(os_error(errno));
        if (static_cast<std::size_t>(n) < text.size()) {
            text.resize(static_cast<std::size_t>(n));
            return text;
        }
        text.resize(text.size() * 2);
    }
}

// Follows a path as the system does when it opens it, one component at a
// time from a resolved directory: a link is replaced by what it points to;
// once a component does not exist, the rest is taken as written.
class Resolver {
public:
    // Moves `place` (in resolved form) by one component.
    Status step(std::string& place, std::string_view name) {
        followed_link_ = false;
        return walk(place, name);
    }
    // Whether the last step went through a link.
    bool followed_link() const { return followed_link_; }

private:
    Status walk(std::string& place, std::string_view name) {
        if (name.empty() || name == ".") return {};
        if (name == "..") {
            go_up(place);
            return {};
        }
        const std::size_t folder = place.size();
        go_down(place, name);
        if (missing_) return {};
        struct stat st;
        if (::lstat(place.c_str(), &st) != 0) {
            missing_ = true;
            return {};
        }
        if (!S_ISLNK(st.st_mode)) return {};
        if (++links_ > kMaxLinks) return fail(os_error(ELOOP));
        auto link = read_link(place, static_cast<std::size_t>(st.st_size));
        if (!link) return fail(std::move(link.error()));
        followed_link_ = true;
        // A relative link starts from its own folder.
        place.resize(folder);
        if (link->starts_with('/')) place.assign(1, '/');
        std::string_view rest = *link;
        for (std::string_view part = next_component(rest); !part.empty(); part = next_component(rest)) {
            if (auto moved = walk(place, part); !moved) return moved;
        }
        return {};
    }

    int links_ = 0;
    bool missing_ = false;
    bool followed_link_ = false;
};

Error leads_out(std::string_view step, bool is_link) {
    const std::string shown = path_text::display(stdfs::path(step));
    std::string message = is_link ? "symbolic link '" + shown + "' leads out of the project directory"
                                  : "'" + shown + "' leads out of the project directory through a symbolic link";
    return Error(std::move(message), std::make_error_code(std::errc::operation_not_permitted));
}

}  // namespace

WriteGuard::WriteGuard(stdfs::path project_dir, std::optional<stdfs::path> named_dir)
    : project_dir_(std::move(project_dir)), named_dir_(std::move(named_dir)) {}

Result<std::string> WriteGuard::absolute(const stdfs::path& path) {
    const std::string& text = path.native();
    if (text.starts_with('/')) return text;
    if (!current_dir_) {
        std::error_code ec;
        stdfs::path current = stdfs::current_path(ec);
        if (ec) return fail(os_error(ec.value()));
        current_dir_ = std::move(current).native();
    }
    return *current_dir_ + "/" + text;
}

Result<WriteGuard::Root> WriteGuard::make_root(const stdfs::path& dir) {
    auto written = absolute(dir);
    if (!written) return fail(std::move(written.error()));
    return root_at(std::move(*written));
}

Result<WriteGuard::Root> WriteGuard::root_at(std::string written) {
    Resolver resolver;
    std::string resolved = "/";
    std::string_view rest = written;
    for (std::string_view name = next_component(rest); !name.empty(); name = next_component(rest)) {
        if (auto moved = resolver.step(resolved, name); !moved) return fail(std::move(moved.error()));
    }
    std::string lexical = lexical_form(written);
    return Root{std::move(written), std::move(lexical), std::move(resolved)};
}

Result<const WriteGuard::Root*> WriteGuard::project_root() {
    if (!project_) {
        auto root = make_root(project_dir_);
        if (!root) return fail(std::move(root.error()));
        project_ = std::move(*root);
    }
    return &*project_;
}

Result<const WriteGuard::Root*> WriteGuard::named_root() {
    if (!named_dir_) return nullptr;
    if (!named_) {
        auto root = make_root(*named_dir_);
        if (!root) return fail(std::move(root.error()));
        named_ = std::move(*root);
    }
    return &*named_;
}

Status WriteGuard::check(const stdfs::path& target) {
    auto project = project_root();
    if (!project) return fail(std::move(project.error()));
    auto written = absolute(target);
    if (!written) return fail(std::move(written.error()));
    const std::string lexical = lexical_form(*written);

    // The place the target's text puts it in.
    const Root* place = *project;
    std::optional<Root> own_folder;
    if (!within(lexical, place->lexical)) {
        auto named = named_root();
        if (!named) return fail(std::move(named.error()));
        if (*named && within(lexical, (*named)->lexical)) {
            place = *named;
        } else {
            const std::size_t count = component_count(*written);
            auto folder =
                root_at(std::string(count < 2 ? std::string_view("/") : components_text(*written, 0, count - 2)));
            if (!folder) return fail(std::move(folder.error()));
            own_folder = std::move(*folder);
            place = &*own_folder;
        }
    }

    // Where the walk starts: from the folder of the last file allowed when
    // this one is in it too (files come folder by folder), else from the
    // place when the target is written below it, as the commands write them,
    // else from the root.
    const auto [folder, name] = split_last(*written);
    const bool plain_name = !name.empty() && name != "." && name != "..";
    const bool remembered = !own_folder && plain_name;
    std::string at;
    std::string at_lexical;
    std::string_view rest;
    std::size_t index = 0;
    if (remembered && last_folder_.place == place && last_folder_.written == folder) {
        at = last_folder_.resolved;
        at_lexical = last_folder_.lexical;
        rest = name;
        index = last_folder_.components;
    } else if (const auto below = after_components(*written, place->written)) {
        at = place->resolved;
        at_lexical = place->lexical;
        rest = *below;
        index = component_count(place->written);
    } else {
        at = "/";
        at_lexical = "/";
        rest = *written;
    }

    Resolver resolver;
    for (std::string_view step = next_component(rest); !step.empty(); step = next_component(rest), ++index) {
        if (remembered && component_count(rest) == 0) {
            last_folder_.place = nullptr;  // until the file is allowed
            last_folder_.written.assign(folder);
            last_folder_.lexical.assign(at_lexical);
            last_folder_.resolved.assign(at);
            last_folder_.components = index;
        }
        if (auto moved = resolver.step(at, step); !moved) return moved;
        fold(at_lexical, step);
        if (within(at_lexical, place->lexical) && !within(at, (*project)->resolved) && !within(at, place->resolved)) {
            // Named as the target's own text spells it (a relative target
            // starts below the current directory).
            const std::size_t own_from = component_count(*written) - component_count(target.native());
            return fail(leads_out(components_text(*written, index >= own_from ? own_from : 0, index),
                                  resolver.followed_link()));
        }
    }
    if (remembered) last_folder_.place = place;
    return {};
}

}  // namespace platform
