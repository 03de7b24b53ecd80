// temp_output.cpp: write under a temporary name, rename when complete.
#include "temp_output.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Tells apart the temporary names of one process.
std::atomic<unsigned> counter{0};
}  // namespace

std::string system_failure(const char* what, const std::string& path)
{
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

temp_output::~temp_output()
{
    discard();
}

int temp_output::create(const std::string& final, std::string* error)
{
    discard();
    final_path = final;
    // Same folder, so the rename stays on one filesystem and is atomic. The
    // name is new (O_EXCL), and the mode is the usual one after the umask;
    // several threads may create files at once.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char suffix[48];
        std::snprintf(suffix, sizeof suffix, ".%ld.%u.tmp", static_cast<long>(getpid()), counter++);
        const std::string name = final + suffix;
        fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) {
            temp_path = name;
            pending = true;
            return 1;
        }
        if (errno != EEXIST)
            break;
    }
    *error = system_failure("cannot create", final);
    return 0;
}

int temp_output::take_fd()
{
    const int taken = fd;
    fd = -1;
    return taken;
}

int temp_output::commit(std::string* error)
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
    if (!pending)
        return 0;
    if (std::rename(temp_path.c_str(), final_path.c_str()) != 0) {
        *error = system_failure("cannot rename the finished file to", final_path);
        discard();
        return 0;
    }
    pending = false;
    return 1;
}

void temp_output::discard()
{
    if (fd >= 0) {
        close(fd);
        fd = -1;
    }
    if (pending) {
        unlink(temp_path.c_str());
        pending = false;
    }
}
