// temp_output.cpp: write under a temporary name, rename when complete.
#include "temp_output.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "leftovers.h"

std::string system_failure(const char* what, const std::string& path)
{
    return std::string(what) + " " + path + ": " + std::strerror(errno);
}

std::string folder_of(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

mode_t umasked(mode_t mode)
{
    const mode_t mask = umask(022);
    umask(mask);
    return mode & ~mask;
}

int rename_into_place(const char* from, const char* to, int replace)
{
    if (replace)
        return std::rename(from, to);
    if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return -1;
    // A filesystem without the flag: a hard link is refused where the name
    // is taken just the same.
    if (link(from, to) != 0)
        return -1;
    unlink(from);
    return 0;
}

temp_output::~temp_output()
{
    discard();
}

int temp_output::create(const std::string& final, int replace_existing, std::string* error)
{
    discard();
    final_path = final;
    replace = replace_existing;
    // Same folder, so the rename stays on one filesystem and is atomic. A
    // short name: the final one may already be as long as a name can be.
    std::string name = folder_of(final) + ".silent-orbit-XXXXXX";
    file = mkostemp(&name[0], O_CLOEXEC);
    if (file < 0) {
        *error = system_failure("cannot create", final);
        return 0;
    }
    temp_path = name;
    pending = true;
    leftover_add(temp_path.c_str());
    struct stat st;
    struct stat old;
    const mode_t mode = stat(final.c_str(), &old) == 0 && S_ISREG(old.st_mode) ? old.st_mode & 07777 : umasked(0666);
    if (fchmod(file, mode) != 0 || fstat(file, &st) != 0) {
        *error = system_failure("cannot create", final);
        discard();
        return 0;
    }
    device = st.st_dev;
    inode = st.st_ino;
    return 1;
}

int temp_output::take_fd()
{
    const int taken = file;
    file = -1;
    return taken;
}

int temp_output::commit(std::string* error)
{
    if (file >= 0) {
        close(file);
        file = -1;
    }
    if (!pending)
        return 0;
    // The folder may be writable by others: what the name holds now must be
    // the file written, not a link put in its place.
    struct stat st;
    if (lstat(temp_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != device || st.st_ino != inode) {
        *error = "the temporary file of " + final_path + " was replaced by another";
        pending = false;  // not ours to remove
        leftover_drop(temp_path.c_str());
        return 0;
    }
    if (rename_into_place(temp_path.c_str(), final_path.c_str(), replace) != 0) {
        *error = errno == EEXIST ? final_path + " exists now; not replaced"
                                 : system_failure("cannot rename the finished file to", final_path);
        discard();
        return 0;
    }
    leftover_drop(temp_path.c_str());
    pending = false;
    return 1;
}

void temp_output::discard()
{
    if (file >= 0) {
        close(file);
        file = -1;
    }
    if (pending) {
        unlink(temp_path.c_str());
        leftover_drop(temp_path.c_str());
        pending = false;
    }
}
