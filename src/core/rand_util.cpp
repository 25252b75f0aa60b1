/*
 * Steps one process-wide random sequence with atomic operations instead of a lock.
 */
#include "core/rand_util.h"

#include <atomic>

namespace CrtRandom {
namespace {
std::atomic<uint32_t> g_seed{1};
}

void Seed(uint32_t seed) { g_seed.store(seed, std::memory_order_relaxed); }

int Rand()
{
    uint32_t old = g_seed.load(std::memory_order_relaxed);
    uint32_t next;
    // A failed exchange reloads old, so next is recomputed and no two threads consume the same
    // step. From seed 1 the state becomes 2745024 and the result is 41.
    do {
        next = old * 214013u + 2531011u;
    } while (!g_seed.compare_exchange_weak(old, next, std::memory_order_relaxed));
    return int((next >> 16) & 0x7FFF);
}

} // namespace CrtRandom
