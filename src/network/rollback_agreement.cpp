// The agreement texts and the two decisions made on them.
#include "network/rollback_agreement.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace {

// Writes and reads the short texts by which two peers agree on a shared match, and makes the
// decisions that follow from them. Each parser walks its text once through a Reader that remembers
// a failure, so it can ask for the fields in turn and check the outcome at the end. The client's
// offer goes through DecideAccept on the server, and the accept that results goes through DecideGo
// on the client. The server then takes the delay for the start from StartInputDelay. Nothing here
// keeps state between calls.
const char MARK[] = "QSR1 ";
// The array's size counts its closing NUL, so one is taken off. The space at the end is part of
// the mark.
constexpr size_t MARK_LENGTH = sizeof MARK - 1;

// A bounded reader over one text: each step either takes exactly what it
// expects or fails, and a failed reader stays failed.
class Reader {
public:
    // A null or overlong text fails here, before any byte of it is read.
    Reader(const uint8_t* text, size_t length) : text_(text), length_(length) {
        ok_ = text != nullptr && length <= AGREEMENT_TEXT_LIMIT;
    }

    void Literal(const char* word) {
        const size_t n = std::strlen(word);
        // at_ never passes length_, so the subtraction cannot wrap, and the length is tested first
        // so that memcmp stays inside the text.
        if (!ok_ || length_ - at_ < n || std::memcmp(text_ + at_, word, n) != 0) {
            ok_ = false;
            return;
        }
        at_ += n;
    }

    // Takes `text` when it comes next, else leaves the reader as it was.
    bool Take(const char* text) {
        const size_t n = std::strlen(text);
        // Unlike in Literal, a miss leaves ok_ alone, so ParseRbOffer can try the word auto first
        // and then read the same bytes as a number.
        if (!ok_ || length_ - at_ < n || std::memcmp(text_ + at_, text, n) != 0) return false;
        at_ += n;
        return true;
    }

    // " key=" then a decimal of at most `max`.
    uint64_t Decimal(const char* key, uint64_t max) {
        Field(key);
        if (!ok_) return 0;
        const size_t start = at_;
        uint64_t value = 0;
        // The value is held to max after each digit, so the next multiplication starts from a
        // small number. The digit count also ends a long run of zeros, whose value would never
        // pass max.
        while (at_ < length_ && text_[at_] >= '0' && text_[at_] <= '9') {
            value = value * 10 + static_cast<uint64_t>(text_[at_] - '0');
            ++at_;
            // Twenty digits could wrap; the bound is far below that.
            if (value > max || at_ - start > 19) {
                ok_ = false;
                return 0;
            }
        }
        const size_t digits = at_ - start;
        // Each number has one spelling: "0" passes, while "07" and an empty field fail.
        if (digits == 0 || (digits > 1 && text_[start] == '0')) ok_ = false;
        return ok_ ? value : 0;
    }

    // " key=" then exactly `width` lower-case hexadecimal digits.
    uint64_t Hex(const char* key, size_t width) {
        Field(key);
        // The whole width is checked here, so the loop below needs no bounds test of its own.
        if (!ok_ || length_ - at_ < width) {
            ok_ = false;
            return 0;
        }
        uint64_t value = 0;
        for (size_t i = 0; i < width; ++i) {
            const uint8_t c = text_[at_ + i];
            uint64_t digit;
            if (c >= '0' && c <= '9')
                digit = static_cast<uint64_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                digit = static_cast<uint64_t>(c - 'a' + 10);
            else {
                ok_ = false;
                return 0;
            }
            // Four bits per digit, highest first: "1f" gives 1, then 1 * 16 + 15 = 31. Sixteen
            // digits fill the 64 bits exactly.
            value = (value << 4) | digit;
        }
        at_ += width;
        return value;
    }

