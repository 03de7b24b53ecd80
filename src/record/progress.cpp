// progress.cpp: percent, frames, speed against real time and time left.
#include "progress.h"

#include <chrono>
#include <unistd.h>

namespace {

// Shows how far a recording has come on one terminal line that rewrites itself. start() fixes the
// clock and the stream, update() redraws once this interval has passed since the last drawing, and
// stop() wipes the line and returns the elapsed seconds. The text is built separately from plain
// numbers, with no terminal involved.
constexpr double REDRAW_SECONDS = 0.25;

std::string minutes_seconds(double s)
{
    if (s < 0)
        s = 0;
    // Rounded before splitting, so 59.6 gives 1:00 and not 0:60.
    const long whole = static_cast<long>(s + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

}  // namespace

double progress_now()
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::string progress_line(uint64_t done, uint64_t total, int fps, double elapsed)
{
    // For 600 of 2400 frames at 20 fps after 10 s: 30 s recorded, speed 3.0x, and 1800 frames left
    // make 90 s of recording, so 0:30 to wait. fps must not be 0.
    const double recorded = static_cast<double>(done) / fps;
    const double speed = elapsed > 0 ? recorded / elapsed : 0;
    char text[160];
    if (total > 0) {
        // Capped because the subtraction below is unsigned and would wrap if done passed total;
        // the percentage also stops at 100.
        const uint64_t shown = done < total ? done : total;
        const double left = speed > 0 ? static_cast<double>(total - shown) / fps / speed : 0;
        std::snprintf(text, sizeof text, "recording %3d%%  frame %llu of %llu  %.1fx real time  %s left",
                      static_cast<int>(100 * shown / total), static_cast<unsigned long long>(done),
                      static_cast<unsigned long long>(total), speed, minutes_seconds(left).c_str());
    } else {
        std::snprintf(text, sizeof text, "recording  frame %llu  %.1fx real time",
                      static_cast<unsigned long long>(done), speed);
    }
    return text;
}

void record_progress::start(FILE* stream, uint64_t total_frames, int frames_per_second)
{
    out = stream;
    terminal = stream && isatty(fileno(stream));
    drawn = false;
    total = total_frames;
    fps = frames_per_second;
    started = progress_now();
    // Counts as a drawing, so a recording shorter than the interval prints no line.
    last_drawn = started;
}

void record_progress::update(uint64_t frames_done)
{
    if (!terminal)
        return;
    const double now = progress_now();
    if (now - last_drawn < REDRAW_SECONDS)
        return;
    last_drawn = now;
    // Its own line, below what was printed before it; \r and erase-to-end
    // then keep it one line that rewrites itself.
    std::fprintf(out, "%s%s\033[K", drawn ? "\r" : "\n", progress_line(frames_done, total, fps, now - started).c_str());
    std::fflush(out);
    drawn = true;
}

double record_progress::stop()
{
    if (drawn) {
        std::fprintf(out, "\r\033[K");
        std::fflush(out);
    }
    // A second stop() then leaves the terminal alone.
    drawn = false;
    return progress_now() - started;
}
