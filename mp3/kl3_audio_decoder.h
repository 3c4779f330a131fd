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
#include "mp3/frame_header.h"
#include "mp3/spectrum_cell.h"

struct OutputFormat {
  int32_t channels;
  int32_t frameSamples;  // samples per frame x channels
  int32_t sampleRate;
  int32_t bitsPerSample;
  int32_t frameBytes;    // the frame length given to Setup
};

struct DecodeResult {
  int32_t consumed;  // input bytes of the frame, padding included; 0 when refused
  int32_t produced;  // PCM bytes written
};

// Side information of one granule and channel, with the bitstream's names.
struct GranuleInfo {
  int32_t part2_3_length;
  int32_t big_values;
  int32_t global_gain;  // as read + gainOffset, - 2 under mid/side
  int32_t scalefac_compress;
  int32_t window_switching_flag;
  int32_t block_type;
  int32_t mixed_block_flag;
  int32_t table_select[3];
  int32_t subblock_gain[3];
  int32_t region0_count;
  int32_t region1_count;
  int32_t preflag;
  int32_t scalefac_scale;
  int32_t count1table_select;
};

// Band layout of a requantised granule and channel, and where its data ends.
// A part with no non-zero value records the band below its first one (-1 for
// long bands and short blocks, 2 for the short part of a mixed block), so
// that "empty" never reads as "data in the first band": intensity stereo
// starts one band above these values.
struct RequantInfo {
  int32_t isShort;
  int32_t lastNonzeroBand;  // long block: lastNonzeroLongBand; else the largest lastNonzeroShortBand
  int32_t firstShortBand;   // 0 short, 3 mixed, 12 long
  int32_t longBandCount;    // 22 long, 0 short, mixedLongBands mixed
  int32_t lastNonzeroShortBand[3];  // per window
  int32_t lastNonzeroLongBand;      // of the long bands (all of them, or a mixed block's long part)
};

// Layout of the intensity-coded right channel's MPEG-2/2.5 scale factors.
struct LsfIntensityInfo {
  int32_t bandCount[3];
  int32_t slen[3];
  int32_t intensity_scale;
};

constexpr int kReservoirBytes = 8192;
// Zero bytes after the reservoir. Side information that does not fit the data
// can send a granule's bits past the reservoir; bitPosition is clamped at its
// end, and from there the scale-factor reader and the Huffman decoders read at
// most about 48 bytes before they stop at the reader's limit. The guard holds
// those bytes as zeros.
constexpr int kReservoirGuardBytes = 128;
// Above this fill the reservoir is compacted before a frame is appended: 8192
// less room for the longest frame.
constexpr int kReservoirCompactAbove = 6692;
constexpr int kScaleFactorsPerChannel = 62;
constexpr int kShortScaleFactorBase = 23;  // index of short band 0, window 0

class KL3AudioDecoder {
 public:
  using FrameDecoder = DecodeResult& (KL3AudioDecoder::*)(DecodeResult& result,
                                                          const uint8_t* input,
                                                          void* destination);
  using ChannelStageFunction = void (KL3AudioDecoder::*)(int16_t* destination, int slot);
  using OutputStageFunction = void (KL3AudioDecoder::*)(const float* hybrid,
                                                        int16_t* destination, int channel);

  KL3AudioDecoder();
  virtual ~KL3AudioDecoder();
  KL3AudioDecoder(const KL3AudioDecoder&) = delete;
  KL3AudioDecoder& operator=(const KL3AudioDecoder&) = delete;

  // Configures the decoder for the stream whose first header this is: 1, or 0
  // when the header is refused (not Layer III, or a reserved sampling rate).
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
  int32_t ParseSideInfoMpeg1();
  int32_t ParseSideInfoLsf(int slot);
  // One granule slot of every channel, ending with ChannelStage (granule_decode.cpp).
  void DecodeGranule(int16_t* destination, int slot);
  // Scale factors, Huffman data and the clearing above the line limits of one
  // granule and channel, read from bitPosition on.
  void DecodeChannelData(int slot, int ch);
  // Scale factors (scale_factors.cpp).
  void ReadScaleFactorsMpeg1(int slot, int ch);
  void ReadScaleFactorsLsf(int slot, int ch, bool isIntensityChannel);
  // Requantisation and alias reduction (requantise.cpp).
  void Requantise(int slot, int ch);
  void AntialiasChannel(int slot, int ch);
  // Stereo processing (stereo.cpp).
  void ProcessStereo(int slot);
  void ApplyMidSide(int slot, int bound);
  void ApplyIntensityMpeg1(int slot);
  void ApplyIntensityLsf(int slot);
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

  // Band tables of the stream: 22 long bands, then 13 short bands. Short ends
  // count interleaved lines (3 x the window boundary).
  int32_t bandWidths[22 + 13];
  int32_t bandEnds[22 + 13];

  BitReader bitReader;
  OutputFormat outputFormat;

  // Stream limits.
  int32_t usedSubbands;
  int32_t bigValueLineLimit;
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
