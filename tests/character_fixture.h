// A throw-away run folder for character tests: the tests write description
// files into "Characters/<name>/" and run with the folder as working directory,
// as the game does.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "characters/characters.h"

class CharacterFolder : public ::testing::Test {
protected:
    void SetUp() override {
        previous_ = std::filesystem::current_path();
        std::random_device seed;
        root_ = std::filesystem::temp_directory_path() /
                ("quelm-chars-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(root_ / "Characters");
        std::filesystem::current_path(root_);
    }
    void TearDown() override {
        std::filesystem::current_path(previous_);
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    // Writes a file under the run folder ("Characters/Ken/player.ini").
    void WriteFile(const std::string& relative, const std::string& text) {
        std::filesystem::path path = root_ / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    void WriteCharacter(const std::string& name, const std::string& text) {
        WriteFile("Characters/" + name + "/player.ini", text);
    }

    // What the last load noted, every path it built among them.
    CharacterNotes notes_;

    std::filesystem::path root_;
    std::filesystem::path previous_;
};
