/*
 * Splits a wildcard pattern at "/" into compiled components and hands them to Expander, which
 * walks the file system depth first from "/" or from the current directory. expand_in handles one
 * component at a time: a run of "**" goes to descend, a literal name under case-sensitive matching
 * is looked up directly, and any other component lists the directory sorted by name and filters it
 * by the compiled pattern. accept either records a match at the last component or recurses into a
 * directory for the next one. ancestors_ holds the directories on the current path, pushed before
 * and popped after each recursion, so that descend reports a link loop instead of following it.
 * Unreadable directories become error entries in results_, and the walk goes on.
 */
#include "platform/wildcard_expand.hpp"

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include <fmt/format.h>

#include "platform/utf8.hpp"
#include "platform/walk.hpp"

namespace platform::wildcard {
namespace {

namespace fs = std::filesystem;

// One "/"-separated piece of the pattern with its compiled form; recursive and literal decide
// which of the three routes expand_in takes for it.
struct Component {
    std::string text;
    Pattern pattern;
    bool recursive;  // exactly "**"
    bool literal;    // no wildcard character: looked up by name instead of listing the directory
};

std::string display(const fs::path& path) { return utf8::lossy(path.native()); }

class Expander {
public:
    Expander(std::vector<Component> components, bool require_dir, const MatchOptions& options)
        : components_(std::move(components)), require_dir_(require_dir), options_(options) {}

    std::vector<ExpandedEntry> run(const fs::path& root) {
        // The empty root stands for the current directory so that results stay relative without
        // "./". A root that is missing or is not a directory gives no results and no error entry.
        const auto scope = walk::inspect(root.empty() ? fs::path(".") : root);
        if (!scope || scope->type != walk::EntryType::directory) return {};
        // No components are left only by a pattern of slashes ("/" gives the root itself) or by an
        // empty pattern, which gives nothing because its root is empty.
        if (components_.empty()) {
            if (!root.empty()) results_.emplace_back(*scope);
            return std::move(results_);
        }
        // Seeding ancestors_ with the starting directory lets descend report a link that leads
        // back to it.
        ancestors_.emplace_back(scope->id, root);
        expand_in(root, 0);
        return std::move(results_);
    }

private:
    // base is a directory (the empty path standing for the current one); the
    // components before index are matched.
    void expand_in(const fs::path& base, std::size_t index) {
        const Component& component = components_[index];
        if (component.recursive) {
            std::size_t last = index;
            while (last + 1 < components_.size() && components_[last + 1].recursive) ++last;
            descend(base, last);
            return;
        }
        // A direct lookup avoids listing the directory. A name that does not exist gives nothing,
        // not an error entry. Case-insensitive matching has to list the directory, because the
        // name on disk may differ in case.
        if (component.literal && options_.case_sensitive) {
            const fs::path path = join(base, component.text);
            const auto entry = walk::inspect(path);
            if (entry) accept(path, *entry, index);
            return;
        }
        const auto children = sorted_children(base);
        if (!children) return;
        for (const walk::Entry& child : *children) {
            if (component.pattern.matches(name_of(child), options_)) accept(path_below(base, child), child, index);
        }
    }

    // "**" (at index) stands for the directories from base down.
    void descend(const fs::path& base, std::size_t index) {
        const auto children = sorted_children(base);
        if (!children) return;
        // last means "**" ends the pattern, so each directory it reaches is a result in its own
        // right; otherwise each child is also tried against the component after the run.
        const bool last = index + 1 == components_.size();
        for (const walk::Entry& child : *children) {
            const std::string_view name = name_of(child);
            const fs::path path = path_below(base, child);
            // "**" stops above the child: the child faces the rest of the pattern.
            if (!last && components_[index + 1].pattern.matches(name, options_)) accept(path, child, index + 1);
            // "**" takes the child in as well.
            if (child.type != walk::EntryType::directory) continue;
            // The test comes after the next-component match, so a hidden child can still match
            // that component; only the descent into it, and its result as a trailing "**", are
            // skipped.
            if (options_.require_literal_leading_dot && name.starts_with('.')) continue;
            // A loop becomes an error entry and the directory is neither given as a result nor
            // entered.
            if (const auto* ancestor = find_ancestor(child.id)) {
                results_.push_back(fail(fmt::format("File system loop found: {} leads back to its ancestor {}",
                                                    display(path), display(*ancestor))));
                continue;
            }
            // Recorded before the descent, so a directory comes ahead of its contents.
            if (last) results_.emplace_back(walk::Entry{path, child.type, child.is_symlink, child.id});
            ancestors_.emplace_back(child.id, path);
            descend(path, index);
            ancestors_.pop_back();
        }
    }

