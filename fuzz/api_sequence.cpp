// Turns its input into a sequence of up to kMaxCalls steps on one sound
// system, as a game might make them, good and bad: Init in its variants
// (missing arguments, a missing driver, each device step failing), effects
// with extreme pans, volumes and loops over valid and broken WAV files, music
// over valid and broken MP3 files, the controller's registration calls with
// null and extreme arguments, whole scenes (curves, tracks, zones, a walk in
// and out with frames between, a minimise and restore), FrameUpdate, Dump,
// calls from inside the report callback, interface queries, a second sound
// system beside the first, a second game thread, platform faults, lost
// buffers, host files that fail, read short, over-report or shrink, and
// virtual time moving between the calls.
//
// Checked as it goes, against a small model (fuzz/api_model.h): the results
// of Init, AddMusic, AddFadeCurve and QueryInterface, that an effect just
// played plays and one that cannot load never does, and that every report
// describes the registered zones and tracks. After the last Release,
// whatever the calls were: every file the library opened is released, no
// platform object (device, buffer, notify, event, thread) is left, and every
// report the controller gave was terminated within its size.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fuzz/api_model.h"
#include "ksound/ksound.h"
#include "platform/portable/test_hooks.h"
#include "tests/support/byte_file.h"

namespace api_sequence {

constexpr int kMaxCalls = 80;
// Kinds of step (Session::Step).
constexpr int kOperations = 32;

// The files every sequence can name; index 0 is a name no file has.
const char* const kPaths[] = {
    "missing.wav", "pcm16.wav", "pcm8.wav", "adpcm.wav", "huge.wav",  "cut.wav",  "noise.wav",
    "music.mp3",   "cut.mp3",   "bad.mp3",  "tiny.mp3",  "other.mp3", "long.mp3", "midbad.mp3",
};
constexpr int kPathCount = sizeof kPaths / sizeof kPaths[0];
// Effects that load on a sound system with a device; and the files that can
// never load as one.
bool LoadsAsEffect(int path) { return path >= 1 && path <= 3; }
bool NeverAnEffect(int path) { return path == 0 || path >= 5; }

typedef Model<kPathCount> SessionModel;

// The files of the game, by name, each a byte string, with the fault the next
// opens of each get; the in-memory files the library opens count themselves
// while open.
class GameFiles final : public HostFileSystem {
 public:
  HostFile* KSOUND_STDCALL OpenHostFile(const KSoundPathChar* path) override {
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = files.find(Name(path));
    if (found == files.end()) return nullptr;
    return new ByteFile(found->second.bytes, live, found->second.fault);
  }
  uintptr_t KSOUND_STDCALL ResolveHostFile(const KSoundPathChar* path) override {
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = files.find(Name(path));
    if (found == files.end()) return 0;
    return static_cast<uintptr_t>(std::distance(files.begin(), found)) + 1;
  }

  void Add(const std::string& name, std::vector<uint8_t> bytes) {
    files[name].bytes = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  }
  void SetFault(const std::string& name, FileFault fault) {
    std::lock_guard<std::mutex> lock(mutex);
    const auto found = files.find(name);
    if (found != files.end()) found->second.fault = fault;
  }
  void ClearFaults() {
    std::lock_guard<std::mutex> lock(mutex);
    for (auto& file : files) file.second.fault = FileFault();
  }
  int OpenFiles() const { return live->load(); }

 private:
  struct File {
    std::shared_ptr<const std::vector<uint8_t>> bytes;
    FileFault fault;
  };
  static std::string Name(const KSoundPathChar* path) {
    std::string name;
    if (path == nullptr) return name;
    for (size_t i = 0; path[i] != 0 && i < 256; ++i)
      name.push_back(static_cast<char>(path[i] & 0x7F));
    return name;
  }

