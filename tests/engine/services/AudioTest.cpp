/*
 * Runs the audio service against generated WAV files, once with SDL's dummy device and once with
 * no device at all. Both runs share the same expectations: what is playing, the effect ids and the
 * recorded history must not depend on whether sound can come out. The fixture writes the files,
 * picks the driver, opens the audio and points its path resolver at a temporary folder, in that
 * order. A separate test redirects the process's stderr to see what opening through ALSA prints.
 */
#include "engine/services/Audio.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/common/TempDir.h"

namespace {

using Event = eng::Audio::Event;

// A short PCM WAV of silence, enough for both the music and the effect loaders.
void WriteWav(const std::string& path) {
  // 2205 samples at 22050 a second last 0.1 s. At two bytes each that is 4410 bytes of data.
  const uint32_t rate = 22050, samples = 2205;
  const uint32_t data_bytes = samples * 2;
  std::vector<uint8_t> b;
  // WAV numbers are little-endian, so the low byte goes first whatever the byte order of the host.
  auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i))); };
  auto u16 = [&](uint16_t v) { b.push_back(static_cast<uint8_t>(v)); b.push_back(static_cast<uint8_t>(v >> 8)); };
  auto tag = [&](const char* t) { b.insert(b.end(), t, t + 4); };
  // The RIFF size leaves out its own 8-byte header: 4 for WAVE, 24 for the fmt chunk and 8 for the
  // data header make 36, plus 4410 is 4446.
  tag("RIFF"); u32(36 + data_bytes); tag("WAVE");
  // Format 1 is PCM, followed by one channel, the sample rate, bytes per second, bytes per sample
  // frame and bits per sample.
  tag("fmt "); u32(16); u16(1); u16(1); u32(rate); u32(rate * 2); u16(2); u16(16);
  tag("data"); u32(data_bytes);
  b.resize(b.size() + data_bytes, 0);
  // The temporary stream closes at the end of this statement, so the file is complete on return.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                              static_cast<std::streamsize>(b.size()));
}

class AudioTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    WriteWav(dir.file("background.wav"));
    WriteWav(dir.file("click.wav"));
    // With the dummy driver SDL opens a device that plays nowhere; an unknown
    // driver gives the no-device case.
    setenv("SDL_AUDIODRIVER", GetParam() ? "dummy" : "no-such-driver", 1);
    // SDL reads the driver name from the environment when audio starts, so it has to be set before
    // this call.
    opened = audio.Open();
    audio.SetPathResolver([this](std::string_view name) { return dir.file(std::string(name)); });
  }
  void TearDown() override { audio.End(); }
  // Declared before audio and so destroyed after it: the files outlast whatever may still be using
  // them.
  mjtest::TempDir dir;
  eng::Audio audio;
  bool opened = false;
};

TEST_P(AudioTest, OpenReportsTheDevice) {
  EXPECT_EQ(opened, GetParam());
  EXPECT_EQ(audio.IsSilent(), !GetParam());
}

TEST_P(AudioTest, MusicPauseResumeStopAreTrackedAndRecorded) {
  EXPECT_FALSE(audio.IsMusicPlaying());
  audio.PreloadMusic("background.wav");
  audio.PlayMusic("background.wav", true);
  EXPECT_TRUE(audio.IsMusicPlaying());
  audio.PauseMusic();
  EXPECT_FALSE(audio.IsMusicPlaying());
  audio.ResumeMusic();
  EXPECT_TRUE(audio.IsMusicPlaying());
  audio.StopMusic();
  EXPECT_FALSE(audio.IsMusicPlaying());
  audio.ResumeMusic();  // nothing paused: stays stopped
  EXPECT_FALSE(audio.IsMusicPlaying());
  // History holds requests, not effects: the last resume is recorded though it changed nothing.
  const std::vector<Event> want = {{"preload", "background.wav"}, {"music", "background.wav"},
                                   {"pause", ""},  {"resume", ""}, {"stop", ""}, {"resume", ""}};
  EXPECT_EQ(audio.History(), want);
  audio.ClearHistory();
  EXPECT_TRUE(audio.History().empty());
}

TEST_P(AudioTest, EffectsGiveIdsAndMissingFilesGiveZero) {
  audio.PreloadEffect("click.wav");
  // Playing one file twice must give two different ids, even with no device.
  const unsigned a = audio.PlayEffect("click.wav");
  const unsigned b = audio.PlayEffect("click.wav");
  EXPECT_NE(a, 0u);
  EXPECT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(audio.PlayEffect("missing.wav"), 0u);
  audio.StopAllEffects();
  // The missing effect is recorded too, although its play call returned 0.
  const std::vector<Event> want = {{"preload", "click.wav"}, {"effect", "click.wav"},
                                   {"effect", "click.wav"},  {"effect", "missing.wav"},
                                   {"stop_effects", ""}};
  EXPECT_EQ(audio.History(), want);
}

TEST_P(AudioTest, MissingMusicDoesNotPlay) {
  audio.PlayMusic("missing.wav", true);
  EXPECT_FALSE(audio.IsMusicPlaying());
  ASSERT_EQ(audio.History().size(), 1u);
  EXPECT_EQ(audio.History()[0], (Event{"music", "missing.wav"}));
}

TEST_P(AudioTest, EndFreesEverythingAndOpenWorksAgain) {
  audio.PlayMusic("background.wav", true);
  audio.PlayEffect("click.wav");
  audio.End();
  EXPECT_FALSE(audio.IsMusicPlaying());
  // Silent after End even in the run that had a device.
  EXPECT_TRUE(audio.IsSilent());
  EXPECT_EQ(audio.Open(), GetParam());
  // The resolver is not set again, so it has to survive End and a second Open.
  audio.PlayMusic("background.wav", false);
  EXPECT_TRUE(audio.IsMusicPlaying());
  audio.End();
  audio.End();  // twice is harmless
}

// Opening through ALSA writes at most our own warning to stderr: with no sound card (as on a
// build machine) the library's own error lines are kept quiet.
TEST(AudioAlsa, OpenWritesAtMostItsOwnWarning) {
  mjtest::TempDir dir;
  const std::string path = dir.file("stderr.txt");
  std::fflush(stderr);
  // The redirect works on descriptor 2 itself, because a library writing to stderr does not go
  // through our log sink. The copy kept here brings the old target back.
  const int saved = dup(2);
  FILE* capture = std::fopen(path.c_str(), "w");
  ASSERT_NE(capture, nullptr);
  dup2(fileno(capture), 2);
  setenv("SDL_AUDIODRIVER", "alsa", 1);
  {
    // The inner scope destroys the audio while stderr is still captured, so output from its
    // destructor counts as well.
    eng::Audio audio;
    audio.Open();
    audio.End();
  }
  // Flushed before the switch back, so that buffered text ends up in the capture file.
  std::fflush(stderr);
  dup2(saved, 2);
  close(saved);
  std::fclose(capture);
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  int lines = 0;
  for (std::string line; std::getline(text, line);) {
    ++lines;
    EXPECT_EQ(line.find("ALSA lib"), std::string::npos) << line;
  }
  EXPECT_LE(lines, 1) << text.str();
}

INSTANTIATE_TEST_SUITE_P(Device, AudioTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Dummy" : "NoDevice"; });

}  // namespace
