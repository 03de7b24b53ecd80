// temp_output.cpp: write under a temporary name, rename when complete.
#include "temp_output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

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
    // Same folder, so the rename stays on one filesystem and is atomic.
    std::string pattern = final + ".XXXXXX";
    fd = mkstemp(&pattern[0]);
    if (fd < 0) {
        *error = system_failure("cannot create", final);
        return 0;
    }
    temp_path = pattern;
    pending = true;
    // mkstemp makes the file private; the result should get the usual mode.
    const mode_t mask = umask(0);
    umask(mask);
    if (fchmod(fd, 0666 & ~mask) != 0) {
        *error = system_failure("cannot set the mode of", temp_path);
        discard();
        return 0;
    }
    return 1;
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
