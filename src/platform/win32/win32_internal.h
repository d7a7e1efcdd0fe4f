// What the Windows pieces of the platform share among themselves. Never
// included above the platform boundary.
#pragma once

#include <string>

// The game's paths and names are bytes; Windows wants UTF-16. Valid UTF-8 is
// taken as UTF-8 (what tools, tests and the registry's font list give); any
// other byte string as Latin-1, byte for byte, as the SDL half takes the
// game's texts, so that no name is ever refused for its encoding.
std::wstring Win32Widen(const char* text);
// UTF-16 to UTF-8 (unpaired surrogates become U+FFFD).
std::string Win32Narrow(const wchar_t* text);

// The game's own WinMain (shell/), reached from the Windows entry point: the
// Windows headers declare WinMain with other arguments, so the game's is
// called from a file that sees only the game's declaration.
int Win32RunGame();
