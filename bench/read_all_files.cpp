// read_all_files: the read baseline of the benchmarks. One process opens and
// reads every regular file directly in the given directories, into one
// buffer that is reused, and prints how many files and bytes it read: what
// any tool that looks at every file pays before it does anything else.
//
//   read_all_files DIR...

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: read_all_files DIR...\n");
        return 2;
    }
    std::vector<char> buffer(1 << 20);
    unsigned long long files = 0;
    unsigned long long bytes = 0;
    for (int i = 1; i < argc; ++i) {
        DIR* dir = ::opendir(argv[i]);
        if (dir == nullptr) {
            std::perror(argv[i]);
            return 1;
        }
        const int dir_fd = ::dirfd(dir);
        while (const dirent* entry = ::readdir(dir)) {
            struct stat st;
            const bool regular =
                entry->d_type == DT_REG ||
                (entry->d_type == DT_UNKNOWN && ::fstatat(dir_fd, entry->d_name, &st, 0) == 0 && S_ISREG(st.st_mode));
            if (!regular) continue;
            const int fd = ::openat(dir_fd, entry->d_name, O_RDONLY | O_CLOEXEC);
            if (fd < 0) continue;
            ssize_t n;
            while ((n = ::read(fd, buffer.data(), buffer.size())) > 0) bytes += static_cast<unsigned long long>(n);
            ::close(fd);
            ++files;
        }
        ::closedir(dir);
    }
    std::printf("%llu files, %llu bytes\n", files, bytes);
    return 0;
}