    // The component at index matched the entry at path.
    void accept(const fs::path& path, const walk::Entry& entry, std::size_t index) {
        const bool is_dir = entry.type == walk::EntryType::directory;
        if (index + 1 == components_.size()) {
            // A trailing "/" filters only at the last component; earlier components already have
            // to be directories (see the check just below).
            if (!require_dir_ || is_dir) results_.emplace_back(walk::Entry{path, entry.type, entry.is_symlink, entry.id});
            return;
        }
        if (!is_dir) return;
        ancestors_.emplace_back(entry.id, path);
        expand_in(path, index + 1);
        ancestors_.pop_back();
    }

    // Sorting by name bytes fixes the output order whatever order the listing gives. On a read
    // failure the error goes into results_, and nullopt makes the caller skip this directory only.
    std::optional<std::vector<walk::Entry>> sorted_children(const fs::path& base) {
        auto children = walk::list_directory(base.empty() ? fs::path(".") : base);
        if (!children) {
            results_.push_back(fail(std::move(children.error())));
            return std::nullopt;
        }
        std::sort(children->begin(), children->end(),
                  [](const walk::Entry& a, const walk::Entry& b) { return name_of(a) < name_of(b); });
        return std::move(*children);
    }

    const fs::path* find_ancestor(const walk::FileId& id) const {
        for (const auto& [ancestor_id, path] : ancestors_) {
            if (ancestor_id == id) return &path;
        }
        return nullptr;
    }

    // With the empty base, the name stands alone, so relative results carry no "./".
    static fs::path join(const fs::path& base, const fs::path& name) { return base.empty() ? name : base / name; }

    // A listed entry's own name: the last component of its path.
    static std::string_view name_of(const walk::Entry& entry) {
        const std::string_view path = entry.path.native();
        // With no "/", rfind gives npos, and npos + 1 wraps to 0, giving the whole path.
        return path.substr(path.rfind('/') + 1);
    }

    // Where a listed entry of base is given: its name alone below the current
    // directory, else its path as listed (base joined with its name).
    static fs::path path_below(const fs::path& base, const walk::Entry& entry) {
        return base.empty() ? fs::path(name_of(entry)) : entry.path;
    }

    std::vector<Component> components_;
    bool require_dir_;
    MatchOptions options_;
    std::vector<ExpandedEntry> results_;
    // Directories on the current path, to keep "**" from following a link round in a loop.
    std::vector<std::pair<walk::FileId, fs::path>> ancestors_;
};

}  // namespace

// Keeps the order of expand_entries, reducing each entry to its path and passing error entries
// through.
std::expected<std::vector<ExpandEntry>, PatternError> expand(std::string_view pattern, const MatchOptions& options) {
    auto entries = expand_entries(pattern, options);
    if (!entries) return std::unexpected(std::move(entries.error()));
    std::vector<ExpandEntry> paths;
    paths.reserve(entries->size());
    for (auto& entry : *entries) {
        if (entry) {
            paths.emplace_back(std::move(entry->path));
        } else {
            paths.emplace_back(std::unexpected(std::move(entry.error())));
        }
    }
    return paths;
}

std::expected<std::vector<ExpandedEntry>, PatternError> expand_entries(std::string_view pattern,
                                                                      const MatchOptions& options) {
    // Compiling the whole pattern first reports most errors with positions in the whole pattern;
    // each component is compiled again below.
    if (auto whole = Pattern::compile(pattern); !whole) return std::unexpected(whole.error());

    fs::path root;
    std::size_t offset = 0;
    if (pattern.starts_with('/')) {
        root = "/";
        // Leading slashes are skipped; "///" leaves offset at the end and no components.
        offset = pattern.find_first_not_of('/');
        if (offset == std::string_view::npos) offset = pattern.size();
    }

    std::vector<Component> components;
    while (offset < pattern.size()) {
        std::size_t end = pattern.find('/', offset);
        if (end == std::string_view::npos) end = pattern.size();
        const std::string_view text = pattern.substr(offset, end - offset);
        // Empty pieces from "a//b" or a trailing "/" are skipped, so repeated slashes act as one.
        if (!text.empty()) {
            auto compiled = Pattern::compile(text);
            if (!compiled) {
                // A set holding "/" compiles as a whole but not once split at "/".
                PatternError error = compiled.error();
                // The position is shifted by the characters (not bytes) before the component: an
                // error at 1 in a component after "ab/" becomes 4.
                error.position += utf8::decode(pattern.substr(0, offset)).size();
                return std::unexpected(std::move(error));
            }
            // Only "*", "?" and "[" count as wildcard characters here.
            const bool literal = text.find_first_of("*?[") == std::string_view::npos;
            components.push_back(Component{std::string(text), std::move(*compiled), text == "**", literal});
        }
        offset = end + 1;
    }

    const bool require_dir = pattern.ends_with('/');
    return Expander(std::move(components), require_dir, options).run(root);
}

}  // namespace platform::wildcard
