/*
 * Builds WAV files in memory, little-endian, from fields that a test can make agree or contradict
 * one another. Pcm16Wav, Pcm8Wav and ImaAdpcmWav fill a WavBuilder with matching values, the With
 * methods then override single parts, and Build lays out the chunks. EncodeImaAdpcmStereo makes
 * the blocks that ImaAdpcmWav wraps, and both must be given the same blockAlign. SineWave supplies
 * 16-bit samples as input.
 */
#include "support/wav_builder.h"

#include <algorithm>
#include <cmath>

void Append16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}

void Append32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

void AppendTag(std::vector<uint8_t>& out, const std::string& tag) {
  // Short tags are filled up with spaces, so "fmt" becomes "fmt ", and longer ones are cut to four
  // characters.
  for (size_t i = 0; i < 4; ++i) out.push_back(i < tag.size() ? static_cast<uint8_t>(tag[i]) : ' ');
}

WavBuilder& WavBuilder::WithFact(uint32_t sampleCount) {
  // There is one middle chunk, written between the format and the data, so this replaces any set
  // before.
  middleTag = "fact";
  middleSizeField = 4;
  middleContent.clear();
  Append32(middleContent, sampleCount);
  return *this;
}

WavBuilder& WavBuilder::WithDataSize(uint32_t size) {
  // A separate flag marks the size as given, so that 0 can be forced as well.
  dataSizeGiven = true;
  dataSizeField = size;
  return *this;
}

WavBuilder& WavBuilder::WithFormatSize(uint32_t size) {
  formatSizeGiven = true;
  formatSizeField = size;
  return *this;
}