  std::mutex mutex;
  std::map<std::string, File> files;
  const std::shared_ptr<std::atomic<int>> live = std::make_shared<std::atomic<int>>(0);
};

void Put16(std::vector<uint8_t>& out, uint32_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t value) {
  Put16(out, value & 0xFFFF);
  Put16(out, value >> 16);
}

// A RIFF WAVE file with a format chunk of formatBytes (16, or 18 with an
// extra size of 0) and data.
std::vector<uint8_t> Wav(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t blockAlign,
                         uint16_t bits, uint32_t formatBytes, const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out = {'R', 'I', 'F', 'F'};
  Put32(out, static_cast<uint32_t>(4 + 8 + formatBytes + 8 + data.size()));
  out.insert(out.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
  Put32(out, formatBytes);
  Put16(out, tag);
  Put16(out, channels);
  Put32(out, rate);
  Put32(out, rate * blockAlign);
  Put16(out, blockAlign);
  Put16(out, bits);
  if (formatBytes > 16) Put16(out, 0);
  out.insert(out.end(), {'d', 'a', 't', 'a'});
  Put32(out, static_cast<uint32_t>(data.size()));
  out.insert(out.end(), data.begin(), data.end());
  return out;
}

std::vector<uint8_t> Tone(size_t bytes) {
  std::vector<uint8_t> data(bytes);
  for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>(i * 37 + (i >> 5));
  return data;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

GameFiles& Files() {
  static GameFiles* files = [] {
    auto* made = new GameFiles();
    made->Add("pcm16.wav", Wav(1, 1, 22050, 2, 16, 16, Tone(4410)));
    made->Add("pcm8.wav", Wav(1, 2, 11025, 2, 8, 16, Tone(2205)));
    made->Add("adpcm.wav", Wav(0x11, 2, 22050, 1024, 4, 18, Tone(4096)));
    // Claims far more samples than it holds: a megabyte, to stay quick (the
    // largest size a buffer can have is the effects suite's).
    std::vector<uint8_t> huge = Wav(1, 2, 44100, 4, 16, 16, Tone(400));
    huge[huge.size() - 404] = 0xFF;
    huge[huge.size() - 403] = 0xFF;
    huge[huge.size() - 402] = 0x0F;
    huge[huge.size() - 401] = 0x00;
    made->Add("huge.wav", huge);
    std::vector<uint8_t> cut = Wav(1, 1, 22050, 2, 16, 16, Tone(1000));
    cut.resize(30);
    made->Add("cut.wav", cut);
    made->Add("noise.wav", Tone(700));
    const std::vector<uint8_t> music =
        ReadFile(std::string(KSOUND_SOURCE_DIR) + "/fuzz/corpus/mp3_decoder/lame-e11.mp3");
    Check(music.size() > 1000, "the MP3 seed file is missing");
    made->Add("music.mp3", music);
    made->Add("cut.mp3", std::vector<uint8_t>(music.begin(), music.begin() + 700));
    std::vector<uint8_t> bad = music;
    for (size_t i = 4; i < bad.size(); i += 97) bad[i] ^= 0x5A;
    made->Add("bad.mp3", bad);
    made->Add("tiny.mp3", std::vector<uint8_t>(music.begin(), music.begin() + 4));
    made->Add("other.mp3", Tone(3000));
    // Longer than the player's input window, so that the file is read again
    // while it plays: where the file faults strike mid-stream.
    std::vector<uint8_t> longer;
    while (longer.size() < 70000) longer.insert(longer.end(), music.begin(), music.end());
    made->Add("long.mp3", longer);
    // A frame header destroyed halfway: refused mid-stream.
    std::vector<uint8_t> midbad = longer;
    for (size_t i = midbad.size() / 2; i + 1 < midbad.size(); ++i) {
      if (midbad[i] == 0xFF && (midbad[i + 1] & 0xE0) == 0xE0) {
        midbad[i] = 0;
        midbad[i + 1] = 0;
        break;
      }
    }
    made->Add("midbad.mp3", midbad);
    return made;
  }();
  return *files;
}

// Reads the input a byte at a time; zeros once it is used up.
class Input {
 public:
  Input(const uint8_t* data, size_t size) : data(data), size(size) {}
  bool Empty() const { return at >= size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  int32_t Int32() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = value << 8 | Byte();
    return static_cast<int32_t>(value);
  }
  // One of a few values that matter most, or any 32-bit value.
  int32_t Pick(std::initializer_list<int32_t> values) {
    const uint8_t choice = Byte();
    if (choice < values.size()) return values.begin()[choice];
    if (choice == 0xFF) return Int32();
    return values.begin()[choice % values.size()];
  }

 private:
  const uint8_t* data;
  size_t size;
  size_t at = 0;
};

Text PathAt(int index) { return Widen(kPaths[index]); }

// A path argument: a known name (index), an empty one, or none at all.
struct PathArgument {
  Text text;
  int index = -1;
  bool null = false;
  const KSoundPathChar* Get() const { return null ? nullptr : text.c_str(); }
};
PathArgument TakePath(Input& in) {
  const uint8_t choice = in.Byte();
  PathArgument path;
  if (choice == 0xFF) {
    path.null = true;
  } else if (choice == 0xFE) {
    // The empty path.
  } else if (choice == 0xFD) {
    path.text = Text(300, 'x');
  } else {
    path.index = choice % kPathCount;
    path.text = PathAt(path.index);
  }
  return path;
}

const char* const kFaults[] = {
    "CreateSoundBuffer",
    "DuplicateSoundBuffer",
    "Lock",
    "Unlock",
    "Play",
    "SetVolume",
    "SetPan",
    "GetStatus",
    "QueryInterface",
    "SetNotificationPositions",
    "CreateEventW",
    "_beginthreadex",
    "WaitForMultipleObjects",
    "WaitForSingleObject",
    "SetCurrentPosition",
    "Stop",
    "Restore",
};

// {00000000-0000-0000-C000-000000000046} and one no one answers.
const IID kUnknownIid = {0x12345678, 0x1234, 0x5678, {1, 2, 3, 4, 5, 6, 7, 8}};
const IID kIUnknownIid = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

HWND Window(int which) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x100 + which)); }

