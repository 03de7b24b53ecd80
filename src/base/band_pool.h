// band_pool.h: a few worker threads that share out the bands of a frame.
//
// run(bands, job) calls job once for every band 0 .. bands - 1 and returns
// when all of them are done; the calling thread draws bands too, so a pool
// of one thread is the caller alone and starts no thread. Which thread
// draws which band is not fixed: a job whose bands write disjoint pixels
// gives the same picture for every thread count. Idle workers block.
//
// Not for concurrent use: one thread sets the count and runs the jobs.
#pragma once

#include <pthread.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

constexpr int BAND_THREADS_MAX = 64;
// How many bands a frame's picture of `rows` rows is cut into for `threads`
// threads: 1 for one thread, else BANDS_PER_THREAD a thread, never more
// than the rows. The picture's cost is uneven down the frame (the planet in
// the middle), and threads that take bands as they finish them even it out.
// Four were enough for that, and each band walks the whole table and sets
// up the triangles it cuts: with eight, composed frames at 1280x800 and
// 1920x1080 on their two threads took 8-9 % longer.
constexpr int BANDS_PER_THREAD = 4;
int picture_bands(int threads, int32_t rows);

class band_pool {
public:
    using band_job = void (*)(void* context, int band);

    band_pool() = default;  // one thread: the caller's
    ~band_pool();           // joins the workers
    band_pool(const band_pool&) = delete;
    band_pool& operator=(const band_pool&) = delete;

    // Threads that draw, the caller included: 1 .. BAND_THREADS_MAX (others
    // are clamped). 1 when they all run; 0 when the system refused a worker,
    // and the pool keeps those it could start. A build without threads
    // (the browser's) always has 1.
    int set_threads(int threads);
    int threads() const { return 1 + static_cast<int>(workers.size()); }

    void run(int bands, band_job job, void* context);
    // The same for a callable f(int band).
    template <class F>
    void run(int bands, F& f)
    {
        run(bands, [](void* c, int band) { (*static_cast<F*>(c))(band); }, &f);
    }

private:
    static void* work(void* pool);
    void serve();
    void stop_workers();
    int take_band(uint32_t generation, int count);

    std::mutex lock;
    std::condition_variable wake;      // workers: a new run, or the end
    std::condition_variable finished;  // the caller: the last band is done
    std::vector<pthread_t> workers;
    // The run the workers are to join, under lock.
    uint32_t generation = 0;
    band_job job = nullptr;
    void* context = nullptr;
    int bands = 0;
    bool stopping = false;
    // generation << 32 | the next band to take: a worker that wakes after
    // its run is over takes nothing from the next one.
    std::atomic<uint64_t> next{0};
    std::atomic<int> done{0};  // bands of this run finished
};

// The pool a frame is drawn with: the scene's bands (scene_render), the
// blend and the flash. One thread until set.
band_pool& frame_pool();

// Rows first .. end - 1 split into `bands` bands of equal height (the first
// ones a row taller when it does not divide): band `band`'s rows in *top ..
// *bottom - 1.
void band_rows(int32_t first, int32_t end, int bands, int band, int32_t* top, int32_t* bottom);

// The threads a frame of width x height pixels is drawn with unless told:
// one for every million pixels started, at most the machine's cores and 8
// (past that, the rows get too few to pay for the waking). 1 at 320x200.
int frame_threads_for(int32_t width, int32_t height);
