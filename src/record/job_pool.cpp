// job_pool.cpp: a mutex, one condition variable and a queue.
#include "job_pool.h"

#include <cstring>
#include <thread>

job_pool::job_pool(int threads, int queue_depth) : depth(queue_depth < 1 ? 1 : queue_depth)
{
    if (threads < 1)
        threads = 1;
    workers.reserve(static_cast<size_t>(threads));
    for (int i = 0; i < threads; ++i) {
        pthread_t t;
        const int r = pthread_create(&t, nullptr, run_worker, this);
        if (r != 0) {
            std::lock_guard<std::mutex> hold(lock);
            refused = r;
            failed = true;
            break;
        }
        workers.push_back(t);
    }
}

void* job_pool::run_worker(void* pool)
{
    static_cast<job_pool*>(pool)->work();
    return nullptr;
}

int job_pool::started(std::string* error) const
{
    if (refused == 0)
        return 1;
    *error = std::string("cannot start a thread: ") + std::strerror(refused);
    return 0;
}

job_pool::~job_pool()
{
    {
        std::lock_guard<std::mutex> hold(lock);
        stopping = true;
    }
    job_ready.notify_all();
    for (pthread_t t : workers)
        pthread_join(t, nullptr);
}

int job_pool::machine_threads()
{
    const unsigned n = std::thread::hardware_concurrency();
    return n < 1 ? 1 : static_cast<int>(n);
}

int job_pool::depth_for(size_t item_bytes, size_t budget, int most)
{
    const size_t fit = item_bytes > 0 ? budget / item_bytes : budget;
    if (fit < 1)
        return 1;
    return fit < static_cast<size_t>(most) ? static_cast<int>(fit) : most;
}

int job_pool::submit(std::function<int()> job)
{
    std::unique_lock<std::mutex> hold(lock);
    room.wait(hold, [this] { return failed || queue.size() < depth; });
    if (failed)
        return 0;
    queue.push_back(std::move(job));
    hold.unlock();
    job_ready.notify_one();
    return 1;
}

int job_pool::wait()
{
    std::unique_lock<std::mutex> hold(lock);
    room.wait(hold, [this] { return running == 0 && (queue.empty() || failed); });
    return failed ? 0 : 1;
}

void job_pool::work()
{
    std::unique_lock<std::mutex> hold(lock);
    for (;;) {
        job_ready.wait(hold, [this] { return stopping || (!queue.empty() && !failed); });
        if (queue.empty() || failed)
            return;  // stopping
        std::function<int()> job = std::move(queue.front());
        queue.pop_front();
        ++running;
        hold.unlock();
        room.notify_all();  // a place in the queue is free
        const int ok = job();
        hold.lock();
        --running;
        if (!ok)
            failed = true;
        // wait() may be waiting for the last job, submit() for a failure.
        if (failed || (running == 0 && queue.empty()))
            room.notify_all();
    }
}

std::vector<uint8_t>* buffer_stock::take(size_t size)
{
    std::lock_guard<std::mutex> hold(lock);
    std::vector<uint8_t>* b;
    if (spare.empty()) {
        all.emplace_back(new std::vector<uint8_t>);
        b = all.back().get();
    } else {
        b = spare.back();
        spare.pop_back();
    }
    b->resize(size);
    return b;
}

std::vector<uint8_t>* buffer_stock::take_frame(const uint32_t* pixels, int pitch, int width, int height)
{
    const size_t row = static_cast<size_t>(width) * 4;
    std::vector<uint8_t>* copy = take(row * height);
    for (int y = 0; y < height; ++y)
        std::memcpy(copy->data() + y * row, reinterpret_cast<const uint8_t*>(pixels) + static_cast<long>(y) * pitch,
                    row);
    return copy;
}

void buffer_stock::give(std::vector<uint8_t>* buffer)
{
    std::lock_guard<std::mutex> hold(lock);
    spare.push_back(buffer);
}