class Session;
// The session whose main thread is running; the callback checks its reports
// against that session's model, on that thread only.
Session* g_session = nullptr;
std::thread::id g_mainThread;

// One game session: the sound system, what the game holds of it, the calls
// made on it and the model of their results.
class Session {
 public:
  explicit Session(Input& in) : in(in) {}

  void Run() {
    sound = CreateSound();
    Check(sound != nullptr, "CreateSound failed");
    for (int call = 0; call < kMaxCalls && !in.Empty(); ++call) Step();
    End();
  }

  // A report, on whichever thread called Dump.
  void Report(int32_t kind, const void* data, void* userData) {
    Check(userData == &Files(), "the callback got another user pointer");
    Check(data != nullptr, "a report without data");
    if (kind == kMusicReportState) {
      const auto* text = static_cast<const KSoundPathChar*>(data);
      bool ended = false;
      for (int i = 0; i < 128 && !ended; ++i) ended = text[i] == 0;
      Check(ended, "a state report runs past 127 characters");
    } else {
      Check(kind == kMusicReportZone, "a report of an unknown kind");
      const auto* zone = static_cast<const ZoneReport*>(data);
      bool ended = false;
      for (size_t i = 0; i < sizeof zone->text / sizeof zone->text[0] && !ended; ++i)
        ended = zone->text[i] == 0;
      Check(ended, "a zone report runs past its text");
    }
    if (std::this_thread::get_id() != g_mainThread || !dumping) return;
    // A report of the main thread's Dump: it describes the tables as the
    // model has them, and may make a call of its own.
    if (kind == kMusicReportState) {
      CheckStateReport(model, static_cast<const KSoundPathChar*>(data));
    } else {
      Check(reports < model.zones.size(), "more zone reports than zones");
      marked += CheckZoneReport(model, model.zones[reports], *static_cast<const ZoneReport*>(data));
    }
    ++reports;
    if (reentry >= 0) {
      const int call = reentry;
      reentry = -1;
      Reenter(call);
    }
  }

 private:
  ISound* Target() { return in.Byte() % 4 == 3 && second != nullptr ? second : sound; }

  void Init(ISound* target) {
    const uint8_t variant = in.Byte() % 10;
    HWND window = Window(variant % 2);
    HostFileSystem* files = &Files();
    switch (variant) {
      case 4:
        window = nullptr;
        break;
      case 5:
        files = nullptr;
        break;
      case 6:
        ksound_test::FailNextCalls("DirectSoundCreate", 1, DSERR_NODRIVER);
        break;
      case 7:
        ksound_test::FailNextCalls("SetCooperativeLevel", 1);
        break;
      case 8:
        ksound_test::FailNextCalls("CreateSoundBuffer", 1);
        break;
      case 9:
        ksound_test::FailNextCalls("SetFormat", 1);
        break;
      default:
        break;
    }
    const bool clean = model.Clean();
    const int32_t result = target->Init(window, files);
    // The one fault of variants 6 to 9 may be taken by a call of the second
    // thread instead.
    if (variant == 4 || variant == 5 || (variant >= 6 && !model.concurrent)) {
      Check(result == 0, "Init succeeded without a window, a file system or a device");
    } else if (variant < 4 && clean) {
      Check(result == 1, "Init failed with nothing to fail it");
    }
    if (target == sound) {
      model.firstWindow = window;
      model.firstInitOk = result == 1;
      if (window != nullptr && files != nullptr) model.EffectsDropped(result == 1);
    }
  }

  IMusicControl* Control() {
    if (control == nullptr) {
      void* out = nullptr;
      Check(sound->QueryInterface(IID_IMusicControl, &out) == S_OK && out != nullptr,
            "no controller");
      control = static_cast<IMusicControl*>(out);
    }
    return control;
  }

