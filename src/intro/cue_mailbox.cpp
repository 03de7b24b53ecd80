// cue_mailbox.cpp: a ring of fixed capacity; each side owns one index.
#include "cue_mailbox.h"

#include <atomic>

namespace {

struct cue_slot {
    uint32_t handle;
    uint32_t data;
};

cue_slot slots[CUE_MAILBOX_CAPACITY];
// Counters run freely; their difference is the fill. Only the producer
// writes `posted`, only the consumer `taken`.
std::atomic<uint32_t> posted{0};
std::atomic<uint32_t> taken{0};

}  // namespace

int cue_mailbox_post(uint32_t handle, uint32_t data)
{
    const uint32_t at = posted.load(std::memory_order_relaxed);
    if (at - taken.load(std::memory_order_acquire) >= CUE_MAILBOX_CAPACITY)
        return 0;
    slots[at % CUE_MAILBOX_CAPACITY] = {handle, data};
    posted.store(at + 1, std::memory_order_release);
    return 1;
}

int cue_mailbox_take(uint32_t* handle, uint32_t* data)
{
    const uint32_t at = taken.load(std::memory_order_relaxed);
    if (at == posted.load(std::memory_order_acquire))
        return 0;
    const cue_slot slot = slots[at % CUE_MAILBOX_CAPACITY];
    taken.store(at + 1, std::memory_order_release);
    if (handle)
        *handle = slot.handle;
    if (data)
        *data = slot.data;
    return 1;
}

void cue_mailbox_clear()
{
    taken.store(posted.load(std::memory_order_acquire), std::memory_order_release);
}
