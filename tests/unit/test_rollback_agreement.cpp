// The agreement texts of the hellos: what is written reads back the same,
// anything else a peer might send is no agreement (so both sides fall back
// to the plain exchange), and the two decisions refuse every mismatch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "network/rollback_agreement.h"

namespace {

// The pointer looks into s, so it holds only while s does; a temporary string lasts until the
// parser it is passed to has returned.
const uint8_t* Bytes(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

bool Offer(const std::string& s, RbOffer* out = nullptr) { return ParseRbOffer(Bytes(s), s.size(), out); }
bool Accept(const std::string& s, RbAccept* out = nullptr) {
    return ParseRbAccept(Bytes(s), s.size(), out);
}

// The refused texts below are measured against this one. The order of the fields is fixed, and
// char and nonce have 16 digits each.
const std::string kOffer =
    "QSR1 offer rules=1 hz=60 delay=2 window=8 udp=1 char=00000000deadbeef nonce=0123456789abcdef";
const std::string kAccept =
    "QSR1 accept rules=1 delay=3 window=8 seed=ffffffffffffffff gravity=3f800000 air=00000000 "
    "udp=65535 token=0000000000000001 char=fedcba9876543210";

TEST(RollbackAgreementText, WhatIsWrittenReadsBackExactly) {
    RbOffer offer;
    offer.rules = std::numeric_limits<uint32_t>::max();
    offer.delay = AGREEMENT_MAX_DELAY;
    offer.udp = true;
    offer.charHash = 0;  // zero is written with all its digits
    offer.nonce = std::numeric_limits<uint64_t>::max();
    char text[AGREEMENT_TEXT_LIMIT + 1];
    const size_t n = FormatRbOffer(offer, text, sizeof text);
    ASSERT_GT(n, 0u);
    RbOffer back;
    // Parsing exactly n bytes also shows that the returned length leaves out the closing NUL,
    // which the parser would refuse as part of the text.
    ASSERT_TRUE(ParseRbOffer(reinterpret_cast<uint8_t*>(text), n, &back)) << text;
    EXPECT_EQ(back.rules, offer.rules);
    EXPECT_EQ(back.delay, offer.delay);
    EXPECT_EQ(back.udp, offer.udp);
    EXPECT_EQ(back.charHash, offer.charHash);
    EXPECT_EQ(back.nonce, offer.nonce);

    RbAccept accept;
    accept.rules = 1;
    accept.delay = 0;
    accept.seed = 0x8000000000000000ull;
    float gravity = -2.45f;
    // The float goes over as its four raw bytes, so both sides start from the same bits; a decimal
    // figure could round.
    std::memcpy(&accept.gravityBits, &gravity, 4);
    accept.airBits = 0x80000000u;  // -0: the exact bits travel, not a rounded figure
    accept.udpPort = 65535;
    accept.token = 1;
    accept.charHash = 0xfedcba9876543210ull;
    const size_t m = FormatRbAccept(accept, text, sizeof text);
    ASSERT_GT(m, 0u);
    RbAccept again;
    ASSERT_TRUE(ParseRbAccept(reinterpret_cast<uint8_t*>(text), m, &again)) << text;
    EXPECT_EQ(std::memcmp(&again, &accept, sizeof accept), 0) << text;

    ASSERT_GT(FormatRbGo(text, sizeof text), 0u);
    EXPECT_TRUE(ParseRbGo(reinterpret_cast<uint8_t*>(text), std::strlen(text)));
    ASSERT_GT(FormatRbNo("pack", text, sizeof text), 0u);
    char reason[AGREEMENT_REASON_LIMIT + 1];
    ASSERT_TRUE(ParseRbNo(reinterpret_cast<uint8_t*>(text), std::strlen(text), reason));
    EXPECT_STREQ(reason, "pack");

    // A buffer too small for the text gets none, not a cut one.
    EXPECT_EQ(FormatRbOffer(offer, text, 20), 0u);
    // The buffer still held the refusal text from above, so the writer has to clear it as well as
    // return 0.
    EXPECT_STREQ(text, "");
}

TEST(RollbackAgreementText, AnOfferDifferingInAnyWayIsNoOffer) {
    ASSERT_TRUE(Offer(kOffer));
    // The entries differ from the good offer in spacing, order, spelling or range, so one set of
    // terms has one text. 4294967296 is one past 32 bits and must not wrap to 0, and the long row
    // of nines is past 64 bits as well. delay=9 is one past the limit of 8, char needs 16
    // lower-case digits, so 8 and 17 are refused, and auto has to be the whole word.
    const char* const refused[] = {
        "",
        "QSR1 offer",
        "QSR1  offer rules=1 hz=60 delay=2 window=8 udp=1 char=00000000deadbeef nonce=0123456789abcdef",
        "QSR1 offer rules=1 hz=60 delay=2 window=8 udp=1 char=00000000deadbeef nonce=0123456789abcdef ",
        "QSR1 offer rules=1 hz=60 delay=2 window=8 udp=1 char=00000000deadbeef",
        "QSR1 offer hz=60 rules=1 delay=2 window=8 udp=1 char=00000000deadbeef nonce=0123456789abcdef",
        "QSR1 offer rules=01 hz=60 delay=2 window=8 udp=1 char=00000000deadbeef nonce=0123456789abcdef",
        "QSR1 offer rules=-1 hz=60 delay=2 window=8 udp=1 char=00000000deadbeef nonce=0123456789abcdef",
        "QSR1 offer rules=4294967296 hz=60 delay=2 window=8 udp=1 char=00000000deadbeef nonce=0123456789abcdef",
        "QSR1 offer rules=99999999999999999999999 hz=60 delay=2 window=8 udp=1 char=00000000deadbeef nonce=0123456789abcdef",
        "QSR1 offer rules=1 hz=30 delay=2 window=8 udp=1 char=00000000deadbeef nonce=0123456789abcdef",
        "QSR1 offer rules=1 hz=60 delay=9 window=8 udp=1 char=00000000deadbeef nonce=0123456789abcdef",
        "QSR1 offer rules=1 hz=60 delay=2 window=16 udp=1 char=00000000deadbeef nonce=0123456789abcdef",
        "QSR1 offer rules=1 hz=60 delay=2 window=8 udp=2 char=00000000deadbeef nonce=0123456789abcdef",
        "QSR1 offer rules=1 hz=60 delay=2 window=8 udp=1 char=00000000DEADBEEF nonce=0123456789abcdef",
        "QSR1 offer rules=1 hz=60 delay=2 window=8 udp=1 char=deadbeef nonce=0123456789abcdef",
        "QSR1 offer rules=1 hz=60 delay=2 window=8 udp=1 char=000000000deadbeef nonce=0123456789abcdef",
        "QSR1 offer rules=1 hz=60 delay=2 window=8 udp=1 char=00000000deadbeeg nonce=0123456789abcdef",
        "QSR1 offer rules=1 hz=60 delay=2 window=8 udp=1 char=00000000deadbeef nonce=0123456789abcdef x=1",
        "QSR1 accept rules=1 hz=60 delay=2 window=8 udp=1 char=00000000deadbeef nonce=0123456789abcdef",
        "qsr1 offer rules=1 hz=60 delay=2 window=8 udp=1 char=00000000deadbeef nonce=0123456789abcdef",
        "QSR1 offer rules=1 hz=60 delay=Auto window=8 udp=1 char=00000000deadbeef nonce=0123456789abcdef",
        "QSR1 offer rules=1 hz=60 delay=autox window=8 udp=1 char=00000000deadbeef nonce=0123456789abcdef",
        "QSR1 offer rules=1 hz=60 delay=auto2 window=8 udp=1 char=00000000deadbeef nonce=0123456789abcdef",
        "QSR1 offer rules=1 hz=60 delay= window=8 udp=1 char=00000000deadbeef nonce=0123456789abcdef",
    };
    for (const char* text : refused) EXPECT_FALSE(Offer(text)) << text;

    // Every cut of a good offer, and a NUL anywhere in it.
    for (size_t n = 0; n < kOffer.size(); ++n) EXPECT_FALSE(Offer(kOffer.substr(0, n))) << n;
    // A parser that treated the text as a C string would stop at the NUL; here the given length
    // rules.
    for (size_t at = 0; at < kOffer.size(); ++at) {
        std::string spoilt = kOffer;
        spoilt[at] = '\0';
        EXPECT_FALSE(Offer(spoilt)) << at;
    }
    // A text past the limit is never read, whatever it begins with.
    EXPECT_FALSE(Offer(kOffer + std::string(AGREEMENT_TEXT_LIMIT, ' ')));
    EXPECT_FALSE(ParseRbOffer(nullptr, 10, nullptr));
}

TEST(RollbackAgreementText, AnAcceptIsReadWholeAndOnlyWithFiniteSettings) {
    RbAccept a;
    ASSERT_TRUE(Accept(kAccept, &a));
    EXPECT_EQ(a.delay, 3u);
    EXPECT_EQ(a.udpPort, 65535);
    EXPECT_EQ(a.seed, 0xffffffffffffffffull);
    // Even the cut that loses one character fails, because the last field must have all 16 digits.
    // A last field of free width would let a cut text pass with a smaller number.
    for (size_t n = 0; n < kAccept.size(); ++n) EXPECT_FALSE(Accept(kAccept.substr(0, n))) << n;
    // Both floats are checked: an exponent of all ones means infinity or NaN, and ff800000 is
    // minus infinity. 65536 is one past a 16-bit port, and delay=10 shows that the range is
    // checked on the number, not on its first digit.
    const std::string replaced[][2] = {
        {"gravity=3f800000", "gravity=7f800000"},  // infinity
        {"gravity=3f800000", "gravity=7fc00000"},  // NaN
        {"air=00000000", "air=ff800000"},
        {"udp=65535", "udp=65536"},
        {"window=8", "window=9"},
        {"delay=3", "delay=10"},
    };
    for (const auto& r : replaced) {
        std::string text = kAccept;
        // The searched piece has to be in kAccept: if find came back with npos, replace would
        // throw.
        text.replace(text.find(r[0]), r[0].size(), r[1]);
        EXPECT_FALSE(Accept(text)) << text;
    }
}

TEST(RollbackAgreementText, GoAndNoAreExact) {
    struct Case {
        const char* text;
        bool go;
        bool no;
    };
    // The go text has to match to the last byte. A reason is made of lower-case letters and
    // hyphens, at least 1 and at most 32: rules-and-more passes, while a capital, a space, nothing
    // at all or 33 letters do not.
    const Case cases[] = {
        {"QSR1 go", true, false},
        {"QSR1 go ", false, false},
        {"QSR1 gone", false, false},
        {"QSR1 no reason=pack", false, true},
        {"QSR1 no reason=rules-and-more", false, true},
        {"QSR1 no reason=", false, false},
        {"QSR1 no reason=Pack", false, false},
        {"QSR1 no reason=a b", false, false},
        {"QSR1 no reason=abcdefghijklmnopqrstuvwxyzabcdefg", false, false},  // 33 letters
        {"QSR1 no", false, false},
    };
    for (const Case& c : cases) {
        const std::string s = c.text;
        EXPECT_EQ(ParseRbGo(Bytes(s), s.size()), c.go) << s;
        char reason[AGREEMENT_REASON_LIMIT + 1];
        EXPECT_EQ(ParseRbNo(Bytes(s), s.size(), reason), c.no) << s;
    }
    // Room for the longest bad reason: 15 characters of prefix, 33 letters and the NUL are 49. The
    // refusals below are thus about the reason, not the space.
    char text[64];
    for (const char* bad : {"", "Pack", "a b", "pack\n", "abcdefghijklmnopqrstuvwxyzabcdefg"})
        EXPECT_EQ(FormatRbNo(bad, text, sizeof text), 0u) << bad;
    // Both texts are 13 bytes long, so the mark at the front decides. The rest need not parse as
    // one of the known kinds.
    EXPECT_TRUE(IsAgreementText(Bytes("QSR1 anything"), 13));
    EXPECT_FALSE(IsAgreementText(Bytes("QS1 health=90"), 13));
}

RbLocalTerms Terms(uint32_t delay, bool udp, uint16_t port) {
    RbLocalTerms t;
    t.playable = true;
    t.rules = 1;
    t.delay = delay;
    t.udp = udp;
    t.udpPort = port;
    // DecideAccept puts this hash into the accept, so a client check of that accept has to be
    // given 0x5555 as its pack.
    t.ownCharHash = 0x5555;
    return t;
}

TEST(RollbackAgreementDecision, TheServerAcceptsOnlyWhatBothSidesCanPlayTheSame) {
    // charHash stands for the client's pack, and packHere below for the pack of that name on the
    // server. They must be equal, or the two sides would simulate different fighters: 0x1235
    // against 0x1234 is refused.
    RbOffer offer;
    offer.rules = 1;
    offer.delay = 2;
    offer.udp = true;
    offer.charHash = 0x1234;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        RbLocalTerms local;
        uint32_t offerRules;
        uint64_t packHere;
        float gravity;
        const char* reason;  // null: accepted
    };
    RbLocalTerms off = Terms(2, true, 0);
    off.playable = false;
    const Case cases[] = {
        {"all agree", Terms(2, true, 0), 1, 0x1234, 2.45f, nullptr},
        {"not played here", off, 1, 0x1234, 2.45f, "off"},
        {"other rules", Terms(2, true, 0), 2, 0x1234, 2.45f, "rules"},
        {"another pack of the same name", Terms(2, true, 0), 1, 0x1235, 2.45f, "pack"},
        {"a gravity that is no number", Terms(2, true, 0), 1, 0x1234, nan, "settings"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RbOffer o = offer;
        o.rules = c.offerRules;
        RbAccept accept;
        // A value none of the cases expects, so a refusal that left the reason untouched would
        // show.
        const char* reason = "unset";
        const bool ok = DecideAccept(o, c.local, c.packHere, 7, 9, c.gravity, 0.1f, &accept, &reason);
        EXPECT_EQ(ok, c.reason == nullptr);
        if (c.reason) {
            EXPECT_STREQ(reason, c.reason);
        }
    }

    // The delay is the larger of both; the side channel only when both want it.
    RbAccept accept;
    const char* reason = nullptr;
    ASSERT_TRUE(DecideAccept(offer, Terms(5, true, 4041), 0x1234, 7, 9, 2.45f, 0.1f, &accept, &reason));
    EXPECT_EQ(accept.delay, 5u);
    EXPECT_EQ(accept.udpPort, 4041);
    EXPECT_EQ(accept.seed, 7u);
    EXPECT_EQ(accept.token, 9u);
    EXPECT_EQ(accept.charHash, 0x5555u);
    float gravity;
    std::memcpy(&gravity, &accept.gravityBits, 4);
    EXPECT_EQ(gravity, 2.45f);
    RbOffer noUdp = offer;
    noUdp.udp = false;
    // The offer's 2 beats the local 0. The server has port 4041 ready, but the accept names 0,
    // which stands for no side channel.
    ASSERT_TRUE(DecideAccept(noUdp, Terms(0, true, 4041), 0x1234, 7, 9, 2.45f, 0.1f, &accept, &reason));
    EXPECT_EQ(accept.delay, 2u);
    EXPECT_EQ(accept.udpPort, 0);
}

TEST(RollbackAgreementDecision, TheClientGoesOnlyOnAnAnswerToItsOwnOffer) {
    RbOffer sent;
    sent.rules = 1;
    sent.delay = 2;
    sent.udp = false;
    RbAccept base;
    base.rules = 1;
    base.delay = 2;
    base.charHash = 0x77;
    struct Case {
        const char* what;
        void (*change)(RbAccept&);
        uint64_t packHere;
        const char* reason;
    };
    // The server takes the larger delay of the two, so 6 for an offer of 2 is a fair answer and 1
    // cannot be. Nor can a port come back for an offer without udp. packHere is the client's copy
    // of the server's pack: 0x78 against 0x77 is refused.
    const Case cases[] = {
        {"a true answer", [](RbAccept&) {}, 0x77, nullptr},
        {"a larger delay", [](RbAccept& a) { a.delay = 6; }, 0x77, nullptr},
        {"a smaller delay than offered", [](RbAccept& a) { a.delay = 1; }, 0x77, "delay"},
        {"other rules", [](RbAccept& a) { a.rules = 2; }, 0x77, "rules"},
        {"the server's pack differs here", [](RbAccept&) {}, 0x78, "pack"},
        {"a side channel never offered", [](RbAccept& a) { a.udpPort = 4000; }, 0x77, "udp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RbAccept a = base;
        c.change(a);
        const char* reason = "unset";
        EXPECT_EQ(DecideGo(sent, a, Terms(2, false, 0), c.packHere, &reason), c.reason == nullptr);
        if (c.reason) {
            EXPECT_STREQ(reason, c.reason);
        }
    }
    // The same answer passed above; local terms that aren't playable are enough to stop it.
    RbLocalTerms off = Terms(2, false, 0);
    off.playable = false;
    const char* reason = nullptr;
    EXPECT_FALSE(DecideGo(sent, base, off, 0x77, &reason));
    EXPECT_STREQ(reason, "off");
}

}  // namespace

TEST(RollbackAgreementDelay, AutoTakesTheRoundTripMeasuredBeforeStartAndTheLargerWishStands) {
    // The offer says auto in so many letters, and reads back so.
    RbOffer sent;
    sent.rules = 1;
    sent.autoDelay = true;
    char text[AGREEMENT_TEXT_LIMIT + 1];
    ASSERT_GT(FormatRbOffer(sent, text, sizeof text), 0u);
    EXPECT_NE(std::string(text).find(" delay=auto "), std::string::npos) << text;
    RbOffer read;
    ASSERT_TRUE(ParseRbOffer(Bytes(text), std::strlen(text), &read));
    EXPECT_TRUE(read.autoDelay);

    // Round trips are in nanoseconds, so 200'000 below is 0.2 ms.
    constexpr int64_t MS = 1'000'000;
    struct Case {
        const char* what;
        bool offerAuto;
        uint32_t offerDelay;
        bool localAuto;
        uint32_t localDelay;
        bool measured;
        int64_t roundTrip;
        uint32_t acceptDelay;  // the floor the accept names
        uint32_t startDelay;   // what START carries
    };
    // With an auto side, half the round trip is rounded up to frames of 1/60 s, kept within 1 to
    // 8, and raised to the accept's delay. 100 ms gives 50 ms one way, exactly 3 frames; 2 ns more
    // gives 4. A second gives 30 frames, cut to 8. 40 ms gives 2, but the other side's fixed 5
    // stands. With no measurement it is 8, and with no auto side the trip is ignored.
    const Case cases[] = {
        {"neither auto: the larger, whatever the trip", false, 2, false, 3, true, 400 * MS, 3, 3},
        {"client auto, a trip on one machine", true, 0, false, 0, true, 200'000, 1, 1},
        {"client auto, 100 ms: 50 ms is 3 frames", true, 0, false, 0, true, 100 * MS, 1, 3},
        {"client auto, just past 3 frames one way", true, 0, false, 0, true, 100 * MS + 2, 1, 4},
        {"server auto, 200 ms: 6 frames", false, 0, true, 0, true, 200 * MS, 1, 6},
        {"auto, a second's trip clamps to 8", true, 0, true, 0, true, 1000 * MS, 1, 8},
        {"auto, no answer to the probe: the most", true, 0, false, 0, false, 0, 1, 8},
        {"auto below the other side's fixed wish", true, 0, false, 5, true, 40 * MS, 5, 5},
        {"auto above the other side's fixed wish", false, 2, true, 0, true, 200 * MS, 2, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RbOffer offer;
        offer.rules = 1;
        offer.charHash = 0x1234;
        offer.autoDelay = c.offerAuto;
        // An auto side enters the comparison with the least delay, 1, so the rule of the larger
        // wish still works: against a fixed 5 the floor is 5, against another auto it is 1.
        offer.delay = c.offerAuto ? AGREEMENT_AUTO_MIN_DELAY : c.offerDelay;
        RbLocalTerms local = Terms(c.localAuto ? AGREEMENT_AUTO_MIN_DELAY : c.localDelay, false, 0);
        local.autoDelay = c.localAuto;
        RbAccept accept;
        const char* reason = nullptr;
        ASSERT_TRUE(DecideAccept(offer, local, 0x1234, 7, 9, 2.45f, 0.1f, &accept, &reason));
        EXPECT_EQ(accept.delay, c.acceptDelay);
        // Besides the measurement, the accept is all that is handed over, so it has to carry
        // whether either side asked for auto. Otherwise the 400 ms trip of the first case would
        // raise its delay too.
        EXPECT_EQ(StartInputDelay(accept, c.measured, c.roundTrip), c.startDelay);
        // The client goes on its own offer's accept.
        EXPECT_TRUE(DecideGo(offer, accept, Terms(0, false, 0), 0x5555, &reason)) << reason;
    }
}