  // PlaySound on target, and on the first sound system in a clean state a
  // check that what should play plays.
  void PlaySound(ISound* target, const PathArgument& path, int32_t pan, int32_t volume,
                 int32_t loop) {
    target->PlaySound(path.Get(), pan, volume, loop);
    if (target != sound || path.index < 0) return;
    const int index = path.index;
    EffectModel& effect = model.effects[index];
    const int boundBefore = effect.voiceBound;
    if (!model.mutedKnown) {
      // It may have loaded and played, or been refused.
      if (effect.load == EffectModel::kUnloaded) effect.load = EffectModel::kUncertain;
      effect.voiceBound = std::min(8, boundBefore + 1);
      return;
    }
    if (model.muted) return;  // refused before the lookup
    model.LookedUp(index);
    effect.voiceBound = std::min(8, boundBefore + 1);
    if (model.EffectsKnown() && LoadsAsEffect(index) && !model.faultyFile[index] &&
        effect.load == EffectModel::kLoaded && boundBefore < 8 && pan >= -10000 && pan <= 10000 &&
        volume > -10000 && volume <= 0) {
      Check(sound->IsSoundPlaying(path.Get()) == 1, "an effect just played is not playing");
    }
  }

  // IsSoundPlaying, with the check that a file that cannot be an effect, or
  // a path the game's file system does not know, never plays.
  void IsSoundPlaying(ISound* target, const PathArgument& path) {
    const int32_t playing = target->IsSoundPlaying(path.Get());
    if (path.index < 0 || NeverAnEffect(path.index))
      Check(playing == 0, "a file that is no effect plays");
    if (target == sound && path.index >= 0) model.LookedUp(path.index);
  }

  void FrameUpdate(ISound* target) {
    target->FrameUpdate();
    if (target == sound) {
      model.muted = model.firstWindow != nullptr && IsMinimised(model.firstWindow);
      // The second thread's updates may mute or restore at any moment.
      model.mutedKnown = !otherUpdatesFrames;
    }
  }
  bool IsMinimised(HWND window) const {
    return window == Window(0) ? minimised[0] : window == Window(1) ? minimised[1] : false;
  }
  void Minimise(int which, bool on) {
    minimised[which] = on;
    KSoundPortableSetWindowMinimised(Window(which), on ? 1 : 0);
  }

  void AddMusic(int32_t id, const PathArgument& path, int32_t fadeIn, int32_t fadeOut) {
    const int32_t expected = model.AddMusic(id, path.Get());
    Check(Control()->AddMusic(id, path.Get(), fadeIn, fadeOut) == expected,
          "AddMusic's result is not the model's");
  }
  void AddFadeCurve(int32_t id, const int32_t* steps, const int32_t* values, int32_t count) {
    const int32_t expected = model.AddFadeCurve(id, steps, values, count);
    Check(Control()->AddFadeCurve(id, steps, values, count) == expected,
          "AddFadeCurve's result is not the model's");
  }
  void AddZone(int32_t area, int32_t x, int32_t y, int32_t radius, int32_t weight,
               const int32_t* ids, int32_t count) {
    model.AddZone(area, x, y, radius, weight, ids, count);
    Check(Control()->AddZone(area, x, y, radius, weight, ids, count) == 1, "AddZone refused");
  }
  void Reset() {
    Control()->Reset();
    model.Reset();
  }

  // Dump, with the reports it must give: none without a callback, one state
  // report, or one per zone unless a call from the first report ends them.
  void Dump(int32_t mode, int call) {
    IMusicControl* target = Control();
    const size_t zones = model.zones.size();
    const bool callbackSet = model.callbackSet;
    reports = 0;
    marked = 0;
    reentry = callbackSet && (mode == 0 || (mode == 1 && zones > 0)) ? call : -1;
    const int made = reentry;
    dumping = true;
    target->Dump(mode);
    dumping = false;
    reentry = -1;
    size_t expected = 0;
    if (callbackSet && mode == 0) expected = 1;
    if (callbackSet && mode == 1) expected = zones;
    if (mode == 1 && expected > 0 && (made == kReenterReset || made == kReenterNoCallback))
      expected = 1;
    Check(reports == expected, "Dump gave another number of reports than the model");
    // Without a call from a report, or a second thread's frames between two
    // reports, one track at most plays.
    if (made < 0 && !model.concurrent) Check(marked <= 1, "two tracks marked as playing");
  }

