// band_pool.cpp: one mutex, two condition variables and an atomic counter
// of bands.
#include "band_pool.h"

#include <csignal>
#include <unistd.h>

namespace {

// The browser's build has no threads: its pool is the caller.
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
constexpr bool HAVE_THREADS = false;
#else
constexpr bool HAVE_THREADS = true;
#endif

constexpr int32_t PIXELS_PER_THREAD = 1000000;
constexpr int DEFAULT_THREADS_MAX = 8;

}  // namespace

band_pool::~band_pool()
{
    stop_workers();
}

void band_pool::stop_workers()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    wake.notify_all();
    for (pthread_t t : workers)
        pthread_join(t, nullptr);
    workers.clear();
    std::lock_guard<std::mutex> hold(lock);
    stopping = false;
}

int band_pool::set_threads(int count)
{
    count = count < 1 ? 1 : count > BAND_THREADS_MAX ? BAND_THREADS_MAX : count;
    if (!HAVE_THREADS)
        count = 1;
    if (count == threads())
        return 1;
    stop_workers();
    workers.reserve(static_cast<size_t>(count - 1));
    // Signals stay the caller's: a worker starts with every one blocked.
    sigset_t all, before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    int started = 1;
    for (int i = 1; i < count && started; ++i) {
        pthread_t t;
        started = pthread_create(&t, nullptr, work, this) == 0;
        if (started)
            workers.push_back(t);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return started;
}

void* band_pool::work(void* pool)
{
    static_cast<band_pool*>(pool)->serve();
    return nullptr;
}

int band_pool::take_band(uint32_t run_generation, int count)
{
    uint64_t v = next.load();
    for (;;) {
        if (static_cast<uint32_t>(v >> 32) != run_generation || static_cast<int>(v & 0xFFFFFFFFu) >= count)
            return -1;
        if (next.compare_exchange_weak(v, v + 1))
            return static_cast<int>(v & 0xFFFFFFFFu);
    }
}

void band_pool::serve()
{
    std::unique_lock<std::mutex> hold(lock);
    uint32_t seen = generation;
    for (;;) {
        wake.wait(hold, [&] { return stopping || generation != seen; });
        if (stopping)
            return;
        seen = generation;
        const band_job run_job = job;
        void* run_context = context;
        const int count = bands;
        hold.unlock();
        int taken = 0;
        for (int band; (band = take_band(seen, count)) >= 0; ++taken)
            run_job(run_context, band);
        // The caller waits for the count under the lock: told after the
        // last band, it cannot miss it.
        if (taken && done.fetch_add(taken) + taken == count) {
            hold.lock();
            finished.notify_one();
        } else {
            hold.lock();
        }
    }
}

void band_pool::run(int count, band_job run_job, void* run_context)
{
    if (count <= 0 || !run_job)
        return;
    if (workers.empty() || count == 1) {
        for (int band = 0; band < count; ++band)
            run_job(run_context, band);
        return;
    }
    uint32_t run_generation;
    {
        std::lock_guard<std::mutex> hold(lock);
        run_generation = ++generation;
        job = run_job;
        context = run_context;
        bands = count;
        done.store(0);
        next.store(static_cast<uint64_t>(run_generation) << 32);
    }
    wake.notify_all();
    int taken = 0;
    for (int band; (band = take_band(run_generation, count)) >= 0; ++taken)
        run_job(run_context, band);
    if (done.fetch_add(taken) + taken == count)
        return;
    std::unique_lock<std::mutex> hold(lock);
    finished.wait(hold, [&] { return done.load() == count; });
}

band_pool& frame_pool()
{
    static band_pool pool;
    return pool;
}

void band_rows(int32_t first, int32_t end, int bands, int band, int32_t* top, int32_t* bottom)
{
    const int64_t rows = end > first ? static_cast<int64_t>(end) - first : 0;
    if (bands < 1 || band < 0 || band >= bands) {
        *top = *bottom = first;
        return;
    }
    const int64_t base = rows / bands, extra = rows % bands;
    const int64_t start = first + band * base + (band < extra ? band : extra);
    *top = static_cast<int32_t>(start);
    *bottom = static_cast<int32_t>(start + base + (band < extra ? 1 : 0));
}

int picture_bands(int threads, int32_t rows)
{
    if (threads <= 1 || rows <= 1)
        return 1;
    const int64_t wanted = static_cast<int64_t>(threads) * BANDS_PER_THREAD;
    return static_cast<int>(wanted < rows ? wanted : rows);
}

int frame_threads_for(int32_t width, int32_t height)
{
    if (width <= 0 || height <= 0)
        return 1;
    const int64_t pixels = static_cast<int64_t>(width) * height;
    int64_t wanted = (pixels + PIXELS_PER_THREAD - 1) / PIXELS_PER_THREAD;
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    const int64_t most = cores > 0 && cores < DEFAULT_THREADS_MAX ? cores : DEFAULT_THREADS_MAX;
    return static_cast<int>(wanted < 1 ? 1 : wanted > most ? most : wanted);
}
