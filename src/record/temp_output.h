// temp_output.h: a file written under a temporary name next to its final
// name and renamed over it once complete, so the final name never holds a
// half-written file and an existing symlink is replaced, not followed.
#pragma once

#include <string>

class temp_output {
public:
    temp_output() = default;
    ~temp_output();  // removes the temporary file unless committed
    temp_output(const temp_output&) = delete;
    temp_output& operator=(const temp_output&) = delete;

    // Creates an empty temporary file (exclusively) in the folder of
    // `final_path`; its descriptor stays open for the caller to take. 1, or 0
    // with *error set.
    int create(const std::string& final_path, std::string* error);
    // The descriptor of the new file; the caller owns it after this call
    // (-1 once taken).
    int take_fd();
    const std::string& path() const { return temp_path; }
    const std::string& final_name() const { return final_path; }
    // Renames the temporary file to the final name. 1, or 0 with *error set
    // (the temporary file is removed then).
    int commit(std::string* error);
    // Removes the temporary file now.
    void discard();

private:
    std::string temp_path;
    std::string final_path;
    int fd = -1;
    bool pending = false;
};

// "<what> <path>: <system reason>" for the last failed system call.
std::string system_failure(const char* what, const std::string& path);
