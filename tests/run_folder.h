// A fresh temporary folder, as the working directory the way the game runs or
// just as a place for files; the one such helper of the tests.
#pragma once

#include <filesystem>
#include <random>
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
        std::error_code error;
        const std::filesystem::path temp = std::filesystem::temp_directory_path(error);
        if (error) return false;
        // create_directory is false for a name that exists: another try then.
        static std::mt19937_64 names{std::random_device{}()};
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::filesystem::path candidate =
                temp / (std::string(prefix) + "-" + std::to_string(names() % 1000000000000ull));
            if (std::filesystem::create_directory(candidate, error)) {
                std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::replace, error);
                path_ = candidate;
                return true;
            }
            if (error) return false;
        }
        return false;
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
