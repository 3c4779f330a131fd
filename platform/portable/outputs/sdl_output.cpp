#include "platform/portable/outputs/sdl_output.h"

#if defined(KSOUND_HAVE_SDL2)

#include <SDL.h>
#include <dlfcn.h>

#include <atomic>
#include <mutex>

namespace ksound_portable {
namespace {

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

// The largest power of two not above 10 ms of frames: SDL asks for periods of
// this size.
Uint16 PeriodFrames(uint32_t rate) {
  Uint16 frames = 64;
  while (frames * 2u <= rate / 100u && frames < 4096) frames = static_cast<Uint16>(frames * 2);
  return frames;
}

class SdlOutput final : public Output {
 public:
  explicit SdlOutput(std::shared_ptr<Mixer> mixer) : mixer(std::move(mixer)) {}

  ~SdlOutput() override {
    std::lock_guard<std::mutex> lock(g_sdlMutex);
    CloseLocked();
  }

  bool Open(const WAVEFORMATEX& wanted, std::string& reason) override {
    std::lock_guard<std::mutex> lock(g_sdlMutex);
    CloseLocked();
    SilenceAlsa();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      reason = SDL_GetError();
      return false;
    }
    initialised = true;
    format = wanted;
    SDL_AudioSpec request;
    SDL_zero(request);
    request.freq = static_cast<int>(wanted.nSamplesPerSec);
    request.format = wanted.wBitsPerSample == 16 ? AUDIO_S16LSB : AUDIO_U8;
    request.channels = static_cast<Uint8>(wanted.nChannels);
    request.samples = PeriodFrames(wanted.nSamplesPerSec);
    request.callback = &SdlOutput::Fill;
    request.userdata = this;
    SDL_AudioSpec obtained;
    // No changes allowed: SDL converts our format to the card's.
    device = SDL_OpenAudioDevice(nullptr, 0, &request, &obtained, 0);
    if (device == 0) {
      reason = SDL_GetError();
      CloseLocked();
      return false;
    }
    played.store(0);
    // What SDL holds for the card is about one period of what we mixed.
    mixer->SetLatencyFrames(obtained.samples);
    return true;
  }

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
    const uint32_t frames = static_cast<uint32_t>(length) / format.nBlockAlign;
    passed.Clear();
    mixer->Render(stream, frames, passed);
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
  WAVEFORMATEX format{};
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
