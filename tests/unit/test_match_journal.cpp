// Whole matches played from scripts with a fixed seed, pinned by the state's
// hash every ten seconds: any change to what a step does shows here (and the
// rules version goes up with it).
#include <gtest/gtest.h>

#include "../golden/journal_pins.h"

namespace {

using namespace journal;

TEST(MatchJournal, TheStepKeepsThePinnedHashes) {
    int n = 0;
    for (const Scenario& s : SCENARIOS) {
        SCOPED_TRACE(s.name);
        const std::vector<uint64_t> hashes = PlayJournal(s);
        ASSERT_EQ(hashes.size(), std::size(PINNED_STEP[n]));
        for (size_t i = 0; i < hashes.size(); ++i)
            EXPECT_EQ(hashes[i], PINNED_STEP[n][i]) << "at frame " << (i + 1) * JOURNAL_EVERY;
        ++n;
    }
}

}  // namespace
