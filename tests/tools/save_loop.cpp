// quelm-save-loop: saves the settings over and over, for a test that kills it
// at random moments.
//
//   quelm-save-loop <run-folder>
//
// Loads "quelm.ini" from the folder, then writes the two texts it will save in
// turn to "expected-a" and "expected-b" (gravity as read, and gravity 1.25
// higher), prints "ready" and saves them alternately until it is killed.
#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "match/match_state.h"
#include "settings/settings.h"

namespace {

bool WriteText(const char* path, const std::string& text) {
    FILE* f = std::fopen(path, "wb");
    if (!f) return false;
    bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    std::error_code error;
    if (argc == 2) std::filesystem::current_path(argv[1], error);
    if (argc != 2 || error) {
        std::fprintf(stderr, "usage: quelm-save-loop <run-folder>\n");
        return 2;
    }
    ClearSettings(&settings);
    if (!LoadSettings(&settings, &fighter1.keys, &fighter2.keys)) {
        std::fprintf(stderr, "quelm-save-loop: quelm.ini does not load\n");
        return 1;
    }
    const float gravityA = settings.gravity;
    const float gravityB = settings.gravity + 1.25f;
    const std::string a = BuildSettingsText(settings, fighter1.keys, fighter2.keys);
    settings.gravity = gravityB;
    const std::string b = BuildSettingsText(settings, fighter1.keys, fighter2.keys);
    if (a == b || !WriteText("expected-a", a) || !WriteText("expected-b", b)) {
        std::fprintf(stderr, "quelm-save-loop: could not write the expected texts\n");
        return 1;
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (unsigned long n = 0;; ++n) {
        settings.gravity = (n % 2 == 0) ? gravityB : gravityA;
        SaveSettings();
    }
}
