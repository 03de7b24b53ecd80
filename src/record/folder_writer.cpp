// folder_writer.cpp: PNG frames and a WAV in a private folder of our own,
// renamed (or exchanged) into place when complete; an unfinished recording
// removes that folder and leaves the named one as it was.
#include "folder_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <vector>

#include "job_pool.h"
#include "leftovers.h"
#include "png_frame.h"
#include "temp_output.h"
#include "wav_file.h"

namespace {

constexpr size_t FRAMES_IN_HAND_BYTES = size_t(320) << 20;

class folder_writer : public record_writer {
public:
    ~folder_writer() override;
    int open(const char* path, const record_settings& settings);
    int add_frame(const uint32_t* pixels, int pitch) override;
    int add_audio(const int16_t* samples, uint32_t frames) override;
    int finish() override;

private:
    std::string frame_name(long index) const;
    int write_png(const std::string& name, const uint32_t* pixels, int pitch);
    int write_frames(long first, const uint32_t* pixels, int pitch);
    int put_in_place();
    void remove_building();

    record_settings settings;
    std::string folder;    // the name asked for, without a trailing slash
    std::string building;  // the private folder the recording is built in, with its slash
    mode_t mode = 0777;    // the folder's permission bits when in place
    bool finished = false;
    wav_file music;
    long frames_written = 0;  // numbered so far, some perhaps still being written
    // Each PNG is compressed on its own, so every core can take one.
    buffer_stock buffers;
    std::unique_ptr<job_pool> workers;
};

folder_writer::~folder_writer()
{
    workers.reset();
    music.discard();
    if (!finished)
        remove_building();
}

void folder_writer::remove_building()
{
    if (building.empty())
        return;
    remove_tree(building.c_str());
    leftover_drop(building.c_str());
    building.clear();
}

std::string folder_writer::frame_name(long index) const
{
    char name[32];
    std::snprintf(name, sizeof name, "frame_%06ld.png", index);
    return building + name;
}

int folder_writer::open(const char* path, const record_settings& s)
{
    settings = s;
    folder = path;
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (folder.empty())
        return fail("no folder named");
    if (s.frames > WAV_MAX_FRAMES / (RECORD_SAMPLE_RATE / 20))
        return fail("the recording is too long for its WAV file (at most " +
                    std::to_string(WAV_MAX_FRAMES / RECORD_SAMPLE_RATE) + " s)");
    struct stat st;
    if (stat(folder.c_str(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            return fail(folder + " is not a folder");
        mode = st.st_mode & 07777;
        // A link to a folder: the recording takes the folder's place, not
        // the link's.
        if (char* real = realpath(folder.c_str(), nullptr)) {
            folder = real;
            std::free(real);
        }
    } else if (errno != ENOENT) {
        return fail(system_failure("cannot use the folder", folder));
    } else {
        mode = umasked(0777);
    }
    std::string name = folder_of(folder) + ".silent-orbit-XXXXXX";
    if (!mkdtemp(&name[0]))
        return fail(system_failure("cannot create the folder", folder));
    building = name + "/";
    leftover_add(building.c_str());
    std::string why;
    if (!music.open(building + "music.wav", &why))
        return fail(why);
    // Every core compresses a frame of its own, with as many waiting, but no
    // more frames in hand than the budget holds: at 3840x2160 five workers
    // and five waiting (at least two workers, or the largest frames crawl).
    const size_t frame_bytes = static_cast<size_t>(s.width) * s.height * 4;
    const int fit = job_pool::depth_for(frame_bytes, FRAMES_IN_HAND_BYTES, 3 * job_pool::machine_threads());
    const int threads = std::min(job_pool::machine_threads(), std::max(2, fit / 2));
    workers.reset(new job_pool(threads, std::max(1, std::min(2 * threads, fit - threads))));
    return workers->started(&why) ? 1 : fail(why);
}

int folder_writer::write_png(const std::string& name, const uint32_t* pixels, int pitch)
{
    // The folder is ours alone: the frame goes under its own name at once.
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    FILE* f = fd >= 0 ? fdopen(fd, "wb") : nullptr;
    if (!f) {
        const std::string why = system_failure("cannot write", name);
        if (fd >= 0)
            close(fd);
        return fail(why);
    }
    std::string why;
    int ok = png_frame_write(f, pixels, pitch, settings.width, settings.height, settings.scale, &why);
    // A failed write is the system's to explain (a full disk), not libpng's.
    if (!ok)
        why = std::ferror(f) ? system_failure("cannot write", folder) : name + ": " + why;
    if (std::fclose(f) != 0 && ok) {
        why = system_failure("cannot write", folder);
        ok = 0;
    }
    return ok ? 1 : fail(why);
}

int folder_writer::add_frame(const uint32_t* pixels, int pitch)
{
    if (finished)
        return 0;
    const size_t row = static_cast<size_t>(settings.width) * 4;
    // The job runs after this call returns, when the caller may have reused its pixels.
    std::vector<uint8_t>* copy = buffers.take_frame(pixels, pitch, settings.width, settings.height);
    const long first = frames_written;
    // Numbers are taken here, in call order, so workers may finish in any order. At 60 fps the
    // step is 3: the third picture gets 6, 7 and 8.
    frames_written += settings.fps / 20;
    // 1 means queued, not written; a later failure shows in a following submit or in finish().
    return workers->submit([this, copy, row, first] {
        const int ok = write_frames(first, reinterpret_cast<const uint32_t*>(copy->data()), static_cast<int>(row));
        buffers.give(copy);
        return ok;
    });
}

// At 60 fps one picture stands for three output frames: the copies are
// links to the first, or written again where links are refused.
int folder_writer::write_frames(long first, const uint32_t* pixels, int pitch)
{
    const std::string name = frame_name(first);
    if (!write_png(name, pixels, pitch))
        return 0;
    for (int i = 1; i < settings.fps / 20; ++i) {
        const std::string copy = frame_name(first + i);
        if (link(name.c_str(), copy.c_str()) != 0 && !write_png(copy, pixels, pitch))
            return 0;
    }
    return 1;
}

int folder_writer::add_audio(const int16_t* samples, uint32_t frames)
{
    if (finished)
        return 0;
    std::string why;
    return music.write(samples, frames, &why) ? 1 : fail(why);
}

// The new folder takes the name: over nothing, over an empty folder, or,
// replacing, exchanged with the old one, which then goes.
int folder_writer::put_in_place()
{
    std::string from = building;
    from.pop_back();
    if (chmod(from.c_str(), mode) != 0)
        return fail(system_failure("cannot set the mode of", folder));
    if (std::rename(from.c_str(), folder.c_str()) == 0)
        return 1;
    if (errno != ENOTEMPTY && errno != EEXIST)
        return fail(system_failure("cannot put the recording in place as", folder));
    if (!settings.replace)
        return fail(folder + " is not empty now; not replaced");
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, folder.c_str(), RENAME_EXCHANGE) != 0)
        return fail(system_failure("cannot put the recording in place as", folder));
    remove_tree(from.c_str());  // the old folder, under the private name now
    return 1;
}

int folder_writer::finish()
{
    if (finished || !workers->wait() || !error().empty())
        return 0;
    std::string why;
    if (!music.finish(&why))
        return fail(why);
    if (!put_in_place())
        return 0;
    finished = true;
    leftover_drop(building.c_str());
    building.clear();
    return 1;
}

}  // namespace

std::unique_ptr<record_writer> folder_writer_open(const char* path, const record_settings& settings,
                                                  std::string* error)
{
    std::unique_ptr<folder_writer> writer(new folder_writer);
    if (!writer->open(path, settings)) {
        *error = writer->error();
        return nullptr;
    }
    return writer;
}
