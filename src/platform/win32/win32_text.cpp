// Text conversions between the game's bytes and the wide Win32 calls.

#include "platform/win32/win32_internal.h"

// After our own headers: the Windows headers define some of the same
// names (E_FAIL, WM_QUIT, MB_OK) as macros.
#include <windows.h>

std::wstring Win32Widen(const char* text) {
    if (!text || !*text) return std::wstring();
    const int bytes = static_cast<int>(strlen(text));
    int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, bytes, nullptr, 0);
    if (length > 0) {
        std::wstring wide(static_cast<size_t>(length), L'\0');
        MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text, bytes, &wide[0], length);
        return wide;
    }
    std::wstring wide;
    wide.reserve(static_cast<size_t>(bytes));
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        wide.push_back(static_cast<wchar_t>(*p));
    }
    return wide;
}

std::string Win32Narrow(const wchar_t* text) {
    if (!text || !*text) return std::string();
    const int units = static_cast<int>(wcslen(text));
    int length = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return std::string();
    std::string narrow(static_cast<size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, units, &narrow[0], length, nullptr, nullptr);
    return narrow;
}