  enum {
    kReenterReset = 3,
    kReenterNoCallback = 5,
    kReenterRelease = 20,
    kReenterCalls = 21,
  };
  // A call from inside the first report of a Dump.
  void Reenter(int call) {
    switch (call) {
      case 0: {
        const int32_t steps[] = {0, 5};
        const int32_t values[] = {0, 10000};
        AddFadeCurve(in.Pick({1, 2, 3}), steps, values, 2);
        break;
      }
      case 1:
        AddMusic(in.Pick({1, 2, 3}), TakePath(in), 1, 2);
        break;
      case 2: {
        const int32_t tracks[] = {1, 2};
        AddZone(1, 0, 0, 0, in.Pick({0, 3}), tracks, 2);
        break;
      }
      case kReenterReset:
        Reset();
        break;
      case 4:
        Control()->SetPosition(in.Pick({1, 2, 0}), 0, 0);
        break;
      case kReenterNoCallback:
        Control()->SetCallback(nullptr);
        model.callbackSet = false;
        break;
      case 6:
        Control()->SetCallback(CheckReport);
        break;
      case 7:
        Control()->SetUserData(&Files());
        break;
      case 8:
      case 9: {
        // Refused: no report of its own.
        const size_t before = reports;
        Control()->Dump(call - 8);
        Check(reports == before, "a Dump from inside a report reported");
        break;
      }
      case 10:
        FrameUpdate(sound);
        break;
      case 11: {
        const PathArgument path = TakePath(in);
        PlaySound(sound, path, 0, 0, 1);
        break;
      }
      case 12:
        sound->StopAllSounds();
        for (int path = 0; path < kPathCount; ++path) model.VoicesStopped(path);
        break;
      case 13:
        sound->PlayMusic(TakePath(in).Get(), in.Byte() % 2);
        break;
      case 14:
        sound->StopMusic();
        break;
      case 15:
        sound->SetMusicVolume(in.Pick({0, 5000, 10000}));
        break;
      case 16: {
        const int32_t result = sound->Init(Window(0), &Files());
        if (model.Clean()) Check(result == 1, "Init from a report failed with nothing to fail it");
        model.firstWindow = Window(0);
        model.firstInitOk = result == 1;
        model.EffectsDropped(result == 1);
        break;
      }
      case 17: {
        void* out = nullptr;
        Check(sound->QueryInterface(IID_IMusicControl, &out) == S_OK && out == Control(),
              "the controller queried from a report is another");
        static_cast<IMusicControl*>(out)->Release();
        break;
      }
      case 18:
        Control()->AddRef();
        Control()->Release();
        break;
      case 19:
        LoseEverything();
        break;
      case kReenterRelease: {
        // The game's reference; the last one once the sound system is gone,
        // and the controller must then last until Dump returns.
        const ULONG left = Control()->Release();
        control = nullptr;
        if (sound == nullptr) Check(left == 0, "the controller outlived its last Release");
        break;
      }
    }
  }

  void LoseEverything() {
    ksound_test::LoseEveryBuffer();
    for (EffectModel& effect : model.effects) effect.voiceBound = 0;
  }

  // QueryInterface on either interface, with every answer it must give.
  void Query() {
    const uint8_t which = in.Byte();
    const IID* iids[] = {&IID_ISound, &IID_IMusicControl, &kIUnknownIid, &kUnknownIid};
    const IID& iid = *iids[which % 4];
    void* const untouched = reinterpret_cast<void*>(static_cast<uintptr_t>(0x5A5A));
    void* out = untouched;
    if (which & 4) {
      Check(Control()->QueryInterface(iid, &out) == static_cast<HRESULT>(0x80004001u) &&
                out == untouched,
            "the controller answered a query");
      return;
    }
    ISound* target = Target();
    const HRESULT result = target->QueryInterface(iid, &out);
    if (&iid == &IID_ISound) {
      Check(result == S_OK && out == target, "ISound not answered with the sound system");
      target->Release();
    } else if (&iid == &IID_IMusicControl) {
      Check(result == S_OK && out != nullptr && out != untouched, "no controller answered");
      static_cast<IMusicControl*>(out)->Release();
    } else {
      Check(result == static_cast<HRESULT>(0x80004001u) && out == untouched,
            "an unknown interface answered");
    }
  }

