// classic_rand.cpp: r[0] is the seed (1 for 0), r[i] = 16807 r[i-1] mod
// (2^31 - 1) up to r[30]; r[31..33] repeat r[0..2]; from then on r[i] =
// r[i-31] + r[i-3] modulo 2^32, and the k-th number drawn is r[344 + k] >> 1.
#include "classic_rand.h"

#include <cstdint>

namespace {

constexpr int WORDS = 31;
constexpr int TAP = 3;
constexpr int DISCARDED = 310;

uint32_t state[WORDS];
int front = TAP;  // r[i-3] and r[i-31] as they move round the ring
int rear = 0;

uint32_t step()
{
    state[front] += state[rear];
    const uint32_t result = state[front] >> 1;
    front = (front + 1) % WORDS;
    rear = (rear + 1) % WORDS;
    return result;
}

void seed_state(unsigned seed)
{
    int32_t word = seed == 0 ? 1 : static_cast<int32_t>(seed);
    state[0] = static_cast<uint32_t>(word);
    for (int i = 1; i < WORDS; ++i) {
        const int32_t hi = word / 127773;
        const int32_t lo = word % 127773;
        word = 16807 * lo - 2836 * hi;
        if (word < 0)
            word += 2147483647;
        state[i] = static_cast<uint32_t>(word);
    }
    front = TAP;
    rear = 0;
    for (int i = 0; i < DISCARDED; ++i)
        step();
}

bool seeded = false;

}  // namespace

extern "C" {

void CLASSIC_RAND(srand)(unsigned seed)
{
    seed_state(seed);
    seeded = true;
}

int CLASSIC_RAND(rand)()
{
    // Without srand the generator runs as if seeded with 1.
    if (!seeded)
        CLASSIC_RAND(srand)(1);
    return static_cast<int>(step());
}

}  // extern "C"
