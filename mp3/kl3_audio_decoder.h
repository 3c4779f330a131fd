// KL3AudioDecoder: MPEG audio Layer III (MPEG-1, MPEG-2, MPEG 2.5) to 16-bit
// PCM, one frame per call. All state lives inside the object; nothing is
// allocated after construction. Setup chooses, once per stream, the frame
// decoder (two granules or one), the channel stage (first channel or every
// channel) and the output stage (one channel or two interleaved), so the
// per-granule path never tests version or channel mode.
//
// The stages and the state are public so that each stage can be driven and
// inspected on its own; the player uses only ParseHeader, Setup,
// GetOutputFormat and DecodeFrame.
#pragma once

#include <cstdint>

#include "mp3/bit_reader.h"
#include "mp3/decoder_tables.h"
#include "mp3/dsp_kernels.h"
#include "mp3/frame_header.h"
#include "mp3/requantise.h"
#include "mp3/scale_factors.h"
#include "mp3/side_info.h"
#include "mp3/stereo.h"
#include "mp3/spectrum_cell.h"

namespace ksound {

struct OutputFormat {
  int32_t channels;
  int32_t frameSamples;  // samples per frame x channels
  int32_t sampleRate;
  int32_t bitsPerSample;
  int32_t frameBytes;  // the frame length given to Setup
};

struct DecodeResult {
  int32_t consumed;  // input bytes of the frame, padding included; 0 when refused
  int32_t produced;  // PCM bytes written
};

constexpr int kReservoirBytes = 8192;
// Zero bytes after the data the reservoir holds (and after the reservoir).
// Side information that does not fit the data can send a granule's bits past
// it; bitPosition is clamped at the data's end, and from there the
// scale-factor reader and the Huffman decoders read at most about 48 bytes
// before they stop at the reader's limit. The guard holds those bytes as
// zeros.
constexpr int kReservoirGuardBytes = 128;
// Above this fill the reservoir is compacted before a frame is appended: 8192
// less room for the longest frame.
constexpr int kReservoirCompactAbove = 6692;

// Why Setup refuses a stream's first header, in the order it looks.
enum class SetupRefusal : int32_t {
  kNone,
  kNotLayerThree,
  // The reserved sampling rate, which has no band row and, halved for MPEG
  // 2.5, a rate of 0 Hz; also the fields of a header ParseHeader did not fill.
  kReservedSampleRate,
};
SetupRefusal FindSetupRefusal(const FrameHeader& header);

class KL3AudioDecoder {
 public:
  using FrameDecoder = DecodeResult& (KL3AudioDecoder::*)(DecodeResult& result,
                                                          const uint8_t* input, void* destination);
  using ChannelStageFunction = void (KL3AudioDecoder::*)(int16_t* destination, int slot);
  using OutputStageFunction = void (KL3AudioDecoder::*)(const float* hybrid, int16_t* destination,
                                                        int channel);

  KL3AudioDecoder();
  virtual ~KL3AudioDecoder();
  KL3AudioDecoder(const KL3AudioDecoder&) = delete;
  KL3AudioDecoder& operator=(const KL3AudioDecoder&) = delete;

  // Configures the decoder for the stream whose first header this is: 1, or 0
  // when the header is refused (FindSetupRefusal).
  int32_t Setup(const FrameHeader& header, int32_t frameLength);
  void GetOutputFormat(OutputFormat& format) const;
  // One frame from input (the whole frame must be readable) into destination
  // (room for frameOutputBytes, 16-bit aligned).
  DecodeResult& DecodeFrame(DecodeResult& result, const uint8_t* input, void* destination) {
    return (this->*frameDecoder)(result, input, destination);
  }