  // A scene of the controller: curves, tracks and two zones of one area, the
  // listener walking into the smaller, heavier one and out again, frames in
  // between, and perhaps the window minimised and restored along the way, so
  // that the fades, the track ends and reshuffles and the volume ramp run.
  void Scene() {
    const int32_t fadeIn = 1 + in.Byte() % 40;
    const int32_t fadeOut = 1 + in.Byte() % 40;
    const int32_t trackCount = 1 + in.Byte() % 5;
    const int frames = 20 + in.Byte() % 100;
    const uint8_t flags = in.Byte();
    const int32_t inSteps[] = {0, fadeIn};
    const int32_t inValues[] = {0, 10000};
    const int32_t outSteps[] = {0, fadeOut};
    const int32_t outValues[] = {10000, 0};
    AddFadeCurve(40, inSteps, inValues, 2);
    AddFadeCurve(41, outSteps, outValues, 2);
    const char* const tracks[] = {"tiny.mp3", "cut.mp3", "music.mp3", "midbad.mp3", "long.mp3"};
    int32_t ids[5];
    for (int32_t i = 0; i < trackCount; ++i) {
      ids[i] = 50 + i;
      PathArgument path;
      path.text = Widen(tracks[(i + flags) % 5]);
      AddMusic(ids[i], path, 40, 41);
    }
    AddZone(9, 0, 0, 0, 2, ids, trackCount);
    int32_t reversed[5];
    for (int32_t i = 0; i < trackCount; ++i) reversed[i] = ids[trackCount - 1 - i];
    AddZone(9, 0, 0, 60, 4, reversed, trackCount);
    Control()->SetPosition(9, 0, 0);
    Frames(frames);
    Control()->SetPosition(9, 100, 0);
    Frames(frames);
    if ((flags & 1) != 0 && model.firstWindow != nullptr) {
      const int which = model.firstWindow == Window(0) ? 0 : 1;
      Minimise(which, true);
      Frames(3);
      Minimise(which, false);
      Frames(frames);
    }
    Control()->SetPosition(0, 0, 0);
    Frames(frames / 2);
    Dump(flags & 2 ? 1 : 0, -1);
  }
  // Frames of a 30-frames-a-second game: the update, then the time it takes.
  void Frames(int count) {
    for (int i = 0; i < count; ++i) {
      FrameUpdate(sound);
      KSoundPortableAdvance(735);
    }
  }

  // A second game thread makes a few calls of its own while this one goes
  // on; the next such step (or the end) waits for it.
  void SecondThread() {
    if (other.joinable()) {
      JoinSecondThread();
      return;
    }
    struct Call {
      uint8_t kind;
      PathArgument path;
      int32_t value;
    };
    std::vector<Call> calls;
    const int count = 1 + in.Byte() % 12;
    for (int i = 0; i < count; ++i) {
      Call call{static_cast<uint8_t>(in.Byte() % 10), TakePath(in), in.Pick({0, 1, 5000, -1})};
      if (call.path.index >= 0) {
        // Whatever it does to the effect, the model no longer knows it.
        EffectModel& effect = model.effects[call.path.index];
        if (effect.load == EffectModel::kUnloaded) effect.load = EffectModel::kUncertain;
        effect.voiceBound = std::min(8, effect.voiceBound + 1);
      }
      if (call.kind == 5) otherUpdatesFrames = true;
      calls.push_back(call);
    }
    model.concurrent = true;
    if (otherUpdatesFrames) model.mutedKnown = false;
    ISound* target = sound;
    target->AddRef();
    IMusicControl* controller = Control();
    controller->AddRef();
    other = std::thread([calls, target, controller] {
      for (const Call& call : calls) {
        switch (call.kind) {
          case 0:
            target->PlaySound(call.path.Get(), 0, -300, call.value & 1);
            break;
          case 1:
            target->StopSound(call.path.Get());
            break;
          case 2:
            target->IsSoundPlaying(call.path.Get());
            break;
          case 3:
            target->SetSoundVolume(call.path.Get(), -call.value);
            break;
          case 4:
            target->StopAllSounds();
            break;
          case 5:
            target->FrameUpdate();
            break;
          case 6:
            controller->SetPosition(call.value & 3, call.value, 0);
            break;
          case 7:
            controller->Dump(call.value & 1);
            break;
          case 8:
            target->PlayMusic(call.path.Get(), call.value & 1);
            break;
          case 9:
            target->SetMusicVolume(call.value);
            break;
        }
      }
      controller->Release();
      target->Release();
    });
  }
  void JoinSecondThread() {
    if (!other.joinable()) return;
    other.join();
    model.concurrent = false;
    if (otherUpdatesFrames) model.mutedKnown = false;
    otherUpdatesFrames = false;
  }

