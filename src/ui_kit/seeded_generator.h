#pragma once
// A tiny deterministic random source for the procedural textures: the same seed gives the same
// sequence on every run and every machine, so the grain and the orb never change from one
// launch to the next.
#include <cstdint>

namespace vesk {

class SeededGenerator {
public:
    static constexpr std::uint64_t seed = 0x5EED4B1Du;

    // The next state: state × 6364136223846793005 + 1442695040888963407, modulo 2^64.
    std::uint64_t next()
    {
        m_state = m_state * 6364136223846793005ull + 1442695040888963407ull;
        return m_state;
    }

    // A double in [0, 1) from the top 53 bits of next().
    double unit() { return double(next() >> 11) * 0x1.0p-53; }

private:
    std::uint64_t m_state = seed;
};

} // namespace vesk
