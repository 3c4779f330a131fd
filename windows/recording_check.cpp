// recording-check RECORDING TIMELINE MUSIC_DECODE
//
// Checks what the sound server received while the Windows test host ran:
// RECORDING is the raw 16-bit stereo little-endian capture of the server's
// null sink at the sample rate of MUSIC_DECODE, TIMELINE the host's
// "name milliseconds" marks, MUSIC_DECODE the portable build's decode of the
// same MP3 as a 16-bit stereo WAV file. The host's clock is tied to the
// recording by the first effect: its mark is the first sound in the capture.
//
// Prints one PASS or FAIL line per check; the exit status is 0 when all pass.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

// RMS levels, in 16-bit sample units, that separate sound from silence. The
// null sink writes exact zeros while nothing plays; the scenarios play at
// thousands.
constexpr double kSilentBelow = 30.0;
constexpr double kAudibleAbove = 300.0;
constexpr double kOnsetLevel = 2000.0;
// Time the host's changes may take to reach the recording.
constexpr double kMarginMs = 300.0;
constexpr double kRequiredCorrelation = 0.9;
// How soon after PlayMusic its track is heard, and how soon after a
// controller's track has ended it opens the next one (the player's play-out
// of 100 ms, a game frame): a few mixing periods of the host, where the old
// stream buffer took a second.
constexpr double kMusicStartWithinMs = 100.0;
constexpr double kNextTrackWithinMs = 250.0;

struct Stereo {
  std::vector<float> left, right;
  size_t Frames() const { return left.size(); }
};

bool ReadFile(const char* path, std::vector<char>& bytes) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

int16_t Sample(const char* at) {
  return static_cast<int16_t>(
      static_cast<uint16_t>(static_cast<uint8_t>(at[0]) | (static_cast<uint8_t>(at[1]) << 8)));
}

uint32_t Word32(const char* at) {
  return static_cast<uint32_t>(static_cast<uint8_t>(at[0])) |
         static_cast<uint32_t>(static_cast<uint8_t>(at[1])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(at[2])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(at[3])) << 24;
}

Stereo FromInterleaved(const char* data, size_t bytes) {
  Stereo pcm;
  const size_t frames = bytes / 4;
  pcm.left.resize(frames);
  pcm.right.resize(frames);
  for (size_t i = 0; i < frames; ++i) {
    pcm.left[i] = Sample(data + 4 * i);
    pcm.right[i] = Sample(data + 4 * i + 2);
  }
  return pcm;
}

// A 16-bit stereo PCM WAV file: its samples and rate.
bool ReadWav(const char* path, Stereo& pcm, uint32_t& rate) {
  std::vector<char> bytes;
  if (!ReadFile(path, bytes) || bytes.size() < 12 || std::memcmp(bytes.data(), "RIFF", 4) != 0 ||
      std::memcmp(bytes.data() + 8, "WAVE", 4) != 0)
    return false;
  bool formatOk = false;
  size_t at = 12;
  while (at + 8 <= bytes.size()) {
    const uint32_t size = Word32(bytes.data() + at + 4);
    const char* body = bytes.data() + at + 8;
    const size_t available = bytes.size() - (at + 8);
    if (std::memcmp(bytes.data() + at, "fmt ", 4) == 0 && size >= 16 && available >= 16) {
      const unsigned channels = static_cast<uint16_t>(Sample(body + 2));
      const unsigned bits = static_cast<uint16_t>(Sample(body + 14));
      rate = Word32(body + 4);
      formatOk = Sample(body) == 1 && channels == 2 && bits == 16;
    } else if (std::memcmp(bytes.data() + at, "data", 4) == 0) {
      if (!formatOk) return false;
      pcm = FromInterleaved(body, size < available ? size : available);
      return true;
    }
    at += 8 + size + (size & 1);
  }
  return false;
}

