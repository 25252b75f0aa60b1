#pragma once
// Random numbers with the Windows C run time's sequence, so that jittered drawings look
// the same on every machine: seed = seed * 214013 + 2531011, result (seed >> 16) & 0x7FFF.
#include <cstdint>

namespace CrtRandom {

inline constexpr int kRandMax = 0x7FFF;

// The process-wide sequence (initial seed 1), safe to call from any thread.
void Seed(uint32_t seed);
int Rand();

// A sequence of its own, for walks that must not disturb the process-wide one.
class Generator {
public:
    explicit Generator(uint32_t seed = 1) : m_seed(seed) {}
    int Next()
    {
        m_seed = m_seed * 214013u + 2531011u;
        return int((m_seed >> 16) & 0x7FFF);
    }

private:
    uint32_t m_seed;
};

} // namespace CrtRandom
