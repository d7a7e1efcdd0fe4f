// The state's hash every ten seconds of each journalled match, in SCENARIOS
// order: the match every build of the game must play, whatever its compiler
// and target.
#pragma once

#include <cstdint>

#include "journal_script.h"

namespace journal {

inline const uint64_t PINNED_STEP[][JOURNAL_FRAMES / JOURNAL_EVERY] = {
    {0xc779786f38e59503ull, 0x13ec65f100497ec9ull, 0xbfc260cf80269041ull,
     0xca99e18950cf7779ull, 0x3ce66cc06e414ae4ull, 0x6e13bc69ea0c1b97ull},
    {0xdbd173fb8458fa47ull, 0xdd4edf54d3c7286cull, 0x178b83a36b091e10ull,
     0x1ce4fcefadbc4c04ull, 0xe3225f01640a9200ull, 0xf1631988bc4af97aull},
    {0x3e9085800d740f9eull, 0xb2d3d1f82fd4d883ull, 0x599b8b9b253f48e9ull,
     0x037377510f60c2d6ull, 0xfa2d08c15f610480ull, 0x3b321c409c2c1a66ull},
    {0xe54a13c5b3906827ull, 0x661d0c67ce068695ull, 0x25473d4f68737d26ull,
     0xe9bbf9abf49a779bull, 0x19088b65c2625c3bull, 0x96b62055d2fff480ull},
};

}  // namespace journal
