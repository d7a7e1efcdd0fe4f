// Sound under SDL's dummy audio driver: wave files load, download and play;
// bad files give no segment; the game's sound module on top.
#include <gtest/gtest.h>
#include <SDL2/SDL_mixer.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "../run_folder.h"
#include "platform/platform.h"
#include "settings/settings.h"
#include "shell/shell.h"
#include "sound/sound.h"

namespace fs = std::filesystem;

namespace {

void Put16(std::string* out, uint16_t v) {
    out->push_back(static_cast<char>(v & 0xFF));
    out->push_back(static_cast<char>(v >> 8));
}
void Put32(std::string* out, uint32_t v) {
    Put16(out, static_cast<uint16_t>(v & 0xFFFF));
    Put16(out, static_cast<uint16_t>(v >> 16));
}

// A mono 16-bit PCM wave of a 440 Hz tone.
std::string MakeWave(int rate, int samples) {
    std::string data;
    for (int i = 0; i < samples; ++i) {
        double s = std::sin(2.0 * M_PI * 440.0 * i / rate);
        Put16(&data, static_cast<uint16_t>(static_cast<int16_t>(s * 12000)));
    }
    std::string out = "RIFF";
    Put32(&out, static_cast<uint32_t>(36 + data.size()));
    out += "WAVEfmt ";
    Put32(&out, 16);
    Put16(&out, 1);  // PCM
    Put16(&out, 1);  // mono
    Put32(&out, static_cast<uint32_t>(rate));
    Put32(&out, static_cast<uint32_t>(rate * 2));
    Put16(&out, 2);
    Put16(&out, 16);
    out += "data";
    Put32(&out, static_cast<uint32_t>(data.size()));
    return out + data;
}

// A PCM wave of any layout; the samples are a ramp, the data chunk holds
// dataBytes of them.
std::string MakePcmWave(uint16_t channels, uint32_t rate, uint16_t bits, uint32_t dataBytes) {
    std::string out = "RIFF";
    Put32(&out, 36 + dataBytes + (dataBytes & 1));
    out += "WAVEfmt ";
    Put32(&out, 16);
    Put16(&out, 1);
    Put16(&out, channels);
    Put32(&out, rate);
    Put32(&out, rate * channels * (bits / 8));
    Put16(&out, static_cast<uint16_t>(channels * (bits / 8)));
    Put16(&out, bits);
    out += "data";
    Put32(&out, dataBytes);
    for (uint32_t i = 0; i < dataBytes; ++i) out.push_back(static_cast<char>(i * 7));
    if (dataBytes & 1) out.push_back('\0');  // chunks are padded to even sizes
    return out;
}

class CoreSound : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.Enter("quelm-sound"));
        fs::create_directories("Media");
        Write("Media/Tune.wav", MakeWave(22050, 22050));
        setenv("SDL_AUDIODRIVER", "dummy", 0);  // no sound card needed
        ASSERT_TRUE(PlatSoundStartup()) << SDL_GetError();
    }
    void TearDown() override {
        PlatSoundShutdown();
        folder.Leave();
    }
    static void Write(const std::string& path, const std::string& bytes) {
        std::ofstream(path, std::ios::binary) << bytes;
    }
    RunFolder folder;
};

TEST_F(CoreSound, WaveLoadsDownloadsAndPlaysPrimaryAndSecondary) {
    PlatSegment* tune = PlatLoadSegment("media\\TUNE.WAV");  // path mapped like files
    ASSERT_NE(tune, nullptr);
    EXPECT_TRUE(PlatDownloadSegment(tune));
    ASSERT_TRUE(PlatPlaySegment(tune, false));
    EXPECT_EQ(Mix_Playing(0), 1);  // the primary channel
    ASSERT_TRUE(PlatPlaySegment(tune, true));
    ASSERT_TRUE(PlatPlaySegment(tune, true));
    EXPECT_EQ(Mix_Playing(-1), 3);  // secondaries mix over it on other channels
    // A new primary replaces the old one instead of adding to it.
    ASSERT_TRUE(PlatPlaySegment(tune, false));
    EXPECT_EQ(Mix_Playing(-1), 3);
    PlatStopAllSound();
    EXPECT_EQ(Mix_Playing(-1), 0);
    PlatReleaseSegment(tune);
}