    // " key=" then a word of lower-case letters and hyphens, copied with a NUL.
    void Word(const char* key, char* out, size_t limit) {
        // out must hold limit + 1 bytes. A word of exactly limit letters passes, and one letter
        // more fails the reader.
        Field(key);
        size_t n = 0;
        while (ok_ && at_ < length_ && ((text_[at_] >= 'a' && text_[at_] <= 'z') || text_[at_] == '-')) {
            if (n == limit) {
                ok_ = false;
                break;
            }
            out[n++] = static_cast<char>(text_[at_++]);
        }
        if (n == 0) ok_ = false;
        // A failed word leaves an empty string, so out is terminated either way.
        out[ok_ ? n : 0] = '\0';
    }

    // True when every step succeeded and nothing follows.
    bool Done() const { return ok_ && at_ == length_; }

private:
    // The separating space belongs to the field that follows it, so the order of the calls fixes
    // both the order of the fields and the single space between them.
    void Field(const char* key) {
        Literal(" ");
        Literal(key);
        Literal("=");
    }

    const uint8_t* text_;
    size_t length_;
    size_t at_ = 0;
    bool ok_;
};

// snprintf returns the length the full text needs, so a result equal to capacity already means the
// text was cut. "QSR1 go" has seven characters and needs eight bytes. A cut text is emptied, not
// left half written.
size_t Finish(int written, char* out, size_t capacity) {
    if (written < 0 || static_cast<size_t>(written) >= capacity ||
        static_cast<size_t>(written) > AGREEMENT_TEXT_LIMIT) {
        if (capacity > 0) out[0] = '\0';
        return 0;
    }
    return static_cast<size_t>(written);
}

// Copies the exact bits, so the other side can rebuild the same float; a printed decimal could
// round it.
uint32_t FloatBits(float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

bool FiniteBits(uint32_t bits) {
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return std::isfinite(value);
}

}  // namespace

size_t FormatRbOffer(const RbOffer& o, char* out, size_t capacity) {
    // The limit holds for an automatic offer too, although its number is not written.
    if (out == nullptr || o.delay > AGREEMENT_MAX_DELAY) return 0;
    char delay[12];
    if (o.autoDelay)
        std::snprintf(delay, sizeof delay, "auto");
    else
        std::snprintf(delay, sizeof delay, "%" PRIu32, o.delay);
    // The order here must match the calls in ParseRbOffer, and the zero padding gives Hex the
    // sixteen digits it insists on.
    const int n = std::snprintf(out, capacity,
                                "QSR1 offer rules=%" PRIu32 " hz=%d delay=%s window=%" PRIu32
                                " udp=%d char=%016" PRIx64 " nonce=%016" PRIx64,
                                o.rules, AGREEMENT_HZ, delay, AGREEMENT_WINDOW, o.udp ? 1 : 0,
                                o.charHash, o.nonce);
    return Finish(n, out, capacity);
}

size_t FormatRbAccept(const RbAccept& a, char* out, size_t capacity) {
    if (out == nullptr || a.delay > AGREEMENT_MAX_DELAY) return 0;
    // measureDelay is not written, so an accept read back from text has it false. StartInputDelay
    // therefore needs the accept that DecideAccept filled.
    const int n = std::snprintf(
        out, capacity,
        "QSR1 accept rules=%" PRIu32 " delay=%" PRIu32 " window=%" PRIu32 " seed=%016" PRIx64
        " gravity=%08" PRIx32 " air=%08" PRIx32 " udp=%u token=%016" PRIx64 " char=%016" PRIx64,
        a.rules, a.delay, AGREEMENT_WINDOW, a.seed, a.gravityBits, a.airBits,
        static_cast<unsigned>(a.udpPort), a.token, a.charHash);
    return Finish(n, out, capacity);
}

size_t FormatRbGo(char* out, size_t capacity) {
    if (out == nullptr) return 0;
    return Finish(std::snprintf(out, capacity, "QSR1 go"), out, capacity);
}

size_t FormatRbNo(const char* reason, char* out, size_t capacity) {
    if (out == nullptr || reason == nullptr) return 0;
    const size_t n = std::strlen(reason);
    if (n == 0 || n > AGREEMENT_REASON_LIMIT) return 0;
    // The same letters that Reader::Word takes, so a reason written here can be read back.
    for (size_t i = 0; i < n; ++i)
        if (!((reason[i] >= 'a' && reason[i] <= 'z') || reason[i] == '-')) return 0;
    return Finish(std::snprintf(out, capacity, "QSR1 no reason=%s", reason), out, capacity);
}

