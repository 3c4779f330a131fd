#include "platform/portable/outputs/sdl_output.h"

#if defined(KSOUND_HAVE_SDL2)

#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "platform/portable/outputs/output_choice.h"

namespace ksound_portable {
namespace {

// The periods KSOUND_SDL_PERIOD_MS may name, in tenths of a millisecond.
constexpr int kShortestPeriodTenths = 25;
constexpr int kLongestPeriodTenths = 500;

// SDL's subsystem start and device calls are not made from two threads at once.
std::mutex g_sdlMutex;

// ALSA prints its own lines on standard error for every device SDL probes on
// a machine without a sound card, before the one-line notice of the fallback
// to the null output. Its error handler is set to one that says nothing, in
// the libasound that SDL will load (loaded here first if it is installed;
// never unloaded, so the handler stays valid).
void QuietAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

void SilenceAlsa() {
  static std::once_flag once;
  std::call_once(once, [] {
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_GLOBAL);
    if (alsa == nullptr) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    auto set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler"));
    if (set != nullptr) set(QuietAlsaErrors);
  });
}

// The default period: the largest power of two not above 10 ms of frames.
Uint16 DefaultPeriodFrames(uint32_t rate) {
  Uint16 frames = 64;
  while (frames * 2u <= rate / 100u && frames < 4096) frames = static_cast<Uint16>(frames * 2);
  return frames;
}

// KSOUND_SDL_PERIOD_MS, in tenths of a millisecond ("2.5" is 25); 0 when
// unset, -1 when it is not a period the output takes.
int PeriodTenths(const char* value) {
  if (value == nullptr || *value == '\0') return 0;
  int tenths = 0;
  const char* c = value;
  for (; *c >= '0' && *c <= '9' && tenths <= kLongestPeriodTenths; ++c)
    tenths = tenths * 10 + (*c - '0') * 10;
  if (c == value) return -1;
  if (*c == '.' && c[1] >= '0' && c[1] <= '9' && c[2] == '\0') {
    tenths += c[1] - '0';
    c += 2;
  }
  if (*c != '\0' || tenths < kShortestPeriodTenths || tenths > kLongestPeriodTenths) return -1;
  return tenths;
}

// The rate the card prefers (usually 48000 Hz), or 0 when SDL cannot say.
int PreferredRate() {
#if SDL_VERSION_ATLEAST(2, 24, 0)
  SDL_AudioSpec preferred;
  char* name = nullptr;
  if (SDL_GetDefaultAudioInfo(&name, &preferred, 0) == 0) {
    SDL_free(name);
    return preferred.freq;
  }
#endif
  return 0;
}

class SdlOutput final : public Output {
 public:
  explicit SdlOutput(std::shared_ptr<Mixer> mixer) : mixer(std::move(mixer)) {}

  ~SdlOutput() override {
    std::lock_guard<std::mutex> lock(g_sdlMutex);
    CloseLocked();
  }

  bool Open(uint32_t wanted, std::string& reason) override {
    std::lock_guard<std::mutex> lock(g_sdlMutex);
    CloseLocked();
    const char* periodValue = std::getenv("KSOUND_SDL_PERIOD_MS");
    const int periodTenths = PeriodTenths(periodValue);
    if (periodTenths < 0) {
      reason = std::string("KSOUND_SDL_PERIOD_MS is '") + periodValue +
               "', not a period from 2.5 to 50 (milliseconds)";
      return false;
    }
    SilenceAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      reason = SDL_GetError();
      return false;
    }
    initialised = true;
    // Asked for a rate, SDL converts the mix to the card's; otherwise the mix
    // runs at the card's own rate, and nothing converts it again.
    const int preferred = wanted != 0 ? 0 : PreferredRate();
    const bool ownRate = wanted == 0 && preferred >= static_cast<int>(kLowestOutputRate) &&
                         preferred <= static_cast<int>(kHighestOutputRate);
    const int rate = wanted != 0 ? static_cast<int>(wanted)
                     : ownRate   ? preferred
                                 : static_cast<int>(kDefaultOutputRate);
    SDL_AudioSpec request;
    SDL_zero(request);
    request.freq = rate;
    request.format = AUDIO_S16SYS;
    request.channels = kMixChannels;
    request.samples = periodTenths == 0 ? DefaultPeriodFrames(static_cast<uint32_t>(rate))
                                        : static_cast<Uint16>((rate * periodTenths + 5000) / 10000);
    request.callback = &SdlOutput::Fill;
    request.userdata = this;
    SDL_AudioSpec obtained;
    device = SDL_OpenAudioDevice(nullptr, 0, &request, &obtained,
                                 ownRate ? SDL_AUDIO_ALLOW_FREQUENCY_CHANGE : 0);
    if (device == 0) {
      reason = SDL_GetError();
      CloseLocked();
      return false;
    }
    if (obtained.freq < static_cast<int>(kLowestOutputRate) ||
        obtained.freq > static_cast<int>(kHighestOutputRate)) {
      reason = "the card plays at " + std::to_string(obtained.freq) + " Hz";
      CloseLocked();
      return false;
    }
    played.store(0);
    frameRate = static_cast<uint32_t>(obtained.freq);
    mixer->SetRate(frameRate);
    // What SDL holds for the card is about one period of what we mixed.
    mixer->SetLatencyFrames(obtained.samples);
    return true;
  }

  uint32_t Rate() const override { return frameRate; }

  void Start() override {
    std::lock_guard<std::mutex> lock(g_sdlMutex);
    if (device != 0) SDL_PauseAudioDevice(device, 0);
  }

  void Stop() override {
    std::lock_guard<std::mutex> lock(g_sdlMutex);
    if (device == 0) return;
    SDL_PauseAudioDevice(device, 1);
    // Taking the device lock waits out a callback already running.
    SDL_LockAudioDevice(device);
    SDL_UnlockAudioDevice(device);
  }

  uint64_t FramesPlayed() const override { return played.load(); }

 private:
  static void SDLCALL Fill(void* self, Uint8* stream, int length) {
    static_cast<SdlOutput*>(self)->FillStream(stream, length);
  }

  void FillStream(Uint8* stream, int length) {
    const uint32_t frames = static_cast<uint32_t>(length) / kMixFrameBytes;
    passed.Clear();
    // SDL's buffers are aligned for any sample type.
    mixer->Render(reinterpret_cast<int16_t*>(stream), frames, passed);
    for (size_t i = 0; i < passed.Count(); ++i) SetEvent(passed.At(i));
    played.fetch_add(frames);
  }

  void CloseLocked() {
    if (device != 0) {
      SDL_CloseAudioDevice(device);
      device = 0;
    }
    if (initialised) {
      SDL_QuitSubSystem(SDL_INIT_AUDIO);
      initialised = false;
    }
  }

  const std::shared_ptr<Mixer> mixer;
  uint32_t frameRate = kDefaultOutputRate;
  SDL_AudioDeviceID device = 0;
  bool initialised = false;
  std::atomic<uint64_t> played{0};
  NotificationQueue passed;  // used by SDL's audio thread only
};

}  // namespace

std::shared_ptr<Output> CreateSdlOutput(std::shared_ptr<Mixer> mixer) {
  try {
    return std::make_shared<SdlOutput>(std::move(mixer));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

}  // namespace ksound_portable

#else

namespace ksound_portable {

std::shared_ptr<Output> CreateSdlOutput(std::shared_ptr<Mixer>) { return nullptr; }

}  // namespace ksound_portable

#endif
