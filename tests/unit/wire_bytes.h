// Messages of the wire protocol built byte by byte, as a peer would send them:
// the tests' own writer, apart from the game's, so a test is not the game's
// builder checking the game's reader.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "network/network.h"

namespace wire_bytes {

using Bytes = std::vector<uint8_t>;

inline void PutLe16(Bytes* out, int value) {
    out->push_back(static_cast<uint8_t>(value & 0xFF));
    out->push_back(static_cast<uint8_t>((value >> 8) & 0xFF));
}

inline void PutLeFloat(Bytes* out, float value) {
    uint32_t bits;
    std::memcpy(&bits, &value, 4);
    for (int i = 0; i < 4; ++i) out->push_back(static_cast<uint8_t>(bits >> (8 * i)));
}

// A message from its records, with the length and count worked out.
inline Bytes Message(const std::vector<Bytes>& records) {
    size_t length = 4;
    for (const Bytes& r : records) length += r.size();
    Bytes m;
    PutLe16(&m, static_cast<int>(length));
    PutLe16(&m, static_cast<int>(records.size()));
    for (const Bytes& r : records) m.insert(m.end(), r.begin(), r.end());
    return m;
}

inline Bytes TextRecord(uint8_t type, const std::string& text) {
    Bytes r{type};
    PutLe16(&r, static_cast<int>(text.size()) + 3);
    r.insert(r.end(), text.begin(), text.end());
    return r;
}

inline Bytes PositionRecord(float x, float y) {
    Bytes r{RECORD_POSITION};
    PutLeFloat(&r, x);
    PutLeFloat(&r, y);
    return r;
}

inline Bytes ActionRecord(int8_t clip) { return Bytes{RECORD_ACTION, static_cast<uint8_t>(clip)}; }

inline Bytes PauseRecord(int8_t value) { return Bytes{RECORD_PAUSE, static_cast<uint8_t>(value)}; }

// The 15-byte position message: clip 0 and the place.
inline Bytes PositionMessage(float x, float y) {
    return Message({ActionRecord(0), PositionRecord(x, y)});
}

inline Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace wire_bytes
