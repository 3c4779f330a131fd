// The command line of ksound-play, read without running anything.
#include "play_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ksound_play::ParsePlayOptions;
using ksound_play::PlayOptions;

// The pointers in argv borrow from arguments, which lives until this function returns. The loop
// therefore has to take each string by reference; a pointer into a per-iteration copy would
// dangle. The program name fills index 0, and no null pointer closes the array, so the count is
// its only bound.
bool Parse(std::vector<std::string> arguments, PlayOptions& options, std::string& error) {
  std::vector<const char*> argv = {"ksound-play"};
  for (const std::string& argument : arguments) argv.push_back(argument.c_str());
  return ParsePlayOptions(static_cast<int>(argv.size()), argv.data(), options, error);
}

// Here --volume follows the music name, so options are still recognised after the first file; the
// first plain name is the music and later ones are effects.
TEST(PlayOptions, MusicThenEffectsWithEveryOption) {
  PlayOptions options;
  std::string error;
  ASSERT_TRUE(Parse({"--loop", "m.mp3", "--volume", "2500", "a.wav", "b.wav"}, options, error))
      << error;
  EXPECT_TRUE(options.loop);
  EXPECT_EQ(options.volume, 2500);
  EXPECT_EQ(options.music, "m.mp3");
  EXPECT_EQ(options.effects, (std::vector<std::string>{"a.wav", "b.wav"}));
  EXPECT_EQ(options.out, "");
  EXPECT_EQ(options.scene, "");
}

TEST(PlayOptions, DefaultsAndRenderAndScene) {
  PlayOptions options;
  std::string error;
  ASSERT_TRUE(Parse({"--out", "x.wav", "m.mp3"}, options, error)) << error;
  EXPECT_FALSE(options.loop);
  EXPECT_EQ(options.volume, 10000);
  EXPECT_EQ(options.out, "x.wav");
  EXPECT_TRUE(options.effects.empty());

  // The same options object is parsed into again while it still holds m.mp3, so an empty music
  // name shows that a parse does not keep earlier values.
  ASSERT_TRUE(Parse({"--scene", "walk.scene", "--out", "x.wav"}, options, error)) << error;
  EXPECT_EQ(options.scene, "walk.scene");
  EXPECT_EQ(options.music, "");
}

// Both names begin with a dash and would otherwise be read as options.
TEST(PlayOptions, DoubleDashEndsTheOptions) {
  PlayOptions options;
  std::string error;
  ASSERT_TRUE(Parse({"--", "--odd-name.mp3", "-e.wav"}, options, error)) << error;
  EXPECT_EQ(options.music, "--odd-name.mp3");
  EXPECT_EQ(options.effects, (std::vector<std::string>{"-e.wav"}));
}

// 100 per decibel below 10000, as the library reads the music volume.
TEST(PlayOptions, VolumeInDecibels) {
  // For -6 the sum is 10000 - 6 * 100 = 9400, and -0.5 gives 9950, so fractions must survive the
  // conversion. The lowest value, -100, lands exactly on 0.
  const struct {
    const char* decibels;
    int volume;
  } cases[] = {{"0", 10000}, {"-6", 9400}, {"-50", 5000}, {"-0.5", 9950}, {"-100", 0}};
  for (const auto& item : cases) {
    SCOPED_TRACE(item.decibels);
    PlayOptions options;
    std::string error;
    ASSERT_TRUE(Parse({"--volume-db", item.decibels, "m.mp3"}, options, error)) << error;
    EXPECT_EQ(options.volume, item.volume);
  }
}

// No music is named either, which is an error without --help.
TEST(PlayOptions, HelpWinsOverEverythingAfterIt) {
  PlayOptions options;
  std::string error;
  ASSERT_TRUE(Parse({"--help", "--bogus"}, options, error));
  EXPECT_TRUE(options.help);
}

TEST(PlayOptions, RefusesBadCommandLines) {
  struct Case {
    std::vector<std::string> arguments;
    const char* error;
  };
  // The numeric cases cover both sides of the range, trailing text, an empty value and a number
  // too large for 64 bits. The nan case matters because it compares false with both limits, so a
  // test for "too low or too high" alone would accept it.
  const Case cases[] = {
      {{}, "no MUSIC.mp3 given"},
      {{"--volume"}, "--volume needs a value"},
      {{"--volume", "-1", "m.mp3"}, "--volume takes a whole number from 0 to 10000, not '-1'"},
      {{"--volume", "10001", "m.mp3"}, "not '10001'"},
      {{"--volume", "5x", "m.mp3"}, "not '5x'"},
      {{"--volume", "", "m.mp3"}, "not ''"},
      {{"--volume", "99999999999999999999", "m.mp3"}, "--volume takes a whole number"},
      {{"--out", "", "m.mp3"}, "--out needs a file name"},
      {{"--scene", ""}, "--scene needs a file name"},
      {{"-x", "m.mp3"}, "unknown option '-x'"},
      {{"--loop", "--out", "x.wav", "m.mp3"}, "--loop cannot be rendered with --out"},
      {{"--scene", "s", "m.mp3"}, "--scene names its own tracks and effects"},
      {{"--scene", "s", "--loop"}, "--loop and --volume do not apply to a scene"},
      {{"--scene", "s", "--volume", "5"}, "--loop and --volume do not apply to a scene"},
      {{"--volume-db", "3", "m.mp3"}, "--volume-db takes decibels from -100 to 0, not '3'"},
      {{"--volume-db", "-100.5", "m.mp3"}, "not '-100.5'"},
      {{"--volume-db", "nan", "m.mp3"}, "not 'nan'"},
      {{"--volume-db", "-6dB", "m.mp3"}, "not '-6dB'"},
      {{"--volume", "5000", "--volume-db", "-6", "m.mp3"}, "give the volume once"},
  };
  for (const Case& item : cases) {
    SCOPED_TRACE(item.error);
    PlayOptions options;
    std::string error;
    EXPECT_FALSE(Parse(item.arguments, options, error));
    // A fragment is enough to match, so several cases check just the quoted value.
    EXPECT_NE(error.find(item.error), std::string::npos) << error;
  }
}

}  // namespace