  void Step() {
    const uint8_t operation = in.Byte();
    switch (operation % kOperations) {
      case 0:
        Init(Target());
        break;
      case 1: {
        ISound* target = Target();
        const PathArgument path = TakePath(in);
        const int32_t pan = in.Pick({0, -10000, 10000, -10001, 10001, INT32_MIN, INT32_MAX});
        const int32_t volume = in.Pick({0, -1, -10000, -9999, 1, INT32_MIN, INT32_MAX});
        PlaySound(target, path, pan, volume, in.Pick({0, 1, -1}));
        break;
      }
      case 2: {
        ISound* target = Target();
        const PathArgument path = TakePath(in);
        target->StopSound(path.Get());
        if (target == sound && path.index >= 0) {
          model.LookedUp(path.index);
          model.VoicesStopped(path.index);
        }
        break;
      }
      case 3: {
        ISound* target = Target();
        const PathArgument path = TakePath(in);
        target->SetSoundVolume(path.Get(), in.Pick({0, -10000, 1, -10001, INT32_MIN}));
        if (target == sound && path.index >= 0) model.LookedUp(path.index);
        break;
      }
      case 4: {
        ISound* target = Target();
        IsSoundPlaying(target, TakePath(in));
        break;
      }
      case 5: {
        ISound* target = Target();
        target->StopAllSounds();
        if (target == sound)
          for (int path = 0; path < kPathCount; ++path) model.VoicesStopped(path);
        break;
      }
      case 6: {
        ISound* target = Target();
        const PathArgument path = TakePath(in);
        target->PlayMusic(path.Get(), in.Pick({0, 1}));
        break;
      }
      case 7:
        Target()->StopMusic();
        break;
      case 8:
        Target()->SetMusicVolume(in.Pick({0, 10000, 5000, -1, 10001, INT32_MIN, INT32_MAX}));
        break;
      case 9:
        FrameUpdate(Target());
        break;
      case 10: {
        const int which = in.Byte() % 2;
        Minimise(which, in.Byte() % 2 != 0);
        break;
      }
      case 11:
      case 12: {
        // Up to a second at a time: time itself is not what is tried here.
        const unsigned frames[] = {1, 441, 2205, 11025, 22050, 0};
        KSoundPortableAdvance(frames[in.Byte() % 6]);
        break;
      }
      case 13: {
        int32_t steps[5];
        int32_t values[5];
        for (int i = 0; i < 5; ++i) {
          steps[i] = in.Pick({0, 1, 2, 10, 30, -1, INT32_MAX});
          values[i] = in.Pick({0, 10000, 5000, -1, 20000, INT32_MIN});
        }
        const uint8_t nulls = in.Byte();
        const int32_t id = in.Pick({1, 2, 0, -1});
        AddFadeCurve(id, nulls & 1 ? nullptr : steps, nulls & 2 ? nullptr : values,
                     in.Pick({2, 1, 0, 5, -1}) % 6);
        break;
      }
      case 14: {
        const PathArgument path = TakePath(in);
        const int32_t id = in.Pick({1, 2, 3, 0, -1});
        const int32_t fadeIn = in.Pick({1, 2, 0, 7});
        AddMusic(id, path, fadeIn, in.Pick({2, 1, 0, 7}));
        break;
      }
      case 15: {
        int32_t tracks[5];
        for (int32_t& track : tracks) track = in.Pick({1, 2, 3, 0, -1});
        const int32_t area = in.Pick({1, 2, 0, -1});
        const int32_t x = in.Pick({0, 100, -100, INT32_MIN, INT32_MAX});
        const int32_t y = in.Pick({0, 100, -100, INT32_MIN, INT32_MAX});
        const int32_t radius = in.Pick({0, 10, 1000, -5, INT32_MAX, INT32_MIN});
        const int32_t weight = in.Pick({1, 2, 0, -1, INT32_MAX});
        const int32_t count = in.Pick({1, 2, 5, 0, -1, 6, INT32_MAX});
        AddZone(area, x, y, radius, weight, in.Byte() % 8 == 7 ? nullptr : tracks, count);
        break;
      }
      case 16:
        Reset();
        break;
      case 17: {
        const int32_t area = in.Pick({1, 2, 0, -1});
        const int32_t x = in.Pick({0, 5, 100, -100, INT32_MIN, INT32_MAX});
        Control()->SetPosition(area, x, in.Pick({0, 5, 100, -100, INT32_MIN, INT32_MAX}));
        break;
      }
      case 18:
        Dump(in.Pick({0, 1, 2, -1}), -1);
        break;
      case 19: {
        const bool set = in.Byte() % 4 != 3;
        Control()->SetCallback(set ? CheckReport : nullptr);
        Control()->SetUserData(&Files());
        model.callbackSet = set;
        break;
      }
      case 20:
        // The game lets go of the controller (it may ask again later).
        if (control != nullptr) control->Release();
        control = nullptr;
        break;
      case 21:
        if (second == nullptr) {
          second = CreateSound();
          Check(second != nullptr, "the second CreateSound failed");
          model.firstIsCurrent = false;
        }
        break;
      case 22:
        if (second != nullptr) {
          // Close gives up on a worker whose end it could not see and keeps
          // its stream for a later Close; a sound system let go meanwhile
          // keeps it for good, as it says. No wait fails as one goes.
          ClearFaults();
          second->Release();
        }
        second = nullptr;
        break;
      case 23: {
        const char* operation = kFaults[in.Byte() % (sizeof kFaults / sizeof kFaults[0])];
        // Runs of more than 20 failed waits make the worker give up and Close
        // keep the stream of a worker it could not see end.
        ksound_test::FailNextCalls(operation, 1 + in.Byte() % 40);
        model.faultsPending = true;
        break;
      }
      case 24:
        ClearFaults();
        break;
      case 25: {
        ISound* target = Target();
        target->AddRef();
        target->Release();
        break;
      }
      case 26:
        Scene();
        break;
      case 27: {
        const int path = in.Byte() % kPathCount;
        FileFault fault;
        fault.kind = static_cast<FileFault::Kind>(in.Byte() % 6);
        fault.at = static_cast<uint32_t>(in.Pick({0, 4, 100, 2000, 61000, 65000, 1}));
        Files().SetFault(kPaths[path], fault);
        model.faultyFile[path] = fault.kind != FileFault::kNone;
        break;
      }
      case 28:
        LoseEverything();
        break;
      case 29: {
        const int32_t mode = in.Byte() % 2;
        Dump(mode, in.Byte() % kReenterCalls);
        break;
      }
      case 30:
        SecondThread();
        break;
      case 31:
        Query();
        break;
    }
  }

