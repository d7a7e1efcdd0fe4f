// Plays the journalled matches and checks every pinned hash: the same match
// from every compiler, target and sanitizer the game is built with. Exit 0
// when all agree, 1 (with the first disagreement on stderr) otherwise.
//
//   quelm-golden-replay
#include <cinttypes>
#include <cstdio>

#include "journal_pins.h"

int main() {
    using namespace journal;
    int n = 0, agreed = 0;
    for (const Scenario& s : SCENARIOS) {
        const std::vector<uint64_t> hashes = PlayJournal(s);
        const size_t pinned = std::size(PINNED_STEP[n]);
        if (hashes.size() != pinned) {
            std::fprintf(stderr, "%s: %zu hashes, %zu pinned\n", s.name, hashes.size(), pinned);
            return 1;
        }
        for (size_t i = 0; i < pinned; ++i) {
            if (hashes[i] != PINNED_STEP[n][i]) {
                std::fprintf(stderr, "%s: at frame %zu the state hashes to %016" PRIx64 ", pinned %016" PRIx64 "\n",
                             s.name, (i + 1) * JOURNAL_EVERY, hashes[i], PINNED_STEP[n][i]);
                return 1;
            }
            ++agreed;
        }
        ++n;
    }
    std::printf("golden replay: %d matches, %d hashes agree\n", n, agreed);
    return 0;
}
