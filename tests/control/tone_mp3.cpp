/*
 * Makes sine-tone MP3 files by running sox and lame through the shell, and counts the frames of
 * such a file. ToneMp3 first tries to read a finished track from the build tree; only if that
 * yields no bytes does it synthesise a WAV, encode it and rename the result into place for later
 * callers. A failing command is reported as a test failure and gives an empty result.
 */
#include "tone_mp3.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "mp3/frame_header.h"

namespace ksound {

namespace {

// A file that cannot be opened gives an empty vector, which ToneMp3 takes to mean that the track
// has yet to be made.
std::vector<uint8_t> ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(file)),
                              std::istreambuf_iterator<char>());
}

bool Run(const std::string& command) {
  const int status = std::system((command + " >/dev/null 2>&1").c_str());
  EXPECT_EQ(status, 0) << command;
  return status == 0;
}

}  // namespace

std::vector<uint8_t> ToneMp3(int frequency, int seconds) {
  const std::string folder = std::string(KSOUND_BINARY_DIR) + "/tests/control_tracks";
  const std::string name = "tone_" + std::to_string(frequency) + "hz_" + std::to_string(seconds) +
                           "s_22050_mono_48k.mp3";
  const std::string path = folder + "/" + name;
  std::vector<uint8_t> bytes = ReadAll(path);
  if (!bytes.empty()) return bytes;

  std::error_code error;
  std::filesystem::create_directories(folder, error);
  // Suites run in parallel processes: each makes its own copy under a name of
  // its own and renames it into place, so no reader sees half a file.
  const std::string scratch = path + "." + std::to_string(getpid());
  const std::string wav = scratch + ".wav";
  const std::string mp3 = scratch + ".mp3";
  // The && keeps lame from running when sox has produced no WAV.
  const bool made =
      Run("sox -n -r 22050 -c 1 -b 16 '" + wav + "' synth " + std::to_string(seconds) + " sine " +
          std::to_string(frequency) + " vol 0.5") &&
      Run("lame --quiet -m m -b 48 '" + wav + "' '" + mp3 + "'");
  std::filesystem::remove(wav, error);
  if (!made) {
    std::filesystem::remove(mp3, error);
    return {};
  }
  std::filesystem::rename(mp3, path, error);
  EXPECT_FALSE(error) << "cannot move " << mp3 << " to " << path << ": " << error.message();
  // If the rename failed, the track is still under its scratch name and is read from there before
  // being removed.
  bytes = ReadAll(error ? mp3 : path);
  std::filesystem::remove(mp3, error);
  EXPECT_FALSE(bytes.empty()) << path;
  return bytes;
}

size_t Mp3FrameCount(const std::vector<uint8_t>& file) {
  size_t frames = 0;
  size_t at = 0;
  while (at + 4 <= file.size()) {
    FrameHeader header;
    const int32_t length = header.ParseHeader(file.data() + at);
    if (length <= 0) break;
    ++frames;
    // The parsed length leaves out the padding byte. At 48 kbit/s and 22050 Hz a frame averages 72
    // * 48000 / 22050 = 156.7 bytes, so lengths of 156 and 157 mix.
    at += static_cast<size_t>(length + header.paddingBit);
  }
  return frames;
}

}  // namespace ksound
