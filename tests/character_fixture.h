// A throw-away run folder for character tests: the tests write description
// files into "Characters/<name>/" and run with the folder as working directory,
// as the game does.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "characters/characters.h"
#include "run_folder.h"

class CharacterFolder : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder_.Enter("quelm-chars"));
        std::filesystem::create_directories("Characters");
    }
    void TearDown() override { folder_.Leave(); }

    // Writes a file under the run folder ("Characters/Ken/player.ini").
    void WriteFile(const std::string& relative, const std::string& text) {
        std::filesystem::path path = folder_.Path() / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream out(path, std::ios::binary);
        out << text;
    }
    void WriteCharacter(const std::string& name, const std::string& text) {
        WriteFile("Characters/" + name + "/player.ini", text);
    }

    // What the last load noted, every path it built among them.
    CharacterNotes notes_;

    RunFolder folder_;
};