bool ParseRbOffer(const uint8_t* text, size_t length, RbOffer* offer) {
    // After a failure the remaining reads yield nothing useful, but Done then refuses the text.
    // offer is written only on success and may be null when only the check is wanted.
    Reader r(text, length);
    r.Literal("QSR1 offer");
    RbOffer o;
    o.rules = static_cast<uint32_t>(r.Decimal("rules", UINT32_MAX));
    const uint64_t hz = r.Decimal("hz", 1000);
    // This matches only as far as auto: "delay=automatic" gets past here and fails at the next
    // field, which expects a space.
    o.autoDelay = r.Take(" delay=auto");
    o.delay = o.autoDelay ? AGREEMENT_AUTO_MIN_DELAY
                          : static_cast<uint32_t>(r.Decimal("delay", AGREEMENT_MAX_DELAY));
    const uint64_t window = r.Decimal("window", 1000);
    o.udp = r.Decimal("udp", 1) == 1;
    o.charHash = r.Hex("char", 16);
    o.nonce = r.Hex("nonce", 16);
    // Another rate or window is another protocol: not an offer this side reads.
    if (!r.Done() || hz != AGREEMENT_HZ || window != AGREEMENT_WINDOW) return false;
    if (offer) *offer = o;
    return true;
}

bool ParseRbAccept(const uint8_t* text, size_t length, RbAccept* accept) {
    Reader r(text, length);
    r.Literal("QSR1 accept");
    RbAccept a;
    a.rules = static_cast<uint32_t>(r.Decimal("rules", UINT32_MAX));
    a.delay = static_cast<uint32_t>(r.Decimal("delay", AGREEMENT_MAX_DELAY));
    const uint64_t window = r.Decimal("window", 1000);
    a.seed = r.Hex("seed", 16);
    // The narrowing casts lose nothing: eight hexadecimal digits fit 32 bits, and the decimal
    // fields are bounded as they are read.
    a.gravityBits = static_cast<uint32_t>(r.Hex("gravity", 8));
    a.airBits = static_cast<uint32_t>(r.Hex("air", 8));
    a.udpPort = static_cast<uint16_t>(r.Decimal("udp", 65535));
    a.token = r.Hex("token", 16);
    a.charHash = r.Hex("char", 16);
    if (!r.Done() || window != AGREEMENT_WINDOW) return false;
    // A simulation under infinite or undefined gravity is no match to share.
    if (!FiniteBits(a.gravityBits) || !FiniteBits(a.airBits)) return false;
    if (accept) *accept = a;
    return true;
}

bool ParseRbGo(const uint8_t* text, size_t length) {
    Reader r(text, length);
    // A single byte after go, such as a newline, makes this false.
    r.Literal("QSR1 go");
    return r.Done();
}

bool ParseRbNo(const uint8_t* text, size_t length, char* reason) {
    char word[AGREEMENT_REASON_LIMIT + 1];
    Reader r(text, length);
    r.Literal("QSR1 no");
    r.Word("reason", word, AGREEMENT_REASON_LIMIT);
    if (!r.Done()) return false;
    // The word is gathered in a local buffer first, so the caller's stays untouched when the text
    // is refused.
    if (reason) std::memcpy(reason, word, std::strlen(word) + 1);
    return true;
}

bool IsAgreementText(const uint8_t* text, size_t length) {
    // The length is tested first because the text has no terminator. The reader's length limit
    // does not apply here.
    return text != nullptr && length >= MARK_LENGTH && std::memcmp(text, MARK, MARK_LENGTH) == 0;
}

