// The portable DirectSound objects in virtual time: a device on the manual
// output, buffers made from sample vectors, the mixed output read back, and
// the measures the tests make of it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "ksound/portable.h"
#include "platform/platform.h"
#include "platform/portable/test_hooks.h"

namespace platform_test {

constexpr DWORD kVoiceFlags =
    DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;
constexpr DWORD kStreamFlags = DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLVOLUME |
                               DSBCAPS_CTRLPOSITIONNOTIFY | DSBCAPS_GLOBALFOCUS |
                               DSBCAPS_GETCURRENTPOSITION2;

inline WAVEFORMATEX Pcm(DWORD rate, WORD channels, WORD bits) {
  WAVEFORMATEX format;
  std::memset(&format, 0, sizeof format);
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = channels;
  format.nSamplesPerSec = rate;
  format.wBitsPerSample = bits;
  format.nBlockAlign = static_cast<WORD>(channels * bits / 8);
  format.nAvgBytesPerSec = rate * format.nBlockAlign;
  return format;
}

// Samples on the 16-bit scale, interleaved, in the bytes of format.
inline std::vector<uint8_t> Encode(const std::vector<int>& samples, const WAVEFORMATEX& format) {
  std::vector<uint8_t> bytes;
  for (int value : samples) {
    if (format.wBitsPerSample == 8) {
      bytes.push_back(static_cast<uint8_t>((value >> 8) + 128));
    } else {
      const int16_t sample = static_cast<int16_t>(value);
      bytes.push_back(static_cast<uint8_t>(sample & 0xFF));
      bytes.push_back(static_cast<uint8_t>((sample >> 8) & 0xFF));
    }
  }
  return bytes;
}

// frames of a sine per channel (frequency[c] Hz) at amplitude on the 16-bit scale.
inline std::vector<int> Sine(const WAVEFORMATEX& format, uint32_t frames,
                             const std::vector<double>& frequency, double amplitude) {
  std::vector<int> samples;
  for (uint32_t n = 0; n < frames; ++n)
    for (unsigned c = 0; c < format.nChannels; ++c)
      samples.push_back(static_cast<int>(
          std::lround(amplitude * std::sin(2 * M_PI * frequency[c] * n / format.nSamplesPerSec))));
  return samples;
}

inline std::vector<int> Constant(const WAVEFORMATEX& format, uint32_t frames, int value) {
  return std::vector<int>(static_cast<size_t>(frames) * format.nChannels, value);
}

// One channel of interleaved output of channels channels, from frame first.
inline std::vector<double> ChannelOf(const std::vector<int16_t>& samples, unsigned channels,
                                     unsigned channel, size_t first = 0, size_t count = SIZE_MAX) {
  std::vector<double> out;
  for (size_t n = first; n < samples.size() / channels && out.size() < count; ++n)
    out.push_back(samples[channels * n + channel]);
  return out;
}

inline std::vector<double> Channel(const std::vector<int16_t>& stereo, unsigned channel,
                                   size_t first = 0, size_t count = SIZE_MAX) {
  return ChannelOf(stereo, 2, channel, first, count);
}

inline double Rms(const std::vector<double>& x) {
  double sum = 0;
  for (double v : x) sum += v * v;
  return x.empty() ? 0 : std::sqrt(sum / x.size());
}

inline double Peak(const std::vector<double>& x) {
  double peak = 0;
  for (double v : x) peak = std::max(peak, std::fabs(v));
  return peak;
}

// Frequency from the zero crossings between the first and the last.
inline double ZeroCrossingFrequency(const std::vector<double>& x, double rate) {
  int crossings = 0;
  double first = -1;
  double last = -1;
  for (size_t n = 1; n < x.size(); ++n) {
    if ((x[n - 1] < 0) != (x[n] < 0)) {
      // Where the line between the two samples crosses zero.
      const double at = n - 1 + x[n - 1] / (x[n - 1] - x[n]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  if (crossings < 2) return 0;
  return (crossings - 1) / 2.0 / ((last - first) / rate);
}

// Amplitude of the component at frequency (a Goertzel bin), on the sample scale.
inline double ToneAmplitude(const std::vector<double>& x, double frequency, double rate) {
  const double w = 2 * M_PI * frequency / rate;
  const double coefficient = 2 * std::cos(w);
  double s1 = 0;
  double s2 = 0;
  for (double v : x) {
    const double s0 = v + coefficient * s1 - s2;
    s2 = s1;
    s1 = s0;
  }
  const double power = s1 * s1 + s2 * s2 - coefficient * s1 * s2;
  return 2 * std::sqrt(std::max(power, 0.0)) / x.size();
}

// Frames from the start up to the last one that is not silent on any channel.
inline size_t SoundingFrames(const std::vector<int16_t>& stereo) {
  for (size_t n = stereo.size() / 2; n > 0; --n)
    if (stereo[2 * n - 2] != 0 || stereo[2 * n - 1] != 0) return n;
  return 0;
}

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("KSOUND_OUTPUT", "manual@22050", 1);
    ksound_test::ResetPlatform();
    baseline = ksound_test::CountLiveObjects();
  }

  void TearDown() override {
    ReleaseAll();
    ksound_test::ResetPlatform();
    EXPECT_EQ(ksound_test::CountLiveObjects(), baseline) << "objects left behind";
  }

  void ReleaseAll() {
    for (auto it = buffers.rbegin(); it != buffers.rend(); ++it) (*it)->Release();
    buffers.clear();
    if (primary != nullptr) primary->Release();
    primary = nullptr;
    if (device != nullptr) device->Release();
    device = nullptr;
  }

  // A device at priority level with its primary buffer set to format.
  void OpenDevice(const WAVEFORMATEX& format = Pcm(22050, 2, 16)) {
    ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
    ASSERT_EQ(device->SetCooperativeLevel(window, DSSCL_PRIORITY), DS_OK);
    DSBUFFERDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
    ASSERT_EQ(device->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
    WAVEFORMATEX wanted = format;
    ASSERT_EQ(primary->SetFormat(&wanted), DS_OK);
  }

  // A secondary buffer holding bytes; kept for release at the end.
  IDirectSoundBuffer* MakeBuffer(const WAVEFORMATEX& format, const std::vector<uint8_t>& bytes,
                                 DWORD flags = kVoiceFlags) {
    WAVEFORMATEX copy = format;
    DSBUFFERDESC desc;
    std::memset(&desc, 0, sizeof desc);
    desc.dwSize = sizeof desc;
    desc.dwFlags = flags;
    desc.dwBufferBytes = static_cast<DWORD>(bytes.size());
    desc.lpwfxFormat = &copy;
    IDirectSoundBuffer* buffer = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), DS_OK);
    if (buffer == nullptr) return nullptr;
    buffers.push_back(buffer);
    Write(buffer, 0, bytes);
    return buffer;
  }

  IDirectSoundBuffer* Duplicate(IDirectSoundBuffer* original) {
    IDirectSoundBuffer* duplicate = nullptr;
    EXPECT_EQ(device->DuplicateSoundBuffer(original, &duplicate), DS_OK);
    if (duplicate != nullptr) buffers.push_back(duplicate);
    return duplicate;
  }

  static void Write(IDirectSoundBuffer* buffer, DWORD offset, const std::vector<uint8_t>& bytes) {
    void* first = nullptr;
    DWORD firstBytes = 0;
    void* second = nullptr;
    DWORD secondBytes = 0;
    ASSERT_EQ(buffer->Lock(offset, static_cast<DWORD>(bytes.size()), &first, &firstBytes, &second,
                           &secondBytes, 0),
              DS_OK);
    std::memcpy(first, bytes.data(), firstBytes);
    if (second != nullptr) std::memcpy(second, bytes.data() + firstBytes, secondBytes);
    ASSERT_EQ(buffer->Unlock(first, firstBytes, second, secondBytes), DS_OK);
  }

  // Mixes frames of output and gives them, interleaved as the primary format.
  static std::vector<int16_t> Render(unsigned frames) {
    ksound_test::StartCapture();
    KSoundPortableAdvance(frames);
    return ksound_test::TakeCapture();
  }

  static DWORD Status(IDirectSoundBuffer* buffer) {
    DWORD status = 0xFFFFFFFF;
    EXPECT_EQ(buffer->GetStatus(&status), DS_OK);
    return status;
  }

  static DWORD PlayCursor(IDirectSoundBuffer* buffer) {
    DWORD play = 0xFFFFFFFF;
    DWORD write = 0xFFFFFFFF;
    EXPECT_EQ(buffer->GetCurrentPosition(&play, &write), DS_OK);
    return play;
  }

  HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x7E57));
  IDirectSound* device = nullptr;
  IDirectSoundBuffer* primary = nullptr;
  std::vector<IDirectSoundBuffer*> buffers;
  ksound_test::LiveObjects baseline{};
};

}  // namespace platform_test