std::map<std::string, double> ReadTimeline(const char* path) {
  std::map<std::string, double> marks;
  std::ifstream in(path);
  std::string name;
  double ms;
  while (in >> name >> ms) marks[name] = ms;
  return marks;
}

class Report {
 public:
  bool Expect(bool passed, const std::string& name, const std::string& detail) {
    std::printf("%s recording: %s (%s)\n", passed ? "PASS" : "FAIL", name.c_str(), detail.c_str());
    if (!passed) ++failures;
    return passed;
  }
  int failures = 0;
};

std::string Format(const char* format, double a, double b = 0, double c = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c);
  return text;
}

// The recording, addressed in the host's milliseconds.
class Recording {
 public:
  Recording(const Stereo& pcm, uint32_t rate) : pcm(pcm), rate(rate) {}

  // The first frame louder than level, or -1.
  long FirstFrameAbove(double level) const {
    for (size_t i = 0; i < pcm.Frames(); ++i)
      if (std::fabs(pcm.left[i]) > level || std::fabs(pcm.right[i]) > level)
        return static_cast<long>(i);
    return -1;
  }
  void AlignAt(double hostMs, long frame) { originMs = hostMs - FrameToMs(frame); }

  size_t MsToFrame(double hostMs) const {
    const double frame = (hostMs - originMs) * rate / 1000.0;
    if (frame < 0) return 0;
    return frame > pcm.Frames() ? pcm.Frames() : static_cast<size_t>(frame);
  }
  double FrameToMs(size_t frame) const { return static_cast<double>(frame) * 1000.0 / rate; }
  double EndMs() const { return originMs + FrameToMs(pcm.Frames()); }

  double Rms(size_t from, size_t to) const {
    if (to <= from) return 0;
    double sum = 0;
    for (size_t i = from; i < to; ++i)
      sum += pcm.left[i] * pcm.left[i] + pcm.right[i] * pcm.right[i];
    return std::sqrt(sum / (2.0 * static_cast<double>(to - from)));
  }
  double RmsMs(double fromMs, double toMs) const { return Rms(MsToFrame(fromMs), MsToFrame(toMs)); }
  // The longest run of silent 10 ms windows between the two times.
  double LongestSilenceMs(double fromMs, double toMs) const {
    double longest = 0, run = 0;
    for (double ms = fromMs; ms + 10 <= toMs; ms += 10) {
      run = RmsMs(ms, ms + 10) < kSilentBelow ? run + 10 : 0;
      if (run > longest) longest = run;
    }
    return longest;
  }

  const Stereo& pcm;
  uint32_t rate;
  double originMs = 0;
};

// Best normalised cross-correlation of heard (the frames from..to of the
// recording) against the whole reference, over every alignment of heard
// inside the reference. A coarse search on 8-frame averages finds the region,
// a fine search at full rate around it the exact lag.
double BestCorrelation(const Stereo& recording, size_t from, size_t to, const Stereo& reference,
                       long& bestLag) {
  const size_t length = to - from;
  bestLag = -1;
  if (length == 0 || reference.Frames() < length) return 0;
  auto correlate = [&](size_t lag, size_t step) {
    double product = 0, heardEnergy = 0, referenceEnergy = 0;
    for (size_t i = 0; i + step <= length; i += step) {
      double hl = 0, hr = 0, rl = 0, rr = 0;
      for (size_t k = i; k < i + step; ++k) {
        hl += recording.left[from + k];
        hr += recording.right[from + k];
        rl += reference.left[lag + k];
        rr += reference.right[lag + k];
      }
      product += hl * rl + hr * rr;
      heardEnergy += hl * hl + hr * hr;
      referenceEnergy += rl * rl + rr * rr;
    }
    const double norm = std::sqrt(heardEnergy * referenceEnergy);
    return norm > 0 ? product / norm : 0.0;
  };
  const size_t lags = reference.Frames() - length + 1;
  const size_t coarse = 8;
  size_t coarseLag = 0;
  double coarseBest = -2;
  for (size_t lag = 0; lag < lags; lag += coarse) {
    const double c = correlate(lag, coarse);
    if (c > coarseBest) coarseBest = c, coarseLag = lag;
  }
  double best = -2;
  const size_t first = coarseLag > 4 * coarse ? coarseLag - 4 * coarse : 0;
  for (size_t lag = first; lag < lags && lag <= coarseLag + 4 * coarse; ++lag) {
    const double c = correlate(lag, 1);
    if (c > best) best = c, bestLag = static_cast<long>(lag);
  }
  return best;
}

