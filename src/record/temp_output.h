// temp_output.h: a file written under a short temporary name next to its
// final name and renamed over it once complete, so the final name never
// holds a half-written file and an existing symlink is replaced, not
// followed. The file is written through the descriptor that created it.
#pragma once

#include <sys/types.h>

#include <string>

class temp_output {
public:
    temp_output() = default;
    ~temp_output();  // removes the temporary file unless committed
    temp_output(const temp_output&) = delete;
    temp_output& operator=(const temp_output&) = delete;

    // Creates an empty temporary file (exclusively, open for reading and
    // writing) in the folder of `final_path`, with the permission bits of
    // the file it will replace, or the usual ones after the umask. With
    // `replace` 0, commit() refuses to replace a file that exists by then.
    // 1, or 0 with *error set.
    int create(const std::string& final_path, int replace, std::string* error);
    // The descriptor, still owned here.
    int fd() const { return file; }
    // The descriptor; the caller owns it after this call (-1 once taken).
    int take_fd();
    const std::string& path() const { return temp_path; }
    const std::string& final_name() const { return final_path; }
    // Renames the temporary file to the final name, once sure that the name
    // still holds the file created. 1, or 0 with *error set (the temporary
    // file is removed then).
    int commit(std::string* error);
    // Removes the temporary file now.
    void discard();

private:
    std::string temp_path;
    std::string final_path;
    int file = -1;
    int replace = 0;
    bool pending = false;
    dev_t device = 0;
    ino_t inode = 0;
};

// "<what> <path>: <system reason>" for the last failed system call.
std::string system_failure(const char* what, const std::string& path);
// The folder part of `path` with its trailing slash, "" for a bare name.
std::string folder_of(const std::string& path);
// `mode` without the umask's bits, as a new file or folder gets it.
mode_t umasked(mode_t mode);
// Renames `from` to `to`; with `replace` 0 an existing `to` is kept and the
// rename fails with EEXIST. 0 on success, -1 with errno set.
int rename_into_place(const char* from, const char* to, int replace);
