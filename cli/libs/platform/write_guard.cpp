#include "platform/write_guard.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstddef>
#include <iterator>
#include <string>
#include <system_error>
#include <utility>

#include "platform/path_text.hpp"

namespace platform {
namespace {

namespace stdfs = std::filesystem;

// The system's own limit on the links one lookup follows.
constexpr int kMaxLinks = 40;

stdfs::path without_final_separator(stdfs::path path) {
    if (!path.has_filename() && path.has_relative_path()) return path.parent_path();
    return path;
}

Result<stdfs::path> absolute_path(const stdfs::path& path) {
    std::error_code ec;
    stdfs::path written = stdfs::absolute(path, ec);
    if (ec) return fail(os_error(ec.value()));
    return without_final_separator(std::move(written));
}

// Takes one more component of a path into its lexical form.
void fold(stdfs::path& lexical, const stdfs::path& component) {
    if (component.has_root_directory()) {
        lexical = "/";
    } else if (component == "..") {
        lexical = lexical.parent_path();
    } else if (!component.empty() && component != ".") {
        lexical /= component;
    }
}

stdfs::path lexical_form(const stdfs::path& absolute) {
    stdfs::path lexical;
    for (const auto& component : absolute) fold(lexical, component);
    return lexical;
}

// Whether the components of `path` begin with those of `dir`: for paths in
// lexical or resolved form, whether the one lies inside the other.
bool within(const stdfs::path& path, const stdfs::path& dir) {
    auto part = path.begin();
    for (const auto& own : dir) {
        if (part == path.end() || *part != own) return false;
        ++part;
    }
    return true;
}

std::size_t component_count(const stdfs::path& path) {
    return static_cast<std::size_t>(std::distance(path.begin(), path.end()));
}

// Follows a path as the system does when it opens it, one component at a
// time from a resolved directory: a link is replaced by what it points to;
// once a component does not exist, the rest is taken as written.
class Resolver {
public:
    // Moves `place` (absolute, without links, "." or "..") by one component.
    Status step(stdfs::path& place, const stdfs::path& component) {
        followed_link_ = false;
        return walk(place, component);
    }
    // Whether the last step went through a link.
    bool followed_link() const { return followed_link_; }

private:
    Status walk(stdfs::path& place, const stdfs::path& component) {
        if (component.empty() || component == ".") return {};
        if (component.has_root_directory()) {
            place = "/";
            return {};
        }
        if (component == "..") {
            place = place.parent_path();
            return {};
        }
        stdfs::path next = place / component;
        struct stat st;
        if (missing_ || ::lstat(next.c_str(), &st) != 0) {
            missing_ = true;
            place = std::move(next);
            return {};
        }
        if (!S_ISLNK(st.st_mode)) {
            place = std::move(next);
            return {};
        }
        if (++links_ > kMaxLinks) return fail(os_error(ELOOP));
        std::error_code ec;
        const stdfs::path link = stdfs::read_symlink(next, ec);
        if (ec) return fail(os_error(ec.value()));
        followed_link_ = true;
        // A relative link starts from its own folder, where `place` still is.
        for (const auto& part : link) {
            if (auto moved = walk(place, part); !moved) return moved;
        }
        return {};
    }

    int links_ = 0;
    bool missing_ = false;
    bool followed_link_ = false;
};

Error leads_out(const stdfs::path& step, bool is_link) {
    const std::string shown = path_text::display(step);
    std::string message = is_link ? "symbolic link '" + shown + "' leads out of the project directory"
                                  : "'" + shown + "' leads out of the project directory through a symbolic link";
    return Error(std::move(message), std::make_error_code(std::errc::operation_not_permitted));
}

}  // namespace

WriteGuard::WriteGuard(stdfs::path project_dir, std::optional<stdfs::path> named_dir)
    : project_dir_(std::move(project_dir)), named_dir_(std::move(named_dir)) {}

Result<WriteGuard::Root> WriteGuard::make_root(const stdfs::path& dir) {
    auto written = absolute_path(dir);
    if (!written) return fail(std::move(written.error()));
    Resolver resolver;
    stdfs::path resolved;
    for (const auto& component : *written) {
        if (auto moved = resolver.step(resolved, component); !moved) return fail(std::move(moved.error()));
    }
    stdfs::path lexical = lexical_form(*written);
    return Root{std::move(*written), std::move(lexical), std::move(resolved)};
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
    auto written = absolute_path(target);
    if (!written) return fail(std::move(written.error()));
    const stdfs::path lexical = lexical_form(*written);

    // The place the target's text puts it in.
    const Root* place = *project;
    std::optional<Root> own_folder;
    if (!within(lexical, place->lexical)) {
        auto named = named_root();
        if (!named) return fail(std::move(named.error()));
        if (*named && within(lexical, (*named)->lexical)) {
            place = *named;
        } else {
            auto folder = make_root(written->parent_path());
            if (!folder) return fail(std::move(folder.error()));
            own_folder = std::move(*folder);
            place = &*own_folder;
        }
    }

    // The components that the target's own text spells (a relative target
    // starts below the current directory), for naming a step.
    const std::size_t own_from = component_count(*written) - component_count(without_final_separator(target));
    // Written below its place, as the commands write them: the walk starts
    // there, where the place was already resolved.
    const bool from_place = within(*written, place->written);
    const std::size_t skipped = from_place ? component_count(place->written) : 0;

    Resolver resolver;
    stdfs::path at = from_place ? place->resolved : stdfs::path();
    stdfs::path at_lexical = from_place ? place->lexical : stdfs::path();
    stdfs::path walked;
    stdfs::path shown;
    std::size_t index = 0;
    for (const auto& component : *written) {
        walked /= component;
        if (index >= own_from) shown /= component;
        if (index++ < skipped) continue;
        if (auto moved = resolver.step(at, component); !moved) return moved;
        fold(at_lexical, component);
        if (within(at_lexical, place->lexical) && !within(at, (*project)->resolved) && !within(at, place->resolved)) {
            return fail(leads_out(shown.empty() ? walked : shown, resolver.followed_link()));
        }
    }
    return {};
}

}  // namespace platform
