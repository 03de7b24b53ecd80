// folder_writer.cpp: PNG frames and a WAV, each file renamed into place when
// complete; an unfinished recording removes what it wrote.
#include "folder_writer.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "job_pool.h"
#include "png_frame.h"
#include "temp_output.h"
#include "wav_file.h"

namespace {

// Saves a recording as numbered PNG files and a WAV in one folder. The calling thread copies each
// picture, gives it its numbers and queues it, while pool workers compress and write the PNGs;
// audio goes straight to the WAV on the calling thread. Jobs use this object's settings, folder
// and buffer stock, so the pool must end before those do. Failures from either side meet in the
// base class's first stored reason, and finish() succeeds only when the workers and the WAV both
// have.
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

    record_settings settings;
    std::string folder;  // with its trailing slash
    bool created_folder = false;
    bool finished = false;
    wav_file music;
    long frames_written = 0;  // numbered so far, some perhaps still being written
    // Each PNG is compressed on its own, so every core can take one.
    buffer_stock buffers;
    std::unique_ptr<job_pool> workers;
};

folder_writer::~folder_writer()
{
    // Ends the workers first: a job still running could otherwise create a frame after the loop
    // below had passed its number.
    workers.reset();
    if (finished)
        return;
    for (long i = 0; i < frames_written; ++i)
        unlink(frame_name(i).c_str());
    if (created_folder) {
        // The WAV's temporary file must go before the folder can.
        music.discard();
        // rmdir takes only an empty folder, so one that holds anything else stays.
        rmdir(folder.c_str());
    }
}

std::string folder_writer::frame_name(long index) const
{
    char name[32];
    // Six digits is a minimum: 7 gives frame_000007.png, 1000000 gives seven digits.
    std::snprintf(name, sizeof name, "frame_%06ld.png", index);
    return folder + name;
}

int folder_writer::open(const char* path, const record_settings& s)
{
    settings = s;
    folder = path;
    if (folder.empty())
        return fail("no folder named");
    if (folder.back() != '/')
        folder += '/';
    struct stat st;
    if (stat(folder.c_str(), &st) != 0) {
        if (mkdir(folder.c_str(), 0777) != 0)
            return fail(system_failure("cannot create the folder", folder));
        // Set before the WAV is opened, so that a failure there still gets the new folder removed
        // by the destructor.
        created_folder = true;
    } else if (!S_ISDIR(st.st_mode)) {
        return fail("not a folder: " + folder);
    }
    std::string why;
    if (!music.open(folder + "music.wav", &why))
        return fail(why);
    const int threads = job_pool::machine_threads();
    // With 8 threads, 16 jobs can queue while 8 run; add_frame then blocks, which bounds the
    // number of frame copies in memory.
    workers.reset(new job_pool(threads, 2 * threads));
    return 1;
}

int folder_writer::write_png(const std::string& name, const uint32_t* pixels, int pitch)
{
    temp_output out;
    std::string why;
    if (!out.create(name, &why))
        return fail(why);
    // The stream now owns the descriptor, and take_fd leaves -1 behind so that commit does not
    // close it a second time.
    FILE* f = fdopen(out.take_fd(), "wb");
    if (!f)
        return fail(system_failure("cannot write", name));
    int ok = png_frame_write(f, pixels, pitch, settings.width, settings.height, settings.scale, &why);
    // A failed write is the system's to explain (a full disk), not libpng's.
    if (!ok)
        why = std::ferror(f) ? system_failure("cannot write", name) : name + ": " + why;
    // Buffered data may fail to reach the disk only here, so the rename waits for this result. The
    // close comes before the test of ok, so it happens after a failed write too, and the earlier
    // reason is kept.
    if (std::fclose(f) != 0 && ok) {
        why = system_failure("cannot write", name);
        ok = 0;
    }
    if (!ok)
        return fail(why);
    return out.commit(&why) ? 1 : fail(why);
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
        // link() refuses a name that exists, such as a frame from an earlier recording.
        unlink(copy.c_str());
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

int folder_writer::finish()
{
    // wait() reports failed jobs; error() also catches a failed add_audio, which never passes
    // through the pool.
    if (finished || !workers->wait() || !error().empty())
        return 0;
    std::string why;
    if (!music.finish(&why))
        return fail(why);
    finished = true;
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