TEST_F(CoreSound, BadFilesGiveNoSegment) {
    std::string good = MakeWave(22050, 200);
    struct Case {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty.wav", ""},
        {"riff_only.wav", "RIFF"},
        {"header_cut.wav", good.substr(0, 30)},
        {"not_wave.wav", "RIFF\x10\0\0\0AVI LIST\0\0\0\0junkjunk"},
        {"text.wav", "this is not a sound at all, only words\n"},
        {"bad_format.wav", [&] {
             std::string s = good;
             s[20] = 99;  // an unknown encoding
             s[21] = 0x7F;
             return s;
         }()},
        {"zero_channels.wav", [&] {
             std::string s = good;
             s[22] = 0;
             s[23] = 0;
             return s;
         }()},
    };
    for (const Case& c : cases) {
        Write(std::string("Media/") + c.name, c.bytes);
        std::string path = std::string("Media\\") + c.name;
        PlatSegment* segment = PlatLoadSegment(path.c_str());
        EXPECT_EQ(segment, nullptr) << c.name;
        PlatReleaseSegment(segment);
    }
    fs::create_directories("Media/folder.wav");
    EXPECT_EQ(PlatLoadSegment("Media\\folder.wav"), nullptr);
    EXPECT_EQ(PlatLoadSegment("Media\\missing.wav"), nullptr);
    EXPECT_EQ(PlatLoadSegment(nullptr), nullptr);
    EXPECT_FALSE(PlatDownloadSegment(nullptr));
    EXPECT_FALSE(PlatPlaySegment(nullptr, true));
}