bool DecideAccept(const RbOffer& offer, const RbLocalTerms& local, uint64_t peerPackHashHere,
                  uint64_t seed, uint64_t token, float gravity, float airControl, RbAccept* accept,
                  const char** reason) {
    // The first test that fails names the reason, so a peer with other rules and another pack is
    // reported as "rules" only.
    const char* why = nullptr;
    if (!local.playable)
        why = "off";
    else if (offer.rules != local.rules)
        why = "rules";
    else if (offer.charHash != peerPackHashHere)
        why = "pack";
    else if (!std::isfinite(gravity) || !std::isfinite(airControl))
        why = "settings";
    if (why != nullptr) {
        if (reason) *reason = why;
        return false;
    }
    RbAccept a;
    a.rules = local.rules;
    // A side that asked for auto wishes at least the smallest delay it could
    // get; what the round trip calls for is known only at START.
    const uint32_t offered = offer.autoDelay ? AGREEMENT_AUTO_MIN_DELAY : offer.delay;
    const uint32_t own = local.autoDelay ? AGREEMENT_AUTO_MIN_DELAY : local.delay;
    // An offer of 2 against an own delay of 5 gives 5; an automatic offer against an own delay of
    // 0 gives 1.
    a.delay = offered > own ? offered : own;
    // The own delay has not been bounded before this point. One of 12 becomes 8, which
    // FormatRbAccept would otherwise refuse.
    if (a.delay > AGREEMENT_MAX_DELAY) a.delay = AGREEMENT_MAX_DELAY;
    a.measureDelay = offer.autoDelay || local.autoDelay;
    a.seed = seed;
    a.gravityBits = FloatBits(gravity);
    a.airBits = FloatBits(airControl);
    // A port is named only when both sides can use the channel.
    a.udpPort = offer.udp && local.udp ? local.udpPort : 0;
    a.token = token;
    a.charHash = local.ownCharHash;
    if (accept) *accept = a;
    if (reason) *reason = nullptr;
    return true;
}

bool DecideGo(const RbOffer& sentOffer, const RbAccept& accept, const RbLocalTerms& local,
              uint64_t peerPackHashHere, const char** reason) {
    // Each reason below uses only letters that FormatRbNo accepts, so it can go straight into the
    // refusal text.
    const char* why = nullptr;
    if (!local.playable)
        why = "off";
    else if (accept.rules != local.rules || accept.rules != sentOffer.rules)
        why = "rules";
    else if (accept.charHash != peerPackHashHere)
        why = "pack";
    // The server takes the larger delay: a smaller one is not an answer to
    // this offer.
    else if (accept.delay < sentOffer.delay)
        why = "delay";
    else if (accept.udpPort != 0 && !sentOffer.udp)
        why = "udp";
    if (reason) *reason = why;
    return why == nullptr;
}

// A round trip of 50 ms gives 50,000,000 * 60 = 3,000,000,000, one and a half times the divisor,
// and so 2 frames. One of 300 ms gives 9, which is cut to 8.
uint32_t AutoInputDelay(int64_t roundTripNs) {
    if (roundTripNs <= 0) return AGREEMENT_MAX_DELAY;
    // ceil(round trip / 2 / (1/60 s)), in integers.
    const int64_t frames = (roundTripNs * AGREEMENT_HZ + 2'000'000'000 - 1) / 2'000'000'000;
    if (frames < static_cast<int64_t>(AGREEMENT_AUTO_MIN_DELAY)) return AGREEMENT_AUTO_MIN_DELAY;
    if (frames > static_cast<int64_t>(AGREEMENT_MAX_DELAY)) return AGREEMENT_MAX_DELAY;
    return static_cast<uint32_t>(frames);
}

uint32_t StartInputDelay(const RbAccept& accept, bool roundTripMeasured, int64_t roundTripNs) {
    if (!accept.measureDelay) return accept.delay;
    // An unmeasured trip is passed as 0 and so gets the largest delay. With an accept of 3, a trip
    // of 50 ms asks for 2 and leaves it at 3, while an unmeasured one raises it to 8.
    const uint32_t measured = AutoInputDelay(roundTripMeasured ? roundTripNs : 0);
    return measured > accept.delay ? measured : accept.delay;
}
