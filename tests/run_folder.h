// A fresh temporary folder, as the working directory the way the game runs or
// just as a place for files; the one such helper of the tests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class RunFolder {
public:
    RunFolder() = default;
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    ~RunFolder() { Leave(); }

    // Makes the folder without entering it. False when none could be made. A
    // new name each time: other build folders may run the same test at once.
    bool Make(const char* prefix) {
        Leave();
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) return false;
        path_ = pattern;
        return true;
    }
    // Makes the folder and makes it the working directory; unchanged on failure.
    bool Enter(const char* prefix) {
        if (!Make(prefix)) return false;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
        return true;
    }
    // Back to the old working directory (if it was entered); the folder goes
    // with all in it.
    void Leave() {
        if (path_.empty()) return;
        if (!previous_.empty()) std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        path_.clear();
        previous_.clear();
    }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path previous_, path_;
};
