// The agreement on a shared match, made inside the hellos of the plain
// exchange: texts that a peer without it stores as free text and never reads.
//
//   client hello:  QSR1 offer rules=<n> hz=60 delay=<d|auto> window=8 udp=<0|1> char=<hash> nonce=<hex>
//   server hello:  QSR1 accept rules=<n> delay=<d> window=8 seed=<hex> gravity=<bits> air=<bits>
//                  udp=<port> token=<hex> char=<hash>
//   client's first message: QSR1 go, or QSR1 no reason=<word> then a position, or a position.
//
// Every field is in this order, separated by one space: a decimal field has
// no sign and no leading zero, a hexadecimal field has exactly its width in
// lower-case digits (16 for 64 bits, 8 for the float bits). A text that
// differs in any byte is no agreement text at all, so the two sides fall
// back to the plain exchange: a peer's text is never half understood.
#pragma once

#include <cstddef>
#include <cstdint>

constexpr int AGREEMENT_HZ = 60;
constexpr uint32_t AGREEMENT_WINDOW = 8;
constexpr uint32_t AGREEMENT_MAX_DELAY = 8;
constexpr uint32_t AGREEMENT_AUTO_MIN_DELAY = 1;  // the least an automatic delay comes to
constexpr size_t AGREEMENT_TEXT_LIMIT = 255;  // bytes; a longer text is no agreement text
constexpr size_t AGREEMENT_REASON_LIMIT = 32;

struct RbOffer {
    uint32_t rules = 0;
    uint32_t delay = 0;      // the client's input delay, frames (AGREEMENT_AUTO_MIN_DELAY for auto)
    bool autoDelay = false;  // delay=auto: the delay the round trip calls for
    bool udp = false;        // the client can take a datagram side channel
    uint64_t charHash = 0;   // the client's own pack
    uint64_t nonce = 0;
};

struct RbAccept {
    uint32_t rules = 0;
    uint32_t delay = 0;        // the larger of both sides' delays
    uint64_t seed = 0;         // the shared match's seed
    uint32_t gravityBits = 0;  // the server's GRAVITY, float bits
    uint32_t airBits = 0;      // the server's AIRCONTROL, float bits
    uint16_t udpPort = 0;      // 0: no datagram side channel
    uint64_t token = 0;        // proves a datagram comes from this peer
    uint64_t charHash = 0;     // the server's own pack
    // The server's own note, not in the text: a side asked for delay=auto,
    // so the START may carry a larger delay than this accept's.
    bool measureDelay = false;
};

// The texts, NUL-terminated in `out`; their length, 0 when they do not fit.
size_t FormatRbOffer(const RbOffer& offer, char* out, size_t capacity);
size_t FormatRbAccept(const RbAccept& accept, char* out, size_t capacity);
size_t FormatRbGo(char* out, size_t capacity);
// `reason` is a word of lower-case letters and hyphens (at most AGREEMENT_REASON_LIMIT).
size_t FormatRbNo(const char* reason, char* out, size_t capacity);

// The readers take the bytes of one text record, not terminated.
bool ParseRbOffer(const uint8_t* text, size_t length, RbOffer* offer);
bool ParseRbAccept(const uint8_t* text, size_t length, RbAccept* accept);
bool ParseRbGo(const uint8_t* text, size_t length);
// Copies the reason word into `reason` (AGREEMENT_REASON_LIMIT + 1 bytes).
bool ParseRbNo(const uint8_t* text, size_t length, char* reason);
// Whether a text begins with the agreement's mark: a text of this game's
// agreement, well formed or not, is kept apart from other texts.
bool IsAgreementText(const uint8_t* text, size_t length);

// What one side brings to the agreement.
struct RbLocalTerms {
    bool playable = false;     // this build runs the shared match, and the player wants it
    uint32_t rules = 0;
    uint32_t delay = 0;        // own input delay, frames
    bool autoDelay = false;    // INPUTDELAY=auto
    bool udp = false;
    uint16_t udpPort = 0;      // server: the datagram port it opened, 0 for none
    uint64_t ownCharHash = 0;  // own PLAYER1 pack
};

// The server's answer to an offer, given the hash of the client's pack as
// loaded here: true with `accept` filled (seed and token from the caller),
// or false with a short reason (a static word) for the trace.
bool DecideAccept(const RbOffer& offer, const RbLocalTerms& local, uint64_t peerPackHashHere,
                  uint64_t seed, uint64_t token, float gravity, float airControl, RbAccept* accept,
                  const char** reason);
// The client's word on an accept, given the hash of the server's pack as
// loaded here: true for go, false with the reason word for QSR1 no.
bool DecideGo(const RbOffer& sentOffer, const RbAccept& accept, const RbLocalTerms& local,
              uint64_t peerPackHashHere, const char** reason);

// INPUTDELAY=auto: the frames of 1/60 s an input takes one way (half the
// round trip), rounded up, within AGREEMENT_AUTO_MIN_DELAY ..
// AGREEMENT_MAX_DELAY. No round trip measured (0 or less) is the most.
uint32_t AutoInputDelay(int64_t roundTripNs);
// The server's delay for START: the accept's, or, when a side asked for
// auto, the larger of it and the round trip's (measured just before START).
uint32_t StartInputDelay(const RbAccept& accept, bool roundTripMeasured, int64_t roundTripNs);
