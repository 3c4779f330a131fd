#include "mp3/kl3_audio_decoder.h"

#include <algorithm>
#include <cstring>

#include "mp3/static_tables.h"

namespace ksound {

namespace {

// Row of bandBoundaryTable for MPEG 2.5; rows 0 and 1 are indexed directly by versionBit.
constexpr int kMpeg25Row = 2;

}  // namespace

KL3AudioDecoder::KL3AudioDecoder()
    : ChannelStage(&KL3AudioDecoder::EveryChannelStage),
      OutputStage(&KL3AudioDecoder::TwoChannelOutputStage),
      frameDecoder(&KL3AudioDecoder::DecodeFrameMpeg1),
      dsp(&DspKernelsFor(DspPath::kPortable)),
      bandWidths{},
      bandEnds{},
      bitReader{},
      outputFormat{},
      usedSubbands(32),
      bigValueLineLimit(kGranuleLines),
      shortBigValueLineLimit(kGranuleLines),
      shortLineLimit(kGranuleLines),
      longLineLimit(kGranuleLines),
      subbandLimit(32),
      mixedLongBands(0),
      gainOffset(0),
      isMpeg25(0),
      versionBit(0),
      sampleRateIndex(0),
      paddingBit(0),
      mode(0),
      modeExtension(0),
      msStereo(0),
      intensityStereo(0),
      crcBytes(0),
      channelCount(0),
      frameLength(0),
      paddedFrameLength(0),
      main_data_begin(0),
      scfsi{},
      frameOutputBytes(0),
      granuleOutputBytes(0),
      silenceByte(0),
      reservoirFill(0),
      frameDataStart(0),
      bitPosition(0),
      granuleInfo{},
      scaleFactors{},
      lsfIntensityInfo{},
      requantInfo{},
      nonzeroLines{},
      bitsRead{},
      lsfGranuleSlot(0),
      spectrum{},
      hybridOutput{},
      synthesis{},
      tables{},
      reservoir{} {
  InitDecoderTables(tables);
  synthesis.synthesisCosinesPending = 1;
}

KL3AudioDecoder::~KL3AudioDecoder() = default;

SetupRefusal FindSetupRefusal(const FrameHeader& header) {
  if (header.layerCode != 1) return SetupRefusal::kNotLayerThree;
  if (header.sampleRateIndex < 0 || header.sampleRateIndex > 2 || (header.versionBit & ~1) != 0)
    return SetupRefusal::kReservedSampleRate;
  return SetupRefusal::kNone;
}

int32_t KL3AudioDecoder::Setup(const FrameHeader& header, int32_t length) {
  frameDataStart = 0;
  reservoirFill = 0;
  if (FindSetupRefusal(header) != SetupRefusal::kNone) return 0;

  frameLength = length;
  mixedLongBands = header.versionBit == 1 ? 8 : 6;

  const bool mpeg25 = header.IsMpeg25();
  const int32_t sampleRate = header.SampleRateHz();

  subbandLimit = std::min((sampleRate / 2 + 1536000) / sampleRate, 31);

  const int version = mpeg25 ? kMpeg25Row : header.versionBit;
  const int32_t* longBounds = bandBoundaryTable[version][header.sampleRateIndex];
  const int32_t* shortBounds = longBounds + kLongBoundaries;
  int32_t longLines = longBounds[22];
  int32_t shortLines = 3 * shortBounds[13];
  if (version != 1) {
    // MPEG-2 and MPEG 2.5 drop their last scale-factor band.
    longLines = longBounds[21];
    shortLines = 3 * shortBounds[12];
  }
  bigValueLineLimit = std::min(longLines + 8, kLinesPerSubband * subbandLimit);
  longLineLimit = std::min(longLines, bigValueLineLimit);
  // Short blocks are coded band by band and, within a band, window after
  // window: a limit in coded order below the last band's end would cut the
  // top of window 2 alone. Their lines are kept up to the last short band
  // that is dropped (none in MPEG-1), and the sub-band limit of the back end
  // drops the same top sub-band of every window as of a long block. Their
  // Huffman data runs at least as far as a long block's, so that the count1
  // quadruple that straddles the cut is decoded whole.
  shortLineLimit = shortLines;
  shortBigValueLineLimit = std::max(bigValueLineLimit, shortLineLimit);
  usedSubbands = (bigValueLineLimit + kLinesPerSubband - 1) / kLinesPerSubband;

  gainOffset = 0;
  silenceByte = 0;

  const int32_t samples = header.versionBit == 1 ? 1152 : 576;
  const int32_t channels = header.mode == 3 ? 1 : 2;
  if (channels == 1) {
    OutputStage = &KL3AudioDecoder::OneChannelOutputStage;
    ChannelStage = &KL3AudioDecoder::FirstChannelStage;
  } else {
    OutputStage = &KL3AudioDecoder::TwoChannelOutputStage;
    ChannelStage = &KL3AudioDecoder::EveryChannelStage;
  }
  outputFormat = OutputFormat{channels, samples * channels, sampleRate, 16, length};
  frameOutputBytes = 2 * samples * channels;
  granuleOutputBytes = frameOutputBytes / 2;

  for (int k = 0; k < 22; ++k) {
    bandEnds[k] = longBounds[k + 1];
    bandWidths[k] = longBounds[k + 1] - longBounds[k];
  }
  for (int k = 0; k < 13; ++k) {
    bandEnds[22 + k] = 3 * shortBounds[k + 1];
    bandWidths[22 + k] = shortBounds[k + 1] - shortBounds[k];
  }

  MapLinesToLongBands(bandWidths, longBandOfLine);
  BuildDecoderTables(tables);
  if (synthesis.synthesisCosinesPending == 1) {
    BuildSynthesisCosines(synthesis);
    synthesis.synthesisCosinesPending = 0;
  }

  std::memset(synthesis.synthesisRing, 0, sizeof(synthesis.synthesisRing));
  synthesis.ringPosition[0] = 0;
  synthesis.ringPosition[1] = 0;
  std::memset(hybridOutput, 0, sizeof(hybridOutput));
  std::memset(spectrum, 0, sizeof(spectrum));

  dsp = &DspKernelsFor(ChooseDspPath());
  frameDecoder = header.versionBit == 1 ? &KL3AudioDecoder::DecodeFrameMpeg1
                                        : &KL3AudioDecoder::DecodeFrameLsf;
  return 1;
}

// All fields are zero until a Setup succeeds; a refused one leaves the previous format.
void KL3AudioDecoder::GetOutputFormat(OutputFormat& format) const { format = outputFormat; }

}  // namespace ksound
