// video_module.cpp: loads the video writer's module once and keeps it. It is
// looked for only by absolute paths from the running program's own file:
// beside it (the build tree), then the installed folder relative to it. No
// search path, environment or working folder can change which code runs.
#include "video_module.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include "video_writer.h"

namespace {

using entry_function = decltype(&silent_video_writer_open);

struct video_module {
    entry_function open = nullptr;
    std::string error;  // why not, while `open` is null
};

std::string loader_error()
{
    const char* e = dlerror();
    return e ? e : "unknown reason";
}

// The folder of the running program with its trailing slash; empty when
// the system does not say.
std::string program_folder()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path);
    if (n <= 0 || static_cast<size_t>(n) >= sizeof path)
        return "";
    const std::string exe(path, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/') + 1);
}

video_module load()
{
    video_module m;
    const std::string folder = program_folder();
    if (folder.empty()) {
        m.error = "cannot find the program's own file";
        return m;
    }
    const std::string places[] = {folder + SILENT_VIDEO_MODULE,
                                  folder + SILENT_VIDEO_MODULE_FROM_BIN "/" SILENT_VIDEO_MODULE};
    void* handle = nullptr;
    for (const std::string& place : places) {
        handle = dlopen(place.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle)
            break;
        m.error = loader_error();
        // A module that is there but does not load is the one meant: its
        // reason, not that of a missing one further on.
        if (access(place.c_str(), F_OK) == 0)
            return m;
    }
    if (!handle)
        return m;
    const uint32_t* interface = static_cast<const uint32_t*>(dlsym(handle, VIDEO_INTERFACE_SYMBOL));
    if (!interface) {
        m.error = std::string(SILENT_VIDEO_MODULE " is not this program's video module (it names no interface)");
        return m;
    }
    if (*interface != VIDEO_MODULE_INTERFACE) {
        m.error = std::string(SILENT_VIDEO_MODULE " has interface ") + std::to_string(*interface) +
                  ", this program needs " + std::to_string(VIDEO_MODULE_INTERFACE);
        return m;
    }
    m.open = reinterpret_cast<entry_function>(dlsym(handle, VIDEO_WRITER_ENTRY));
    if (!m.open)
        m.error = loader_error();
    return m;
}

}  // namespace

std::unique_ptr<record_writer> video_writer_open(const char* path, record_kind kind,
                                                 const record_settings& settings, std::string* error)
{
    static const video_module module = load();
    if (!module.open) {
        *error = "video recording is not available: " + module.error;
        return nullptr;
    }
    const leftover_calls program = leftovers_own();
    return std::unique_ptr<record_writer>(module.open(path, kind, settings, error, &program));
}