// Loading keeps the file's samples; the first play converts them. What plays
// must be the whole sound in the device's format, whatever the file's.
TEST_F(CoreSound, WhatPlaysIsTheWholeSoundInTheDevicesFormat) {
    int rate = 0, channels = 0;
    Uint16 format = 0;
    ASSERT_NE(Mix_QuerySpec(&rate, &format, &channels), 0);
    const double deviceFrameBytes = channels * (SDL_AUDIO_BITSIZE(format) / 8);
    struct Case {
        const char* name;
        uint16_t channels;
        uint32_t rate;
        uint16_t bits;
        uint32_t dataBytes;
        uint32_t frames;  // whole sample frames in the data
    };
    const Case cases[] = {
        {"16-bit mono at 22050 Hz, as the demo's", 1, 22050, 16, 44100, 22050},
        {"8-bit mono at 11025 Hz", 1, 11025, 8, 11025, 11025},
        {"16-bit stereo at 44100 Hz", 2, 44100, 16, 4 * 4410, 4410},
        {"a data chunk ending inside a frame", 2, 22050, 16, 4 * 1000 + 3, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write("Media/layout.wav", MakePcmWave(c.channels, c.rate, c.bits, c.dataBytes));
        PlatSegment* segment = PlatLoadSegment("Media\\layout.wav");
        ASSERT_NE(segment, nullptr);
        ASSERT_TRUE(PlatDownloadSegment(segment));
        for (int play = 0; play < 2; ++play) {  // the second play reuses the conversion
            ASSERT_TRUE(PlatPlaySegment(segment, false));
            const Mix_Chunk* chunk = Mix_GetChunk(0);
            ASSERT_NE(chunk, nullptr);
            const double expected = c.frames * (static_cast<double>(rate) / c.rate) * deviceFrameBytes;
            // SDL's resampler may give or take a few frames at the ends.
            EXPECT_NEAR(chunk->alen, expected, 16 * deviceFrameBytes);
            EXPECT_EQ(std::fmod(chunk->alen, deviceFrameBytes), 0.0);
        }
        PlatReleaseSegment(segment);
        EXPECT_EQ(Mix_Playing(-1), 0);  // released while playing: halted with it
    }

    // A wave without samples loads as it always did; there is nothing to hear.
    Write("Media/layout.wav", MakePcmWave(1, 22050, 16, 0));
    PlatSegment* silent = PlatLoadSegment("Media\\layout.wav");
    ASSERT_NE(silent, nullptr);
    EXPECT_TRUE(PlatDownloadSegment(silent));
    PlatPlaySegment(silent, true);
    EXPECT_EQ(Mix_Playing(-1), 0);
    PlatReleaseSegment(silent);
}

TEST_F(CoreSound, AWaveWhoseConversionWouldTakeGigabytesGivesNoSegment) {
    // 64 KiB of 8-bit mono at 1 Hz: 18 hours of sound once at the device's rate.
    Write("Media/slow.wav", MakePcmWave(1, 1, 8, 65536));
    EXPECT_EQ(PlatLoadSegment("Media\\slow.wav"), nullptr);
    // The same samples at an ordinary rate are an ordinary sound.
    Write("Media/slow.wav", MakePcmWave(1, 8000, 8, 65536));
    PlatSegment* segment = PlatLoadSegment("Media\\slow.wav");
    EXPECT_NE(segment, nullptr);
    PlatReleaseSegment(segment);
}

TEST_F(CoreSound, ASoundLoadedOnAnotherThreadPlaysOnThisOne) {
    PlatSegment* segment = nullptr;
    bool downloaded = false;
    std::thread loader([&] {
        segment = PlatLoadSegment("Media\\Tune.wav");
        downloaded = PlatDownloadSegment(segment);
    });
    loader.join();
    ASSERT_NE(segment, nullptr);
    EXPECT_TRUE(downloaded);
    EXPECT_TRUE(PlatPlaySegment(segment, true));
    EXPECT_EQ(Mix_Playing(-1), 1);
    PlatReleaseSegment(segment);
}

TEST_F(CoreSound, NothingLoadsOrPlaysWhileTheDeviceIsClosed) {
    PlatSegment* tune = PlatLoadSegment("Media\\Tune.wav");
    ASSERT_NE(tune, nullptr);
    PlatSoundShutdown();
    EXPECT_FALSE(PlatDownloadSegment(tune));
    EXPECT_FALSE(PlatPlaySegment(tune, false));
    EXPECT_EQ(PlatLoadSegment("Media\\Tune.wav"), nullptr);
    PlatStopAllSound();  // harmless
    PlatReleaseSegment(tune);
}

// --- The game's sound module -------------------------------------------------

class CoreGameSound : public CoreSound {
protected:
    void SetUp() override {
        CoreSound::SetUp();
        PlatSoundShutdown();  // the module opens the device itself
        sound = Sound{};
        settings.backgroundSound = "tune.wav";
    }
    void TearDown() override {
        ReleaseSound();
        CoreSound::TearDown();
    }
};

TEST_F(CoreGameSound, BackgroundStartsAndReleaseClosesDown) {
    ASSERT_TRUE(StartSound());
    EXPECT_TRUE(sound.performance);
    ASSERT_TRUE(LoadBackgroundSound(settings.backgroundSound.c_str()));
    ASSERT_TRUE(PlayBackgroundSound());
    EXPECT_EQ(Mix_Playing(0), 1);
    PlatSegment* hit = LoadCharacterSound("Media\\Tune.wav");
    ASSERT_NE(hit, nullptr);
    PlaySecondarySound(hit);
    EXPECT_EQ(Mix_Playing(-1), 2);
    ReleaseSound();
    EXPECT_FALSE(sound.performance);
    EXPECT_EQ(sound.backgroundSegment, nullptr);
    EXPECT_EQ(PlatLoadSegment("Media\\Tune.wav"), nullptr);  // the device is closed
    PlatReleaseSegment(hit);
}

TEST_F(CoreGameSound, BackgroundNamesThatCannotBeLoaded) {
    ASSERT_TRUE(StartSound());
    Write("outside.wav", MakeWave(22050, 100));
    std::string longName(1100, 'a');  // the path would pass 1024 characters
    const char* names[] = {"",           "missing.wav", "..\\outside.wav", "../outside.wav",
                           "/etc/passwd", "c:\\x.wav",   longName.c_str()};
    for (const char* name : names) {
        settings.backgroundSound = name;
        EXPECT_FALSE(LoadBackgroundSound(settings.backgroundSound.c_str())) << name;
        EXPECT_EQ(sound.backgroundSegment, nullptr);
        EXPECT_FALSE(PlayBackgroundSound());
    }
    EXPECT_EQ(LoadCharacterSound("Media\\missing.wav"), nullptr);
}

TEST_F(CoreGameSound, CharacterSoundsNeedThePerformanceMadeBeforeThem) {
    // A loader (maybe on the connection thread) opens no audio device: with
    // none open its sound fails, and the device stays closed.
    ASSERT_FALSE(sound.performance);
    EXPECT_EQ(LoadCharacterSound("Media\\Tune.wav"), nullptr);
    EXPECT_FALSE(sound.performance);
    EXPECT_EQ(Mix_QuerySpec(nullptr, nullptr, nullptr), 0);

    // Sound on: the main thread makes it before the characters load.
    const int32_t playSound = settings.playSound;
    settings.playSound = 1;
    ASSERT_TRUE(MakeSoundReady());
    EXPECT_TRUE(sound.performance);
    PlatSegment* hit = LoadCharacterSound("Media\\Tune.wav");
    ASSERT_NE(hit, nullptr);
    PlaySecondarySound(hit);
    EXPECT_EQ(Mix_Playing(-1), 1);
    EXPECT_TRUE(MakeSoundReady()) << "made once, then taken as it is";
    ReleaseSound();
    PlatReleaseSegment(hit);
    settings.playSound = playSound;
}

}  // namespace
