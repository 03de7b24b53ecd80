// job_pool.h: worker threads that run submitted jobs, with a bounded queue
// so a fast producer waits instead of piling up frames. With one thread the
// jobs run in the order they were submitted.
#pragma once

#include <pthread.h>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class job_pool {
public:
    // `threads` workers (at least 1); submit() waits while `depth` jobs are
    // queued and not yet started. A thread the system refuses (under
    // `ulimit -v`, say) leaves the pool failed: see started().
    job_pool(int threads, int depth);
    ~job_pool();  // runs what is queued, then joins
    job_pool(const job_pool&) = delete;
    job_pool& operator=(const job_pool&) = delete;

    // 1 when every worker runs; 0 with *error set, and submit() answers 0.
    int started(std::string* error) const;

    // A job answers 1, or 0 on failure; after a failure no new job starts
    // and submit answers 0.
    int submit(std::function<int()> job);
    // Waits until every submitted job has run; 1 when none failed.
    int wait();
    // Every worker a machine's cores allow, at least 1.
    static int machine_threads();
    // How many items of `item_bytes` fit in `budget`: 1 to `most`.
    static int depth_for(size_t item_bytes, size_t budget, int most);

private:
    static void* run_worker(void* pool);
    void work();

    std::mutex lock;
    // Workers wait for a job; the producer waits for room or for the end. Two
    // conditions, so that a job handed over wakes one worker, not all of them.
    std::condition_variable job_ready;
    std::condition_variable room;
    std::deque<std::function<int()>> queue;
    std::vector<pthread_t> workers;
    int refused = 0;  // pthread_create's error, 0 when all started
    size_t depth;
    int running = 0;
    bool failed = false;
    bool stopping = false;
};

// Byte buffers handed to jobs and given back when the job is done, so a
// recording reuses a few buffers instead of allocating one per frame.
class buffer_stock {
public:
    // A buffer of `size` bytes, from the stock or new.
    std::vector<uint8_t>* take(size_t size);
    // A buffer holding a copy of a 32-bit frame, its rows packed.
    std::vector<uint8_t>* take_frame(const uint32_t* pixels, int pitch, int width, int height);
    void give(std::vector<uint8_t>* buffer);

private:
    std::mutex lock;
    std::vector<std::unique_ptr<std::vector<uint8_t>>> all;
    std::vector<std::vector<uint8_t>*> spare;
};
