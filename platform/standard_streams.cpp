// standard_streams.cpp: closed standard descriptors filled with /dev/null.
#include "standard_streams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

int standard_streams_open()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // Every lower descriptor is open by now, so the lowest free one,
        // which open takes, is this one.
        const int opened = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (opened != fd) {
            if (opened >= 0)
                close(opened);
            return 0;
        }
    }
    return 1;
}
