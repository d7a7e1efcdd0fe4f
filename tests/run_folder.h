// A fresh temporary folder as the working directory, the way the game runs.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

class RunFolder {
public:
    // False when no folder could be made; the working directory is then
    // unchanged. A new name each time: other build folders may run the same
    // test at once.
    bool Enter(const char* prefix) {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(prefix) + "-XXXXXX")).string();
        if (!mkdtemp(pattern.data())) return false;
        path_ = pattern;
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
        return true;
    }
    // Back to the old working directory; the folder goes with all in it.
    void Leave() {
        if (path_.empty()) return;
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
        path_.clear();
    }

private:
    std::filesystem::path previous_, path_;
};
