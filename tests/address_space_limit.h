// address_space_limit.h: runs code with little address space left, as under
// `ulimit -v`: enough for small allocations, too little for a thread's stack.
#pragma once

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>

// The sanitizers reserve and map memory of their own as they go.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define SILENT_UNDER_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define SILENT_UNDER_SANITIZER 1
#endif
#endif

inline unsigned long address_space_used()
{
    unsigned long pages = 0;
    FILE* f = std::fopen("/proc/self/statm", "r");
    if (f) {
        if (std::fscanf(f, "%lu", &pages) != 1)
            pages = 0;
        std::fclose(f);
    }
    return pages * static_cast<unsigned long>(sysconf(_SC_PAGESIZE));
}

// Sets the soft limit `headroom` bytes above what is mapped now; the old
// limit comes back when the object goes.
class address_space_limit {
public:
    explicit address_space_limit(unsigned long headroom)
    {
        ok_ = getrlimit(RLIMIT_AS, &saved_) == 0;
        rlimit tight = saved_;
        tight.rlim_cur = address_space_used() + headroom;
        ok_ = ok_ && address_space_used() > 0 && setrlimit(RLIMIT_AS, &tight) == 0;
    }
    ~address_space_limit()
    {
        if (ok_)
            setrlimit(RLIMIT_AS, &saved_);
    }
    address_space_limit(const address_space_limit&) = delete;
    address_space_limit& operator=(const address_space_limit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit saved_{};
    bool ok_ = false;
};