  // Frame decoders (frame_decode.cpp).
  DecodeResult& DecodeFrameMpeg1(DecodeResult& result, const uint8_t* input, void* destination);
  DecodeResult& DecodeFrameLsf(DecodeResult& result, const uint8_t* input, void* destination);
  // Side information (side_info.cpp): bytes of header and side information.
  // Both read from bitReader with ReadMpeg1SideInfo or ReadLsfSideInfo and
  // take the frame's fields into the decoder.
  int32_t ParseSideInfoMpeg1();
  int32_t ParseSideInfoLsf(int slot);
  void TakeFrameFields(const FrameFields& frame, bool lsfDecoder);
  // One granule slot of every channel, ending with ChannelStage (granule_decode.cpp).
  void DecodeGranule(int16_t* destination, int slot);
  // Scale factors, Huffman data and the clearing above the line limits of one
  // granule and channel, read from bitPosition on.
  void DecodeChannelData(int slot, int ch);
  // Scale factors of a slot and channel from bitReader, with
  // ReadMpeg1ScaleFactors or ReadLsfScaleFactors (scale_factors.cpp).
  void ReadScaleFactorsMpeg1(int slot, int ch);
  void ReadScaleFactorsLsf(int slot, int ch, bool isIntensityChannel);
  // Requantisation (RequantiseChannel, requantise.cpp) and alias reduction.
  void Requantise(int slot, int ch);
  void AntialiasChannel(int slot, int ch);
  // Stereo processing (stereo.cpp): the stages of the slot, each through
  // its free function of stereo.h.
  void ProcessStereo(int slot);
  void ApplyMidSide(int slot, int bound);
  void ApplyIntensityMpeg1(int slot);
  void ApplyIntensityLsf(int slot);
  IntensityChannels IntensityChannelsOf(int slot);
  // Back end (channel_stages.cpp).
  void FirstChannelStage(int16_t* destination, int slot);
  void EveryChannelStage(int16_t* destination, int slot);
  void TransformChannel(int16_t* destination, int slot, int ch, int outputChannel);
  void OneChannelOutputStage(const float* hybrid, int16_t* destination, int channel);
  void TwoChannelOutputStage(const float* hybrid, int16_t* destination, int channel);

  // Stage pointers, chosen by Setup.
  ChannelStageFunction ChannelStage;
  OutputStageFunction OutputStage;
  FrameDecoder frameDecoder;
  // The arithmetic kernels of the back end, chosen by Setup from the
  // processor's features (dsp_kernels.h).
  const DspKernels* dsp;

  // Band tables of the stream: 22 long bands, then 13 short bands. Short ends
  // count interleaved lines (3 x the window boundary).
  int32_t bandWidths[22 + 13];
  int32_t bandEnds[22 + 13];
  // The long band of every line (MapLinesToLongBands).
  uint8_t longBandOfLine[kLongBandMapSize];

  BitReader bitReader;
  OutputFormat outputFormat;

  // Stream limits. Long blocks decode Huffman data below bigValueLineLimit
  // and keep the lines below longLineLimit; short blocks decode it below
  // shortBigValueLineLimit and keep the lines below shortLineLimit, both
  // counted in coded order. The back end transforms the sub-bands below
  // usedSubbands.
  int32_t usedSubbands;
  int32_t bigValueLineLimit;
  int32_t shortBigValueLineLimit;
  int32_t shortLineLimit;
  int32_t longLineLimit;
  int32_t subbandLimit;
  int32_t mixedLongBands;
  int32_t gainOffset;

  // Frame state, read from every frame.
  int32_t isMpeg25;
  int32_t versionBit;
  int32_t sampleRateIndex;
  int32_t paddingBit;
  int32_t mode;
  int32_t modeExtension;
  int32_t msStereo;
  int32_t intensityStereo;
  int32_t crcBytes;
  int32_t channelCount;
  int32_t frameLength;
  int32_t paddedFrameLength;
  int32_t main_data_begin;
  int32_t scfsi[2];
  int32_t frameOutputBytes;
  int32_t granuleOutputBytes;
  int32_t silenceByte;

  // Main data.
  int32_t reservoirFill;
  int32_t frameDataStart;
  int32_t bitPosition;

  // Granule data, by [slot][channel] unless stated.
  GranuleInfo granuleInfo[2][2];
  int32_t scaleFactors[2][2][kScaleFactorsPerChannel];
  LsfIntensityInfo lsfIntensityInfo;
  RequantInfo requantInfo[2][2];
  int32_t nonzeroLines[2][2];
  // Bits the scale factors and the Huffman data of the last decode of each
  // slot and channel took; equal to part2_3_length in a well-formed stream.
  int32_t bitsRead[2][2];
  int32_t lsfGranuleSlot;
  SpectrumCell spectrum[2][2][kGranuleLines];  // [channel][slot][line]

  float hybridOutput[kGranuleLines];
  SynthesisState synthesis;
  DecoderTables tables;

  // Last, so that nothing but the guard lies between the reservoir and the
  // end of the object.
  uint8_t reservoir[kReservoirBytes + kReservoirGuardBytes];
};

static_assert(sizeof(KL3AudioDecoder) < 40 * 1024, "the decoder stays under 40 KB");

}  // namespace ksound