// The audible stretch of the recording between two marks: its first and last
// frames louder than the onset level.
bool HeardBetween(const Recording& recording, double fromMs, double toMs, size_t& first,
                  size_t& last) {
  const size_t from = recording.MsToFrame(fromMs), to = recording.MsToFrame(toMs);
  first = last = 0;
  bool found = false;
  for (size_t i = from; i < to; ++i) {
    if (std::fabs(recording.pcm.left[i]) > kOnsetLevel ||
        std::fabs(recording.pcm.right[i]) > kOnsetLevel) {
      if (!found) first = i;
      last = i + 1;
      found = true;
    }
  }
  return found;
}

// The audible stretch of a whole decode: its first and last frames louder
// than the onset level.
bool AudibleStretch(const Stereo& pcm, size_t& first, size_t& last) {
  first = last = 0;
  bool found = false;
  for (size_t i = 0; i < pcm.Frames(); ++i) {
    if (std::fabs(pcm.left[i]) > kOnsetLevel || std::fabs(pcm.right[i]) > kOnsetLevel) {
      if (!found) first = i;
      last = i + 1;
      found = true;
    }
  }
  return found;
}

// How far the start and the end of a track's audible part in the recording
// may lie from where they are in the decode: the resampling of the mixer
// and the server moves a threshold crossing by a few frames only.
constexpr double kTrackEdgeToleranceMs = 30.0;

// Compares the music heard between two marks with the decode. A track played
// once must be heard to its last audible frame, and, when the stretch began
// with the track (fromTheStart), from its first.
void CheckMusicMatches(Report& report, const Recording& recording, const Stereo& decode,
                       double fromMs, double toMs, const std::string& name, bool fromTheStart) {
  size_t first = 0, last = 0;
  if (!report.Expect(HeardBetween(recording, fromMs, toMs, first, last), name + " is heard",
                     Format("%.0f..%.0f ms", fromMs, toMs)))
    return;
  // The edges of the heard stretch are where buffers started and stopped.
  const size_t trim = recording.rate / 50;
  if (last - first <= 4 * trim) {
    report.Expect(false, name + " lasts long enough to compare",
                  Format("%.0f ms", recording.FrameToMs(last - first)));
    return;
  }
  long lag = 0;
  const double correlation = BestCorrelation(recording.pcm, first + trim, last - trim, decode, lag);
  if (!report.Expect(lag >= 0, name + " is no longer than the track",
                     Format("%.0f ms heard, %.0f ms decoded", recording.FrameToMs(last - first),
                            recording.FrameToMs(decode.Frames()))))
    return;
  report.Expect(correlation > kRequiredCorrelation, name + " matches the portable build's decode",
                Format("correlation %.4f over %.0f ms, from %.0f ms into the track", correlation,
                       recording.FrameToMs(last - first - 2 * trim),
                       recording.FrameToMs(static_cast<size_t>(lag))));
  size_t decodeFirst = 0, decodeLast = 0;
  if (!report.Expect(AudibleStretch(decode, decodeFirst, decodeLast), "the decode is audible",
                     Format("%.0f ms decoded", recording.FrameToMs(decode.Frames()))))
    return;
  // Where the recording's first and last audible frames fall in the decode.
  const double heardFromMs =
      recording.FrameToMs(static_cast<size_t>(lag)) - recording.FrameToMs(trim);
  const double heardToMs = recording.FrameToMs(static_cast<size_t>(lag) + (last - first - trim));
  const double decodeFromMs = recording.FrameToMs(decodeFirst);
  const double decodeToMs = recording.FrameToMs(decodeLast);
  report.Expect(std::fabs(heardToMs - decodeToMs) <= kTrackEdgeToleranceMs,
                name + " is heard to the end of the track",
                Format("heard to %.0f ms into the track, which is audible to %.0f ms of %.0f",
                       heardToMs, decodeToMs, recording.FrameToMs(decode.Frames())));
  if (fromTheStart)
    report.Expect(std::fabs(heardFromMs - decodeFromMs) <= kTrackEdgeToleranceMs,
                  name + " is heard from the start of the track",
                  Format("heard from %.0f ms into the track, which is audible from %.0f ms",
                         heardFromMs, decodeFromMs));
}

