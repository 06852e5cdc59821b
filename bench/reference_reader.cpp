// The yardstick of the rebuild benchmark: reads every file named in a list
// (one path a line) front to back in 256 KiB chunks and counts its line
// ends, on one thread, with nothing but the C library. What it takes is
// the least any program that reads the same files must spend.
//
//   build/bench/reference_reader LIST_FILE
//
// Prints files, bytes and line ends read; exit 1 when a file cannot be read
// (named on standard error), 2 on a usage error.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: reference_reader LIST_FILE\n");
        return 2;
    }
    FILE *list = std::fopen(argv[1], "r");
    if (!list) {
        std::fprintf(stderr, "cannot open %s: %s\n", argv[1], std::strerror(errno));
        return 1;
    }
    static char buf[256 * 1024];
    char *path = nullptr;
    size_t cap = 0;
    long long files = 0, bytes = 0, lines = 0;
    int rc = 0;
    ssize_t len;
    while ((len = getline(&path, &cap, list)) > 0) {
        if (path[len - 1] == '\n')
            path[--len] = '\0';
        if (len == 0)
            continue;
        const int fd = open(path, O_RDONLY);
        if (fd < 0) {
            std::fprintf(stderr, "cannot open %s: %s\n", path, std::strerror(errno));
            rc = 1;
            continue;
        }
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) {
            bytes += n;
            for (const char *p = buf, *end = buf + n; (p = static_cast<const char *>(std::memchr(p, '\n', end - p)));
                 ++p)
                ++lines;
        }
        if (n < 0) {
            std::fprintf(stderr, "cannot read %s: %s\n", path, std::strerror(errno));
            rc = 1;
        }
        close(fd);
        ++files;
    }
    std::free(path);
    std::fclose(list);
    std::printf("%lld files, %lld bytes, %lld line ends\n", files, bytes, lines);
    return rc;
}