std::vector<uint8_t> WavBuilder::Build() const {
  std::vector<uint8_t> record;
  Append16(record, formatTag);
  Append16(record, channels);
  Append32(record, samplesPerSecond);
  Append32(record, averageBytesPerSecond);
  Append16(record, blockAlign);
  Append16(record, bitsPerSample);
  Append16(record, extraSize);
  record.insert(record.end(), formatExtra.begin(), formatExtra.end());
  record.resize(std::max<size_t>(record.size(), formatChunkBytes), 0);
  // The record has 18 bytes plus formatExtra before it is fitted to formatChunkBytes. A size of 16
  // drops extraSize, as in a plain PCM header, 18 keeps it, and a larger size is filled with
  // zeros.
  record.resize(formatChunkBytes);

  std::vector<uint8_t> body;
  AppendTag(body, waveTag);
  AppendTag(body, formatTagName);
  // A forced size changes this field only; the chunk still has formatChunkBytes bytes.
  Append32(body, formatSizeGiven ? formatSizeField : formatChunkBytes);
  body.insert(body.end(), record.begin(), record.end());
  if (!middleTag.empty()) {
    AppendTag(body, middleTag);
    Append32(body, middleSizeField);
    body.insert(body.end(), middleContent.begin(), middleContent.end());
  }
  AppendTag(body, dataTag);
  Append32(body, dataSizeGiven ? dataSizeField : static_cast<uint32_t>(data.size()));
  body.insert(body.end(), data.begin(), data.end());

  std::vector<uint8_t> file;
  AppendTag(file, riffTag);
  // body begins with the wave tag, so the size covers everything after the first 8 bytes of the
  // file, as RIFF counts it.
  Append32(file, static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  // Cutting comes last, so a truncated file still states its full sizes.
  if (truncateTo < file.size()) file.resize(truncateTo);
  return file;
}

WavBuilder Pcm16Wav(uint16_t channels, uint32_t rate, const std::vector<int16_t>& samples) {
  WavBuilder wav;
  wav.formatTag = 1;
  wav.channels = channels;
  wav.samplesPerSecond = rate;
  wav.blockAlign = static_cast<uint16_t>(2 * channels);
  // At 22050 Hz in stereo, blockAlign is 4 and the byte rate 88200.
  wav.averageBytesPerSecond = rate * wav.blockAlign;
  wav.bitsPerSample = 16;
  wav.formatChunkBytes = 16;
  for (int16_t sample : samples) Append16(wav.data, static_cast<uint16_t>(sample));
  return wav;
}

WavBuilder Pcm8Wav(uint16_t channels, uint32_t rate, const std::vector<uint8_t>& samples) {
  WavBuilder wav;
  wav.formatTag = 1;
  wav.channels = channels;
  wav.samplesPerSecond = rate;
  wav.blockAlign = channels;
  wav.averageBytesPerSecond = rate * channels;
  wav.bitsPerSample = 8;
  wav.formatChunkBytes = 16;
  wav.data = samples;
  return wav;
}

WavBuilder ImaAdpcmWav(uint32_t rate, uint16_t blockAlign, const std::vector<uint8_t>& blocks) {
  WavBuilder wav;
  wav.formatTag = 0x11;
  wav.channels = 2;
  wav.samplesPerSecond = rate;
  wav.blockAlign = blockAlign;
  wav.bitsPerSample = 4;
  wav.extraSize = 0;
  wav.formatChunkBytes = 18;
  // A block starts with 4 header bytes per channel, which hold one frame. Each further byte holds
  // two 4-bit samples, shared by two channels, so it adds one frame: blockAlign - 8 + 1. A block
  // of 1024 bytes has 1017 frames. blockAlign must be above 7, since frames is a divisor below.
  const uint32_t frames = blockAlign - 7u;
  // The average byte rate of a standard stereo IMA ADPCM file.
  wav.averageBytesPerSecond =
      static_cast<uint32_t>(static_cast<uint64_t>(rate) * blockAlign / frames);
  wav.data = blocks;
  // The data chunk states the decoded size, 4 bytes per 16-bit stereo frame, not the bytes that
  // follow: two blocks of 1024 bytes give 2 * 1017 * 4 = 8136. The division drops an incomplete
  // last block.
  wav.WithDataSize(static_cast<uint32_t>(blocks.size() / blockAlign * frames * 4));
  return wav;
}

namespace {

const int kSteps[89] = {
    7,     8,     9,     10,    11,    12,    13,    14,    16,    17,    19,   21,    23,
    25,    28,    31,    34,    37,    41,    45,    50,    55,    60,    66,   73,    80,
    88,    97,    107,   118,   130,   143,   157,   173,   190,   209,   230,  253,   279,
    307,   337,   371,   408,   449,   494,   544,   598,   658,   724,   796,  876,   963,
    1060,  1166,  1282,  1411,  1552,  1707,  1878,  2066,  2272,  2499,  2749, 3024,  3327,
    3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845,  8630,  9493, 10442, 11487,
    12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Indexed by the low three bits of a nibble: small differences lower the step index by one, large
// ones raise it faster.
const int kIndexChange[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

struct EncoderState {
  int predictor = 0;
  int index = 0;
};

// Chooses the nibble whose reconstruction comes closest to target, and moves
// the state the way a decoder will.
uint8_t EncodeSample(EncoderState& state, int target) {
  const int step = kSteps[state.index];
  int best = 0;
  int bestPredictor = state.predictor;
  long bestError = -1;
  for (int nibble = 0; nibble < 16; ++nibble) {
    // Each part is shifted and truncated separately, as an IMA decoder does it. With step 7,
    // nibble 7 gives 0 + 7 + 3 + 1 = 11, where one multiplication by 15/8 would give 13.
    int diff = step >> 3;
    if (nibble & 4) diff += step;
    if (nibble & 2) diff += step >> 1;
    if (nibble & 1) diff += step >> 2;
    int predictor = (nibble & 8) ? state.predictor - diff : state.predictor + diff;
    predictor = std::min(32767, std::max(-32768, predictor));
    const long error = std::labs(static_cast<long>(predictor) - target);
    // The negative start value lets the first nibble in. On equal errors the lower nibble stays,
    // so silence at step 7 is coded as 0 and not as 8.
    if (bestError < 0 || error < bestError) {
      bestError = error;
      best = nibble;
      bestPredictor = predictor;
    }
  }
  // The state follows the reconstructed value, not the target, so coding errors do not build up
  // between encoder and decoder.
  state.predictor = bestPredictor;
  state.index = std::min(88, std::max(0, state.index + kIndexChange[best & 7]));
  return static_cast<uint8_t>(best);
}

}  // namespace

std::vector<uint8_t> EncodeImaAdpcmStereo(const std::vector<int16_t>& interleaved,
                                          uint16_t blockAlign) {
  const size_t framesPerBlock = blockAlign - 7u;
  const size_t frames = interleaved.size() / 2;
  // Rounded up, so a partly filled last block is still written; no input gives no blocks.
  const size_t blocks = (frames + framesPerBlock - 1) / framesPerBlock;
  auto sampleAt = [&](size_t frame, int channel) -> int {
    if (frames == 0) return 0;
    // Frames past the end repeat the last one, which fills the final block without a jump to zero.
    return interleaved[std::min(frame, frames - 1) * 2 + channel];
  };
  std::vector<uint8_t> out;
  for (size_t block = 0; block < blocks; ++block) {
    const size_t first = block * framesPerBlock;
    // The state starts anew in each block, so blocks decode independently. Its index of 0 matches
    // the zero byte written after the predictor.
    EncoderState state[2];
    for (int channel = 0; channel < 2; ++channel) {
      state[channel].predictor = sampleAt(first, channel);
      Append16(out, static_cast<uint16_t>(state[channel].predictor));
      out.push_back(0);
      out.push_back(0);
    }
    // After the headers come groups of 4 bytes for the first channel and 4 for the second, 8
    // frames in all. blockAlign must be a multiple of 8 for the groups to fill the block: 1024
    // gives 127 groups.
    const size_t groups = (blockAlign - 8u) / 8;
    for (size_t group = 0; group < groups; ++group) {
      for (int channel = 0; channel < 2; ++channel) {
        for (int byte = 0; byte < 4; ++byte) {
          const size_t frame = first + 1 + group * 8 + byte * 2;
          const uint8_t low = EncodeSample(state[channel], sampleAt(frame, channel));
          const uint8_t high = EncodeSample(state[channel], sampleAt(frame + 1, channel));
          // The earlier frame goes into the low nibble.
          out.push_back(static_cast<uint8_t>(low | high << 4));
        }
      }
    }
  }
  return out;
}

std::vector<int16_t> SineWave(uint32_t rate, double frequency, double peak, size_t frames,
                              int channels) {
  std::vector<int16_t> out;
  out.reserve(frames * channels);
  const double pi = std::acos(-1.0);
  for (size_t i = 0; i < frames; ++i) {
    const double value = peak * std::sin(2 * pi * frequency * static_cast<double>(i) / rate);
    // All channels get the same value. peak must stay within 32767, or the rounded value does not
    // fit the sample.
    for (int c = 0; c < channels; ++c) out.push_back(static_cast<int16_t>(std::lround(value)));
  }
  return out;
}