  void ClearFaults() {
    ksound_test::ClearFaults();
    // Faults consumed on the other thread may yet be set by it no more.
    model.faultsPending = false;
  }

  // The game ends: faults off (a Close whose waits failed tries again here),
  // the second thread done, the controller and the sound systems released, in
  // an order of the input.
  void End() {
    JoinSecondThread();
    ksound_test::ClearFaults();
    Files().ClearFaults();
    const uint8_t order = in.Byte();
    if (order & 1) {
      if (control != nullptr) control->Release();
      control = nullptr;
    }
    if (order & 2) {
      if (second != nullptr) second->Release();
      second = nullptr;
    }
    Check(sound->Release() == 0, "the sound system outlived its last Release");
    sound = nullptr;
    if (second != nullptr) Check(second->Release() == 0, "the second outlived its last Release");
    // A controller the game still holds outlives the sound system; its last
    // Release may come from inside its own report.
    if (control != nullptr) {
      control->SetPosition(1, 0, 0);
      Dump(0, order & 4 ? kReenterRelease : -1);
      if (control != nullptr)
        Check(control->Release() == 0, "the controller outlived its last Release");
    }
  }

  static void KSOUND_CALLBACK CheckReport(int32_t kind, const void* data, void* userData) {
    g_session->Report(kind, data, userData);
  }

  Input& in;
  ISound* sound = nullptr;
  ISound* second = nullptr;
  IMusicControl* control = nullptr;
  std::thread other;
  bool otherUpdatesFrames = false;
  bool minimised[2] = {};
  SessionModel model;
  // The main thread's Dump under way: reports seen, lines marked as playing,
  // and the call the first report makes.
  bool dumping = false;
  size_t reports = 0;
  int marked = 0;
  int reentry = -1;
};

void RunSequence(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    setenv("KSOUND_OUTPUT", "manual", 1);
    Files();
    return true;
  }();
  (void)ready;
  ksound_test::ResetPlatform();
  Input in(data, size);
  Session session(in);
  g_session = &session;
  g_mainThread = std::this_thread::get_id();
  session.Run();
  g_session = nullptr;
  Check(Files().OpenFiles() == 0, "a file the library opened was not released");
  const ksound_test::LiveObjects live = ksound_test::CountLiveObjects();
  Check(live.devices == 0, "a device outlived the last Release");
  Check(live.buffers == 0, "a sound buffer outlived the last Release");
  Check(live.notifies == 0, "a notify interface outlived the last Release");
  Check(live.events == 0, "an event outlived the last Release");
  Check(live.threads == 0, "a thread of the library outlived the last Release");
  for (int i = 0; i < 2; ++i) KSoundPortableSetWindowMinimised(Window(i), 0);
}

}  // namespace api_sequence

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  api_sequence::RunSequence(data, size);
  return 0;
}
