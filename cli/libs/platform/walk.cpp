#include "platform/walk.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include <fmt/format.h>

#include "platform/utf8.hpp"

namespace platform::walk {
namespace {

namespace fs = std::filesystem;

std::string display(const fs::path& path) { return utf8::lossy(path.native()); }

// The operating system's text as the root, the same text after the given
// context as the outermost message.
Error os_error(int code, std::string_view context) {
    const std::string text = std::generic_category().message(code);
    Error error(text, std::error_code(code, std::generic_category()));
    error.context(fmt::format("{}: {}", context, text));
    return error;
}

EntryType type_of(mode_t mode) {
    if (S_ISREG(mode)) return EntryType::file;
    if (S_ISDIR(mode)) return EntryType::directory;
    return EntryType::other;
}

FileId id_of(const struct stat& st) {
    return FileId{static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

void report(const ErrorSink& on_error, const Error& error) {
    if (on_error) on_error(error);
}

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// One entry of a listing: its name, not yet joined to the directory's path,
// so that a large directory costs a name per entry while it is walked.
struct Item {
    std::string name;
    EntryType type;
    bool is_symlink;
    FileId id;
};

struct Listing {
    FileId self;
    std::vector<Item> items;
};

Entry entry_of(const fs::path& dir, Item&& item) {
    return Entry{dir / fs::path(std::move(item.name)), item.type, item.is_symlink, item.id};
}

// Reads a whole directory and closes it again, so that a deep walk holds no
// more than one directory open at a time.
Result<Listing> read_directory(const fs::path& dir, const ErrorSink& on_error) {
    const std::unique_ptr<DIR, DirCloser> handle(::opendir(dir.c_str()));
    if (!handle) return fail(os_error(errno, fmt::format("Failed to read directory {}", display(dir))));
    const int fd = ::dirfd(handle.get());
    struct stat self {};
    if (::fstat(fd, &self) != 0) return fail(os_error(errno, fmt::format("Failed to read directory {}", display(dir))));

    Listing listing{id_of(self), {}};
    for (;;) {
        errno = 0;
        const dirent* item = ::readdir(handle.get());
        if (item == nullptr) {
            if (errno != 0) return fail(os_error(errno, fmt::format("Failed to read directory {}", display(dir))));
            break;
        }
        const std::string_view name = item->d_name;
        if (name == "." || name == "..") continue;
        if (item->d_type == DT_REG) {
            // The listing says what it is; a plain file needs no stat of its own.
            const FileId id{static_cast<std::uint64_t>(self.st_dev), static_cast<std::uint64_t>(item->d_ino)};
            listing.items.push_back(Item{std::string(name), EntryType::file, false, id});
            continue;
        }
        struct stat target {};
        if (::fstatat(fd, item->d_name, &target, 0) != 0) {
            // A dangling link, a link loop, or an entry that vanished meanwhile.
            const fs::path path = dir / fs::path(std::string(name));
            report(on_error, os_error(errno, fmt::format("Failed to read {}", display(path))));
            continue;
        }
        bool is_symlink = item->d_type == DT_LNK;
        if (item->d_type == DT_UNKNOWN) {
            struct stat own {};
            is_symlink = ::fstatat(fd, item->d_name, &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode);
        }
        listing.items.push_back(Item{std::string(name), type_of(target.st_mode), is_symlink, id_of(target)});
    }
    return listing;
}

}  // namespace

Result<Entry> inspect(const fs::path& path) {
    struct stat target {};
    if (::stat(path.c_str(), &target) != 0)
        return fail(os_error(errno, fmt::format("Failed to read {}", display(path))));
    struct stat own {};
    const bool is_symlink = ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    return Entry{path, type_of(target.st_mode), is_symlink, id_of(target)};
}

Result<std::vector<Entry>> list_directory(const fs::path& dir, const ErrorSink& on_error) {
    auto listing = read_directory(dir, on_error);
    if (!listing) return fail(std::move(listing.error()));
    std::vector<Entry> entries;
    entries.reserve(listing->items.size());
    for (Item& item : listing->items) entries.push_back(entry_of(dir, std::move(item)));
    return entries;
}

void walk_tree(const fs::path& root, const Visitor& visit, const ErrorSink& on_error, const Gate& enter) {
    struct Frame {
        fs::path path;
        FileId id;
        std::vector<Item> items;
        std::size_t next = 0;
    };
    // An explicit stack rather than recursion: the depth is the file system's to choose.
    std::vector<Frame> stack;
    auto top = read_directory(root, on_error);
    if (!top) {
        report(on_error, top.error());
        return;
    }
    stack.push_back(Frame{root, top->self, std::move(top->items)});

    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next == frame.items.size()) {
            stack.pop_back();
            continue;
        }
        const Entry entry = entry_of(frame.path, std::move(frame.items[frame.next++]));
        if (entry.type == EntryType::directory) {
            const auto ancestor =
                std::find_if(stack.begin(), stack.end(), [&](const Frame& f) { return f.id == entry.id; });
            if (ancestor != stack.end()) {
                report(on_error, Error(fmt::format("File system loop found: {} leads back to its ancestor {}",
                                                   display(entry.path), display(ancestor->path))));
                continue;
            }
        }
        visit(entry);
        if (entry.type != EntryType::directory || (enter && !enter(entry))) continue;
        auto listing = read_directory(entry.path, on_error);
        if (!listing) {
            report(on_error, listing.error());
            continue;
        }
        stack.push_back(Frame{entry.path, listing->self, std::move(listing->items)});
    }
}

}  // namespace platform::walk
