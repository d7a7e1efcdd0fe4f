// The text scanners the settings and character readers share.
#include "settings/text_scan.h"

#include <cfloat>
#include <charconv>
#include <cstring>
#include <new>

#include "platform/platform.h"

namespace {

// Finds the quoted text: `begin` is the first byte after the opening quote and
// the result the offset of the closing quote (or `remaining`). False without a quote.
bool FindQuoted(const uint8_t* data, size_t remaining, size_t* begin, size_t* end) {
    const size_t open = SkipUntil(data, remaining, [](uint8_t c) { return c == '"'; });
    if (open == remaining) return false;
    *begin = open + 1;
    *end = *begin + SkipUntil(data + *begin, remaining - *begin, [](uint8_t c) { return c == '"'; });
    return true;
}

// The text between the quotes as the game keeps texts: at most `limit`
// characters, and no NUL, since texts reach C string interfaces.
size_t KeptTextLength(const uint8_t* text, size_t length, size_t limit) {
    if (length > limit) length = limit;
    const void* nul = std::memchr(text, '\0', length);
    return nul != nullptr ? static_cast<size_t>(static_cast<const uint8_t*>(nul) - text) : length;
}

}  // namespace

bool StartsWithIgnoringCase(const uint8_t* data, size_t length, const char* word) {
    const size_t wordLength = std::strlen(word);
    if (length < wordLength) return false;
    for (size_t i = 0; i < wordLength; ++i) {
        if (FoldCase(data[i]) != FoldCase(static_cast<uint8_t>(word[i]))) return false;
    }
    return true;
}

bool EqualsIgnoringCase(const char* a, size_t aLength, const char* b) {
    return std::strlen(b) == aLength &&
           StartsWithIgnoringCase(reinterpret_cast<const uint8_t*>(a), aLength, b);
}

int FindKeyword(const char* word, size_t length) {
    for (int index = 0; index < KEYWORD_COUNT; ++index) {
        if (EqualsIgnoringCase(word, length, KeywordTable[index])) return index;
    }
    return -1;
}

bool ReadWholeFile(const char* path, FileData* data) {
    data->bytes = nullptr;
    data->size = 0;
    PlatFile* file = PlatOpenFileRead(path);
    if (file == nullptr) return false;
    uint64_t size = 0;
    if (!PlatGetFileSize(file, &size) || size > SIZE_MAX) {
        PlatCloseFile(file);
        return false;
    }
    uint8_t* bytes = nullptr;
    if (size > 0) {
        bytes = new (std::nothrow) uint8_t[static_cast<size_t>(size)];
        if (bytes == nullptr) {
            PlatCloseFile(file);
            return false;
        }
    }
    size_t have = 0;
    while (have < size) {
        size_t got = 0;
        if (!PlatReadFile(file, bytes + have, static_cast<size_t>(size) - have, &got) || got == 0) {
            delete[] bytes;
            PlatCloseFile(file);
            return false;
        }
        have += got;
    }
    PlatCloseFile(file);
    data->bytes = bytes;
    data->size = static_cast<size_t>(size);
    return true;
}

bool IsSafeContentName(const char* name, bool folders) {
    if (name == nullptr || name[0] == '\0' || name[0] == '/' || name[0] == '\\') return false;
    const char* component = name;
    for (const char* c = name;; ++c) {
        const uint8_t byte = static_cast<uint8_t>(*c);
        if (byte == '\0' || byte == '/' || byte == '\\') {
            if (c - component == 2 && component[0] == '.' && component[1] == '.') return false;
            if (byte == '\0') return true;
            if (!folders) return false;
            component = c + 1;
        } else if (byte < 0x20 || byte == 0x7F || byte == ':') {
            return false;
        }
    }
}

void FreeFileData(FileData* data) {
    delete[] data->bytes;
    data->bytes = nullptr;
    data->size = 0;
}

size_t ReadQuotedCopy(const uint8_t* data, size_t remaining, std::string* target) {
    size_t begin = 0, end = 0;
    if (!FindQuoted(data, remaining, &begin, &end)) return 0;
    const size_t length = KeptTextLength(data + begin, end - begin, QUOTED_TEXT_LIMIT);
    target->assign(reinterpret_cast<const char*>(data + begin), length);
    return end;
}

size_t ReadInteger(const uint8_t* data, size_t remaining, int32_t* target) {
    const size_t first = SkipUntil(data, remaining, IsDigit);
    if (first == remaining) return 0;
    const size_t length = RunLength(data + first, remaining - first, IsDigit);
    // Runs too large for 32 bits saturate at INT32_MAX rather than wrap, so an
    // absurd value stays an absurdly large one. Only the first DIGIT_RUN_LIMIT
    // digits count, as that is all a run can hold; the rest of the run is passed over.
    const size_t kept = length < DIGIT_RUN_LIMIT ? length : DIGIT_RUN_LIMIT;
    int64_t value = 0;
    for (size_t i = 0; i < kept; ++i) {
        value = value * 10 + (data[first + i] - '0');
        if (value > INT32_MAX) {
            value = INT32_MAX;
            break;
        }
    }
    *target = static_cast<int32_t>(value);
    return first + length;
}

size_t ReadNumber(const uint8_t* data, size_t remaining, float* target) {
    const size_t first = SkipUntil(data, remaining, [](uint8_t c) { return IsDigit(c) || c == '.'; });
    if (first == remaining) return 0;
    size_t length = 0;
    bool seenPoint = false;
    while (first + length < remaining) {
        const uint8_t c = data[first + length];
        if (c == '.' && !seenPoint) {
            seenPoint = true;
        } else if (!IsDigit(c)) {
            break;
        }
        ++length;
    }
    const char* text = reinterpret_cast<const char*>(data + first);
    const size_t kept = length < DIGIT_RUN_LIMIT ? length : DIGIT_RUN_LIMIT;
    float value = 0.0f;
    // from_chars ignores the locale: the point is always the decimal point.
    const std::from_chars_result result = std::from_chars(text, text + kept, value);
    if (result.ec == std::errc::result_out_of_range) {
        // Too large for a float: the nearest finite one. Too small: zero.
        bool large = false;
        for (size_t i = 0; i < kept && text[i] != '.'; ++i) large = large || text[i] != '0';
        value = large ? FLT_MAX : 0.0f;
    } else if (result.ec != std::errc()) {
        value = 0.0f;  // a lone point
    }
    *target = value;
    return first + length;
}