void PrintProfile(const Recording& recording, const std::map<std::string, double>& marks) {
  std::printf("marks, then levels every 100 ms of host time from 0:\n");
  for (const auto& mark : marks) std::printf("  %s at %.0f ms\n", mark.first.c_str(), mark.second);
  std::string line;
  for (double ms = 0; ms < recording.EndMs(); ms += 100) {
    line += std::to_string(static_cast<int>(recording.RmsMs(ms, ms + 100))) + " ";
    if (line.size() > 100) std::printf("  %s\n", line.c_str()), line.clear();
  }
  if (!line.empty()) std::printf("  %s\n", line.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: recording-check RECORDING TIMELINE MUSIC_DECODE.wav\n");
    return 2;
  }
  Report report;
  Stereo decode;
  uint32_t rate = 0;
  std::vector<char> raw;
  if (!report.Expect(ReadWav(argv[3], decode, rate), "the decode is read", argv[3]) ||
      !report.Expect(ReadFile(argv[1], raw), "the recording is read", argv[1]))
    return 1;
  const Stereo captured = FromInterleaved(raw.data(), raw.size());
  Recording recording(captured, rate);
  std::map<std::string, double> marks = ReadTimeline(argv[2]);
  const char* needed[] = {"effect-once",
                          "effect-once-ended",
                          "effect-voices",
                          "effect-voices-stopped",
                          "effect-volume",
                          "effect-volume-silenced",
                          "effect-volume-stopped",
                          "effect-narrow",
                          "effects-done",
                          "music-once",
                          "music-loop",
                          "music-volume-0",
                          "music-volume-full",
                          "minimised",
                          "restored",
                          "music-stopped",
                          "controller-start",
                          "controller-playing",
                          "controller-track-ended",
                          "controller-done"};
  std::string missing;
  for (const char* name : needed)
    if (marks.count(name) == 0) missing += std::string(" ") + name;
  if (!report.Expect(missing.empty(), "the timeline has every mark",
                     missing.empty() ? argv[2] : "missing" + missing))
    return 1;

  const long onset = recording.FirstFrameAbove(kOnsetLevel);
  if (!report.Expect(onset >= 0, "the first effect is in it",
                     Format("%.0f ms recorded", recording.FrameToMs(captured.Frames()))))
    return 1;
  recording.AlignAt(marks["effect-once"], onset);

  struct Segment {
    const char* name;
    const char* from;
    double fromOffset;
    const char* to;
    double toOffset;
    bool audible;
  };
  const Segment segments[] = {
      {"the effect played once", "effect-once", 50, "effect-once", 500, true},
      {"silence after the effect ended", "effect-once-ended", kMarginMs, "effect-voices", 0, false},
      {"eight voices", "effect-voices", kMarginMs, "effect-voices-stopped", 0, true},
      {"silence after the voices were stopped", "effect-voices-stopped", kMarginMs, "effect-volume",
       0, false},
      {"a looping effect", "effect-volume", 50, "effect-volume-silenced", 0, true},
      {"the effect silenced by SetSoundVolume", "effect-volume-silenced", kMarginMs,
       "effect-volume-stopped", 0, false},
      {"the 8-bit mono effect", "effect-narrow", 50, "effect-narrow", 500, true},
      {"silence after the 8-bit mono effect ended", "effects-done", kMarginMs, "music-once", 0,
       false},
      {"silence at the end of music played once", "music-loop", -1500, "music-loop", 0, false},
      // The first pass ends 1.94 s after PlayMusic; the second follows at once.
      {"looped music in its second pass", "music-loop", 2100, "music-loop", 3800, true},
      {"music at volume 0", "music-volume-0", kMarginMs, "music-volume-full", 0, false},
      {"music back at full volume", "music-volume-full", kMarginMs, "minimised", 0, true},
      {"silence while minimised", "minimised", kMarginMs, "restored", 0, false},
      {"music after the restore", "restored", kMarginMs, "music-stopped", 0, true},
      {"silence after StopMusic", "music-stopped", kMarginMs, "controller-start", 0, false},
  };
  for (const Segment& s : segments) {
    const double from = marks[s.from] + s.fromOffset, to = marks[s.to] + s.toOffset;
    const double rms = recording.RmsMs(from, to);
    const bool inside = to <= recording.EndMs() && from < to;
    report.Expect(inside && (s.audible ? rms > kAudibleAbove : rms < kSilentBelow), s.name,
                  Format("RMS %.1f over %.0f..%.0f ms", rms, from, to));
  }
  // The looped track repeats its own samples with nothing between: its
  // tremolo never falls silent, so neither may a 10 ms window across the
  // seams.
  const double loopFrom = marks["music-loop"] + 100, loopTo = marks["music-volume-0"];
  const double gap = recording.LongestSilenceMs(loopFrom, loopTo);
  report.Expect(gap < 10 && loopTo <= recording.EndMs(),
                "looped music plays on across its repetitions without a gap",
                Format("longest silence %.0f ms over %.0f..%.0f ms", gap, loopFrom, loopTo));
  // Music starts as an effect does: within a few mixing periods of the call
  // (the recording is lined up on the first effect's start).
  for (const char* mark : {"music-once", "music-loop"}) {
    size_t first = 0, last = 0;
    const bool heard = HeardBetween(recording, marks[mark], marks[mark] + 1000, first, last);
    const double startMs = recording.originMs + recording.FrameToMs(first) - marks[mark];
    report.Expect(heard && startMs < kMusicStartWithinMs,
                  std::string("music is heard from PlayMusic on (") + mark + ")",
                  heard ? Format("first heard %.0f ms after PlayMusic", startMs)
                        : std::string("nothing heard in its first second"));
  }
  // A track the controller played once ends where its samples end, and the
  // next playlist entry opens on the frame after: not a half-buffer later.
  size_t trackFirst = 0, trackLast = 0;
  if (HeardBetween(recording, marks["controller-playing"], marks["controller-track-ended"],
                   trackFirst, trackLast)) {
    const double after =
        marks["controller-track-ended"] - (recording.originMs + recording.FrameToMs(trackLast));
    report.Expect(after < kNextTrackWithinMs, "the controller moves on where its track ends",
                  Format("next track %.0f ms after the last one was last heard", after));
  }
  CheckMusicMatches(report, recording, decode, marks["music-once"], marks["music-loop"],
                    "music played once", true);
  // Compared from the end of its fade-in only: a slow frame loop stretches
  // the fade, and a changing gain is not in the decode.
  CheckMusicMatches(report, recording, decode, marks["controller-playing"] + 100,
                    marks["controller-track-ended"], "the controller's track", false);

  if (report.failures != 0) PrintProfile(recording, marks);
  std::printf("recording: %d failed\n", report.failures);
  return report.failures == 0 ? 0 : 1;
}
