// record_writer.cpp: choosing the writer for an output name.
#include "record_writer.h"

#include <dirent.h>

#include <cstring>
#include <strings.h>
#include <sys/stat.h>

#include "folder_writer.h"
#include "video_module.h"

namespace {

// 5120 x 3200 at 16: past any screen, and every encoder still takes it.
constexpr int MAX_SCALE = 16;

int ends_with(const char* path, const char* suffix)
{
    const size_t n = std::strlen(path);
    const size_t m = std::strlen(suffix);
    return n > m && strcasecmp(path + n - m, suffix) == 0;
}

}  // namespace

record_kind record_kind_of(const char* path)
{
    if (!path || !*path)
        return RECORD_UNKNOWN;
    struct stat st;
    if (path[std::strlen(path) - 1] == '/' || (stat(path, &st) == 0 && S_ISDIR(st.st_mode)))
        return RECORD_FOLDER;
    if (ends_with(path, ".mkv"))
        return RECORD_MKV;
    if (ends_with(path, ".mp4"))
        return RECORD_MP4;
    if (ends_with(path, ".webm"))
        return RECORD_WEBM;
    return RECORD_UNKNOWN;
}

int record_output_taken(const char* path)
{
    if (!path || !*path)
        return 0;
    // A link to a folder is the folder; a link in a file's place is replaced.
    const int folder = record_kind_of(path) == RECORD_FOLDER;
    struct stat st;
    if ((folder ? stat(path, &st) : lstat(path, &st)) != 0)
        return 0;
    if (!folder || !S_ISDIR(st.st_mode))
        return 1;
    DIR* d = opendir(path);
    if (!d)
        return 0;  // the writer says why it cannot be used
    int taken = 0;
    while (dirent* e = readdir(d))
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
            taken = 1;
            break;
        }
    closedir(d);
    return taken;
}

std::unique_ptr<record_writer> record_open(const char* path, const record_settings& settings,
                                           std::string* error)
{
    if (settings.width < 1 || settings.height < 1 || settings.scale < 1 || settings.scale > MAX_SCALE) {
        *error = "the scale must be 1 to " + std::to_string(MAX_SCALE);
        return nullptr;
    }
    if (!record_fps_valid(settings.fps)) {
        *error = "the frame rate must be 20 or 60";
        return nullptr;
    }
    const record_kind kind = record_kind_of(path);
    switch (kind) {
    case RECORD_FOLDER:
        return folder_writer_open(path, settings, error);
    case RECORD_MKV:
    case RECORD_MP4:
    case RECORD_WEBM:
        return video_writer_open(path, kind, settings, error);
    default:
        *error = std::string("unknown kind of output (use .mkv, .mp4, .webm or a folder/): ") + (path ? path : "");
        return nullptr;
    }
}
