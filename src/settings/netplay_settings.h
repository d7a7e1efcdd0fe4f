// "netplay.ini": the optional settings of the shared network match, apart
// from "quelm.ini" so that file keeps exactly its keys. Lines of KEY=value:
//
//   ROLLBACK=yes|no      offer and accept the shared match (default yes)
//   INPUTDELAY=0..8|auto frames between a key and its step (default 2)
//   UDP=yes|no           offer a datagram side channel (default yes)
//
// Keys and words are matched ignoring ASCII case. Like "quelm.ini", a word
// the reader does not know refuses the whole file; so do a value out of
// range and a key given twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

constexpr int NETPLAY_DEFAULT_DELAY = 2;
constexpr int NETPLAY_MAX_DELAY = 8;

struct NetplaySettings {
    bool rollback = true;
    bool autoDelay = false;  // INPUTDELAY=auto: the round trip measured before the match decides
    int inputDelay = NETPLAY_DEFAULT_DELAY;
    bool udp = true;
};
extern NetplaySettings netplaySettings;

// The defaults, then the entries of `data`. False with `error` saying what
// was refused and where ("line 3: ..."); `out` then holds the defaults.
bool ParseNetplayData(const uint8_t* data, size_t size, NetplaySettings* out, std::string* error);
// Reads "netplay.ini" from the working directory; no such file is the
// defaults. False with `error` as above.
bool LoadNetplaySettings(NetplaySettings* out, std::string* error);
