// sbinfile.cpp: file streams over open/read/write/lseek/fstat/ftruncate.
#include "sbinfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace {

// Length of the open file, or -1 when it cannot be told or does not fit the
// stream's 32-bit sizes.
int64_t file_length(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0 || st.st_size < 0 || st.st_size > INT32_MAX)
        return -1;
    return st.st_size;
}

}  // namespace

sbinfile::~sbinfile()
{
    if (flags)
        sbinfile::close();
}

int sbinfile::open(const char* name, int mode)
{
    close();
    if (!name)
        return 0;
    int how;
    switch (mode) {
    case OPEN_READ: how = O_RDONLY; break;
    case OPEN_UPDATE: how = O_RDWR; break;
    case OPEN_CREATE: how = O_RDWR | O_CREAT | O_TRUNC; break;
    case OPEN_CREATE_NEW: how = O_RDWR | O_CREAT | O_EXCL | O_TRUNC; break;
    default: return 0;
    }
    int fd = ::open(name, how | O_CLOEXEC, S_IRUSR | S_IWUSR);
    if (fd < 0)
        return 0;
    int64_t length = file_length(fd);
    if (length < 0) {
        ::close(fd);
        return 0;
    }
    handle = fd;
    position = 0;
    size = static_cast<int32_t>(length);
    flags = mode == OPEN_READ ? STREAM_READ | STREAM_SEEK
                              : STREAM_READ | STREAM_WRITE | STREAM_SEEK | STREAM_RESIZE;
    return 1;
}

void sbinfile::close()
{
    if (flags)
        ::close(handle);
    handle = -1;
    flags = 0;
    position = 0;
    size = 0;
}

int32_t sbinfile::read(void* destination, int32_t count)
{
    if (!(flags & STREAM_READ) || count <= 0 || !destination)
        return 0;
    char* out = static_cast<char*>(destination);
    int32_t done = 0;
    while (done < count) {
        ssize_t got = ::read(handle, out + done, static_cast<size_t>(count - done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += static_cast<int32_t>(got);
    }
    position += done;
    return done;
}

int32_t sbinfile::write(const void* source, int32_t count)
{
    if (!(flags & STREAM_WRITE) || count <= 0 || !source)
        return 0;
    // Without resize the file keeps its length; with it the stream still
    // cannot pass the largest 32-bit position.
    int32_t room = (flags & STREAM_RESIZE) ? INT32_MAX - position : size - position;
    if (count > room)
        count = room;
    const char* in = static_cast<const char*>(source);
    int32_t done = 0;
    while (done < count) {
        ssize_t put = ::write(handle, in + done, static_cast<size_t>(count - done));
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            break;
        done += static_cast<int32_t>(put);
    }
    position += done;
    if (position > size)
        size = position;
    return done;
}

int32_t sbinfile::seek(int32_t offset)
{
    if (!(flags & STREAM_SEEK))
        return position;
    offset = clampOffset(offset);
    if (offset != position && lseek(handle, offset, SEEK_SET) == offset)
        position = offset;
    return position;
}

int32_t sbinfile::resize(int32_t length)
{
    if (!(flags & STREAM_RESIZE))
        return size;
    if (length >= 0 && ftruncate(handle, length) != 0) {
        // a refused change leaves the file as it was; size is re-read below
    }
    int64_t now = file_length(handle);
    if (now >= 0)
        size = static_cast<int32_t>(now);
    off_t at = lseek(handle, 0, SEEK_CUR);
    if (at >= 0 && at <= INT32_MAX)
        position = static_cast<int32_t>(at);
    // Truncation leaves the descriptor where it was; keep position <= size.
    if (position > size && lseek(handle, size, SEEK_SET) == size)
        position = size;
    return size;
}
