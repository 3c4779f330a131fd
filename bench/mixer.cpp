// Cost of mixing one second of 48000 Hz 16-bit stereo output (the sound
// card's usual rate) from 1 to 256 looping voices, through our DirectSound
// objects in virtual time and, side by side, through OpenAL Soft's loopback
// device rendering the same voices.
// Each mixer runs twice: with its band-limited resampler (ours, and OpenAL
// Soft's best sinc through AL_SOFT_source_resampler) and with linear
// interpolation. The "core%" counter is the share of one core that
// real-time playback of those voices would take.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "ksound/portable.h"
#include "platform/platform.h"
#include "platform/portable/mixer/mix_kernels.h"

#if defined(KSOUND_HAVE_OPENAL)
#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>
#endif

namespace {

constexpr uint32_t kOutputRate = 48000;

struct SourceKind {
  uint32_t rate;
  uint16_t bits;
  uint16_t channels;
};
// Effects at 11025, 22050 and 8000 Hz and music at 44100 Hz, none at the
// output's rate.
constexpr SourceKind kSources[] = {{11025, 8, 1}, {22050, 16, 2}, {8000, 8, 1}, {44100, 16, 2}};
const char* const kSourceNames[] = {"11025Hz_8bit_mono", "22050Hz_16bit_stereo", "8000Hz_8bit_mono",
                                    "44100Hz_16bit_stereo"};

enum class Resampling { kBandLimited, kLinear };
// Our buffers as effects (written once, then played: mixed from their copy
// at twice their rate) or as streams (refilled as they play, as music is:
// mixed straight from the samples).
enum class Use { kEffect, kStream };

// One second of a two-tone signal at three quarters of full scale, in the
// source's own format.
std::vector<uint8_t> SourceSamples(const SourceKind& kind) {
  const uint32_t frames = kind.rate;
  std::vector<uint8_t> bytes(static_cast<size_t>(frames) * kind.channels * kind.bits / 8);
  size_t at = 0;
  for (uint32_t n = 0; n < frames; ++n) {
    for (unsigned c = 0; c < kind.channels; ++c) {
      const double t = static_cast<double>(n) / kind.rate;
      const double value = 0.5 * std::sin(2 * M_PI * (440.0 + 110.0 * c) * t) +
                           0.25 * std::sin(2 * M_PI * 1375.0 * t);
      if (kind.bits == 8) {
        bytes[at++] = static_cast<uint8_t>(std::lround(128 + 127 * value));
      } else {
        const int16_t sample = static_cast<int16_t>(std::lround(32767 * value));
        std::memcpy(&bytes[at], &sample, sizeof sample);
        at += sizeof sample;
      }
    }
  }
  return bytes;
}

// Volume and pan of voice i: spread so that no voice takes a shortcut.
LONG VoiceVolume(int i) { return -(i % 7) * 150; }
LONG VoicePan(int i) { return (i % 9 - 4) * 1000; }

double ThreadCpuSeconds() {
  timespec now;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Each iteration mixes one second of output on this thread: its CPU time
// per iteration is the share of a core that playing in real time takes.
void ReportCorePercent(benchmark::State& state, double cpuSeconds) {
  if (state.iterations() == 0) return;
  state.counters["core%"] = 100.0 * cpuSeconds / static_cast<double>(state.iterations());
}

// Our mixer: a device in virtual time, one buffer and its duplicates, each
// looping from its own position; KSoundPortableAdvance mixes the second.
void BM_KSound(benchmark::State& state, int source, int voices, Resampling resampling, Use use) {
  const SourceKind& kind = kSources[source];
  setenv("KSOUND_OUTPUT", ("manual@" + std::to_string(kOutputRate)).c_str(), 1);
  ksound_portable::SetResampler(resampling == Resampling::kLinear
                                    ? ksound_portable::Resampler::kLinear
                                    : ksound_portable::Resampler::kBandLimited);

  IDirectSound* device = nullptr;
  IDirectSoundBuffer* primary = nullptr;
  std::vector<IDirectSoundBuffer*> buffers;
  HWND window = reinterpret_cast<HWND>(static_cast<uintptr_t>(0xBE7C));
  DSBUFFERDESC primaryDesc{};
  primaryDesc.dwSize = sizeof primaryDesc;
  primaryDesc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  WAVEFORMATEX output{WAVE_FORMAT_PCM, 2, kOutputRate, kOutputRate * 4, 4, 16, 0};
  if (DirectSoundCreate(nullptr, &device, nullptr) != DS_OK ||
      device->SetCooperativeLevel(window, DSSCL_PRIORITY) != DS_OK ||
      device->CreateSoundBuffer(&primaryDesc, &primary, nullptr) != DS_OK ||
      primary->SetFormat(&output) != DS_OK) {
    state.SkipWithError("no manual device");
    return;
  }

  const std::vector<uint8_t> samples = SourceSamples(kind);
  const WORD align = static_cast<WORD>(kind.channels * kind.bits / 8);
  WAVEFORMATEX format{WAVE_FORMAT_PCM, kind.channels, kind.rate, kind.rate * align,
                      align,           kind.bits,     0};
  DSBUFFERDESC desc{};
  desc.dwSize = sizeof desc;
  desc.dwFlags = DSBCAPS_LOCSOFTWARE | DSBCAPS_CTRLPAN | DSBCAPS_CTRLVOLUME | DSBCAPS_GLOBALFOCUS;
  // A buffer with position notifications is taken for a stream.
  if (use == Use::kStream) desc.dwFlags |= DSBCAPS_CTRLPOSITIONNOTIFY;
  desc.dwBufferBytes = static_cast<DWORD>(samples.size());
  desc.lpwfxFormat = &format;
  IDirectSoundBuffer* first = nullptr;
  if (device->CreateSoundBuffer(&desc, &first, nullptr) != DS_OK) {
    state.SkipWithError("CreateSoundBuffer failed");
    return;
  }
  void* region = nullptr;
  DWORD regionBytes = 0;
  first->Lock(0, desc.dwBufferBytes, &region, &regionBytes, nullptr, nullptr, 0);
  std::memcpy(region, samples.data(), regionBytes);
  first->Unlock(region, regionBytes, nullptr, 0);
  buffers.push_back(first);
  for (int i = 1; i < voices; ++i) {
    IDirectSoundBuffer* duplicate = nullptr;
    if (device->DuplicateSoundBuffer(first, &duplicate) == DS_OK) buffers.push_back(duplicate);
  }
  for (size_t i = 0; i < buffers.size(); ++i) {
    const int n = static_cast<int>(i);
    buffers[i]->SetCurrentPosition(static_cast<DWORD>((n * 997u % kind.rate) * align));
    buffers[i]->SetVolume(VoiceVolume(n));
    buffers[i]->SetPan(VoicePan(n));
    buffers[i]->Play(0, 0, DSBPLAY_LOOPING);
  }

  const double start = ThreadCpuSeconds();
  for (auto _ : state) KSoundPortableAdvance(kOutputRate);
  ReportCorePercent(state, ThreadCpuSeconds() - start);
  state.SetLabel(std::to_string(buffers.size()) + " buffers");

  for (auto it = buffers.rbegin(); it != buffers.rend(); ++it) (*it)->Release();
  primary->Release();
  device->Release();
  ksound_portable::SetResampler(ksound_portable::Resampler::kBandLimited);
}

#if defined(KSOUND_HAVE_OPENAL)

// The index of OpenAL Soft's linear resampler, or of its best sinc (the last
// one it lists); -1 when it has none.
ALint OpenALResampler(Resampling resampling) {
  const ALint count = alGetInteger(AL_NUM_RESAMPLERS_SOFT);
  ALint found = -1;
  for (ALint i = 0; i < count; ++i) {
    const std::string name = alGetStringiSOFT(AL_RESAMPLER_NAME_SOFT, i);
    const bool sinc = name.find("inc") != std::string::npos;
    if (resampling == Resampling::kLinear ? name == "Linear" : sinc) found = i;
  }
  return found;
}

// OpenAL Soft: a loopback device at the same output format, one buffer, one
// source per voice, rendered one second per iteration.
void BM_OpenAL(benchmark::State& state, int source, int voices, Resampling resampling) {
  const SourceKind& kind = kSources[source];
  ALCdevice* device = alcLoopbackOpenDeviceSOFT(nullptr);
  if (device == nullptr) {
    state.SkipWithError("no loopback device");
    return;
  }
  const ALCint attributes[] = {ALC_FREQUENCY,
                               static_cast<ALCint>(kOutputRate),
                               ALC_FORMAT_CHANNELS_SOFT,
                               ALC_STEREO_SOFT,
                               ALC_FORMAT_TYPE_SOFT,
                               ALC_SHORT_SOFT,
                               ALC_MONO_SOURCES,
                               512,
                               ALC_STEREO_SOURCES,
                               512,
                               0};
  ALCcontext* context = alcCreateContext(device, attributes);
  if (context == nullptr || alcMakeContextCurrent(context) != ALC_TRUE) {
    state.SkipWithError("no loopback context");
    if (context != nullptr) alcDestroyContext(context);
    alcCloseDevice(device);
    return;
  }

  const std::vector<uint8_t> samples = SourceSamples(kind);
  ALuint buffer = 0;
  alGenBuffers(1, &buffer);
  const ALenum format = kind.bits == 8
                            ? (kind.channels == 1 ? AL_FORMAT_MONO8 : AL_FORMAT_STEREO8)
                            : (kind.channels == 1 ? AL_FORMAT_MONO16 : AL_FORMAT_STEREO16);
  alBufferData(buffer, format, samples.data(), static_cast<ALsizei>(samples.size()),
               static_cast<ALsizei>(kind.rate));
  std::vector<ALuint> sources(static_cast<size_t>(voices));
  alGenSources(voices, sources.data());
  const ALint resampler = OpenALResampler(resampling);
  if (resampler < 0) state.SkipWithError("no such resampler");
  const ALuint align = kind.channels * kind.bits / 8u;
  for (int i = 0; i < voices; ++i) {
    const ALuint source = sources[static_cast<size_t>(i)];
    alSourcei(source, AL_BUFFER, static_cast<ALint>(buffer));
    alSourcei(source, AL_LOOPING, AL_TRUE);
    // Placed by pan, as a game's 2D sound would be; the same gain as ours.
    alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
    alSource3f(source, AL_POSITION, static_cast<float>(VoicePan(i)) / 10000.0f, 0.0f, -1.0f);
    alSourcef(source, AL_GAIN, std::pow(10.0f, static_cast<float>(VoiceVolume(i)) / 2000.0f));
    alSourcei(source, AL_BYTE_OFFSET, static_cast<ALint>((i * 997u % kind.rate) * align));
    alSourcei(source, AL_SOURCE_RESAMPLER_SOFT, resampler);
  }
  alSourcePlayv(voices, sources.data());
  if (alGetError() != AL_NO_ERROR) state.SkipWithError("source set-up failed");

  std::vector<int16_t> out(static_cast<size_t>(kOutputRate) * 2);
  const double start = ThreadCpuSeconds();
  for (auto _ : state) {
    alcRenderSamplesSOFT(device, out.data(), static_cast<ALCsizei>(kOutputRate));
    benchmark::DoNotOptimize(out.data());
  }
  ReportCorePercent(state, ThreadCpuSeconds() - start);
  ALint playing = 0;
  for (ALuint source : sources) {
    ALint sourceState = 0;
    alGetSourcei(source, AL_SOURCE_STATE, &sourceState);
    playing += sourceState == AL_PLAYING ? 1 : 0;
  }
  ALint used = 0;
  alGetSourcei(sources.front(), AL_SOURCE_RESAMPLER_SOFT, &used);
  const ALchar* resamplerName = alGetStringiSOFT(AL_RESAMPLER_NAME_SOFT, used);
  state.SetLabel(std::to_string(playing) + " sources, resampler " +
                 (resamplerName != nullptr ? resamplerName : "?"));

  alSourceStopv(voices, sources.data());
  alDeleteSources(voices, sources.data());
  alDeleteBuffers(1, &buffer);
  alcMakeContextCurrent(nullptr);
  alcDestroyContext(context);
  alcCloseDevice(device);
}

#endif

}  // namespace

// Each case runs on our mixer and then on OpenAL Soft, band-limited and then
// linear, so the figures sit next to each other; our streams come after.
int main(int argc, char** argv) {
  struct Row {
    const char* name;
    Resampling resampling;
    Use use;
    bool peer;
  };
  const Row rows[] = {{"", Resampling::kBandLimited, Use::kEffect, true},
                      {"_linear", Resampling::kLinear, Use::kEffect, true},
                      {"_stream", Resampling::kBandLimited, Use::kStream, false}};
  for (int source = 0; source < 4; ++source) {
    for (int voices : {1, 8, 64, 256}) {
      const std::string suffix =
          std::string("/") + kSourceNames[source] + "/voices:" + std::to_string(voices);
      for (const Row& row : rows) {
        benchmark::RegisterBenchmark(("ksound" + std::string(row.name) + suffix).c_str(), BM_KSound,
                                     source, voices, row.resampling, row.use)
            ->Unit(benchmark::kMillisecond);
#if defined(KSOUND_HAVE_OPENAL)
        if (row.peer)
          benchmark::RegisterBenchmark(("openal" + std::string(row.name) + suffix).c_str(),
                                       BM_OpenAL, source, voices, row.resampling)
              ->Unit(benchmark::kMillisecond);
#endif
      }
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
