// The peer note: what this side writes, and what the reader takes or refuses
// of a text from a peer that may be anything.
#include <gtest/gtest.h>

#include <string>

#include "network/peer_note.h"

namespace {

// Checks the peer note in both directions: formatting to text, rounding a float health to a whole
// number, and parsing text back. A table of texts, each with its expected outcome, drives the
// reader test, and a small wrapper hands each one to the parser as bytes and a length. The tests
// share no state, since each builds its own notes.
struct NoteCase {
    const char* text;
    bool note;  // read as a note
    // Compared only when the text should be read as a note; in refused rows this and the flags are
    // filler.
    int32_t health;
    bool over, paused;
};

// Passes the string's own size rather than relying on a terminator, so a NUL in the middle reaches
// the parser as part of the text.
bool Parse(const std::string& text, PeerNote* note) {
    return ParsePeerNote(reinterpret_cast<const uint8_t*>(text.data()), static_cast<int>(text.size()), note);
}

}  // namespace

TEST(PeerNote, WritesTheVersionedTextAndReadsItBack) {
    PeerNote note;
    note.health = 80;
    char text[PEER_NOTE_MAX_TEXT];
    const int n = FormatPeerNote(note, text, sizeof text);
    EXPECT_EQ(std::string(text, static_cast<size_t>(n)), "QS1 health=80 over=0 paused=0");
    // Five beyond the lower limit: the round trip must give back the limit itself, not a refused
    // note.
    note.health = -PEER_NOTE_HEALTH_LIMIT - 5;
    note.over = note.paused = true;
    const int m = FormatPeerNote(note, text, sizeof text);
    PeerNote back;
    ASSERT_TRUE(ParsePeerNote(reinterpret_cast<const uint8_t*>(text), m, &back));
    EXPECT_EQ(back.health, -PEER_NOTE_HEALTH_LIMIT);
    EXPECT_TRUE(back.over);
    EXPECT_TRUE(back.paused);
    EXPECT_EQ(FormatPeerNote(note, text, 10), 0);  // too small: nothing half-written counts
}

// Rounding goes toward positive infinity: 0.25 becomes 1, so a health above zero never shows as 0,
// while -0.5 becomes 0 and stays not above zero. Huge values stop at the limit.
TEST(PeerNote, HealthIsRoundedUpSoItsSignHolds) {
    EXPECT_EQ(NoteHealth(100.0f), 100);
    EXPECT_EQ(NoteHealth(0.25f), 1);
    EXPECT_EQ(NoteHealth(0.0f), 0);
    EXPECT_EQ(NoteHealth(-0.5f), 0);
    EXPECT_EQ(NoteHealth(-10.0f), -10);
    EXPECT_EQ(NoteHealth(1e9f), PEER_NOTE_HEALTH_LIMIT);
}

TEST(PeerNote, ReaderTakesOnlyWellFormedNotes) {
    // Accepted rows show that fields may come in a different order and that a later version may
    // add an unknown one.
    const NoteCase cases[] = {
        {"QS1 health=80 over=0 paused=0", true, 80, false, false},
        {"QS1 paused=1 over=1 health=-20", true, -20, true, true},
        {"QS2 health=5 over=0 paused=0 speed=fast", true, 5, false, false},  // a later version
        {"QS1 health=80 over=0", false, 0, false, false},                   // a field missing
        {"QS1 health=80 over=0 paused=0 health=1", false, 0, false, false}, // twice
        {"QS0 health=80 over=0 paused=0", false, 0, false, false},
        {"QS health=80 over=0 paused=0", false, 0, false, false},
        {"qs1 health=80 over=0 paused=0", false, 0, false, false},
        {"QS1  health=80 over=0 paused=0", false, 0, false, false},
        {"QS1 health=80 over=0 paused=0 ", false, 0, false, false},
        {"QS1 health=8x0 over=0 paused=0", false, 0, false, false},
        {"QS1 health=- over=0 paused=0", false, 0, false, false},
        {"QS1 health=1000000 over=0 paused=0", false, 0, false, false},
        {"QS1 health=80 over=2 paused=0", false, 0, false, false},
        {"QS1 health=80 over= paused=0", false, 0, false, false},
        {"QS1 health=80 over=0 paused=0\n", false, 0, false, false},
        {"QS99999 health=80 over=0 paused=0", false, 0, false, false},
        {"hello", false, 0, false, false},
        {"", false, 0, false, false},
    };
    for (const NoteCase& c : cases) {
        // Printed in quoted, escaped form, so a trailing space or newline shows in a failure
        // message.
        SCOPED_TRACE(testing::PrintToString(c.text));
        PeerNote note;
        // A marker no row expects, so any write to health by a refused parse is noticed.
        note.health = 12345;
        EXPECT_EQ(Parse(c.text, &note), c.note);
        if (c.note) {
            EXPECT_EQ(note.health, c.health);
            EXPECT_EQ(note.over, c.over);
            EXPECT_EQ(note.paused, c.paused);
        } else {
            EXPECT_EQ(note.health, 12345) << "a refused text leaves the note alone";
        }
    }
    // A note with a NUL inside, or longer than any note, is refused.
    EXPECT_FALSE(Parse(std::string("QS1 health=8\0 over=0 paused=0", 29), nullptr));
    PeerNote note;
    // The last field has the same key=value shape as the accepted speed=fast, but brings the text
    // to 232 characters.
    EXPECT_FALSE(Parse("QS1 health=80 over=0 paused=0 " + std::string(200, 'a') + "=1", &note));
}
