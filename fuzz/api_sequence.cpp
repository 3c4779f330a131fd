// Turns its input into a sequence of up to kMaxCalls calls on one sound
// system, as a game might make them, good and bad: Init in its variants
// (missing arguments, a missing driver, each device step failing), effects
// with extreme pans, volumes and loops over valid and broken WAV files, music
// over valid and broken MP3 files, the controller's registration calls with
// null and extreme arguments, the listener's position, FrameUpdate, Dump,
// minimise and restore, a second sound system beside the first, platform
// faults, and virtual time moving between the calls.
//
// After the last Release, whatever the calls were: every file the library
// opened is released, no platform object (device, buffer, notify, event,
// thread) is left, and every report the controller gave was terminated
// within its size.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ksound/ksound.h"
#include "platform/portable/test_hooks.h"
#include "tests/support/byte_file.h"

namespace api_sequence {

constexpr int kMaxCalls = 80;

void Check(bool holds, const char* what) {
  if (!holds) {
    std::fprintf(stderr, "broken: %s\n", what);
    std::abort();
  }
}

// The files of the game, by name, each a byte string; the in-memory files the
// library opens count themselves while open.
class GameFiles final : public HostFileSystem {
 public:
  HostFile* KSOUND_STDCALL OpenHostFile(const KSoundPathChar* path) override {
    const auto found = files.find(Name(path));
    if (found == files.end()) return nullptr;
    return new ByteFile(found->second, live);
  }
  uintptr_t KSOUND_STDCALL ResolveHostFile(const KSoundPathChar* path) override {
    const auto found = files.find(Name(path));
    if (found == files.end()) return 0;
    return static_cast<uintptr_t>(std::distance(files.begin(), found)) + 1;
  }

  void Add(const std::string& name, std::vector<uint8_t> bytes) {
    files[name] = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
  }
  int OpenFiles() const { return *live; }

 private:
  static std::string Name(const KSoundPathChar* path) {
    std::string name;
    if (path == nullptr) return name;
    for (size_t i = 0; path[i] != 0 && i < 256; ++i)
      name.push_back(static_cast<char>(path[i] & 0x7F));
    return name;
  }

  std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> files;
  const std::shared_ptr<int> live = std::make_shared<int>(0);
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

// The files every sequence can name; index 0 is a name no file has.
const char* const kPaths[] = {
    "missing.wav", "pcm16.wav", "pcm8.wav", "adpcm.wav", "huge.wav", "cut.wav",
    "noise.wav",   "music.mp3", "cut.mp3",  "bad.mp3",   "tiny.mp3", "other.mp3",
};
constexpr int kPathCount = sizeof kPaths / sizeof kPaths[0];

GameFiles& Files() {
  static GameFiles* files = [] {
    auto* made = new GameFiles();
    made->Add("pcm16.wav", Wav(1, 1, 22050, 2, 16, 16, Tone(4410)));
    made->Add("pcm8.wav", Wav(1, 2, 11025, 2, 8, 16, Tone(2205)));
    made->Add("adpcm.wav", Wav(0x11, 2, 22050, 1024, 4, 18, Tone(4096)));
    // Claims far more samples than it holds.
    std::vector<uint8_t> huge = Wav(1, 2, 44100, 4, 16, 16, Tone(400));
    huge[huge.size() - 404] = 0xFF;
    huge[huge.size() - 403] = 0xFF;
    huge[huge.size() - 402] = 0xFF;
    huge[huge.size() - 401] = 0x0F;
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

std::u16string PathAt(int index) {
  std::u16string path;
  for (const char* c = kPaths[index]; *c != 0; ++c) path.push_back(static_cast<char16_t>(*c));
  return path;
}

// A path argument: a known name, an empty one, or none at all.
struct PathArgument {
  std::u16string text;
  bool null = false;
  const KSoundPathChar* Get() const {
    return null ? nullptr : reinterpret_cast<const KSoundPathChar*>(text.c_str());
  }
};
PathArgument TakePath(Input& in) {
  const uint8_t choice = in.Byte();
  PathArgument path;
  if (choice == 0xFF) {
    path.null = true;
  } else if (choice == 0xFE) {
    // The empty path.
  } else if (choice == 0xFD) {
    path.text = std::u16string(300, u'x');
  } else {
    path.text = PathAt(choice % kPathCount);
  }
  return path;
}

// Reports must end within their sizes; the texts are read only that far.
void KSOUND_CALLBACK CheckReport(int32_t kind, const void* data, void* userData) {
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
};

HWND Window(int which) { return reinterpret_cast<HWND>(static_cast<uintptr_t>(0x100 + which)); }

// One game session: the sound system, what the game holds of it, and the
// calls made on it.
class Session {
 public:
  explicit Session(Input& in) : in(in) {}

  void Run() {
    sound = CreateSound();
    Check(sound != nullptr, "CreateSound failed");
    for (int call = 0; call < kMaxCalls && !in.Empty(); ++call) Step();
    End();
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
    target->Init(window, files);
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

  void Step() {
    const uint8_t operation = in.Byte();
    switch (operation % 26) {
      case 0:
        Init(Target());
        break;
      case 1: {
        ISound* target = Target();
        const PathArgument path = TakePath(in);
        const int32_t pan = in.Pick({0, -10000, 10000, -10001, 10001, INT32_MIN, INT32_MAX});
        const int32_t volume = in.Pick({0, -1, -10000, -9999, 1, INT32_MIN, INT32_MAX});
        target->PlaySound(path.Get(), pan, volume, in.Pick({0, 1, -1}));
        break;
      }
      case 2:
        Target()->StopSound(TakePath(in).Get());
        break;
      case 3: {
        ISound* target = Target();
        const PathArgument path = TakePath(in);
        target->SetSoundVolume(path.Get(), in.Pick({0, -10000, 1, -10001, INT32_MIN}));
        break;
      }
      case 4:
        Target()->IsSoundPlaying(TakePath(in).Get());
        break;
      case 5:
        Target()->StopAllSounds();
        break;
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
        Target()->FrameUpdate();
        break;
      case 10:
        KSoundPortableSetWindowMinimised(Window(in.Byte() % 2), in.Byte() % 2);
        break;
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
        Control()->AddFadeCurve(in.Pick({1, 2, 0, -1}), nulls & 1 ? nullptr : steps,
                                nulls & 2 ? nullptr : values, in.Pick({2, 1, 0, 5, -1}) % 6);
        break;
      }
      case 14: {
        const PathArgument path = TakePath(in);
        Control()->AddMusic(in.Pick({1, 2, 3, 0, -1}), path.Get(), in.Pick({1, 2, 0, 7}),
                            in.Pick({2, 1, 0, 7}));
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
        Control()->AddZone(area, x, y, radius, weight, in.Byte() % 8 == 7 ? nullptr : tracks,
                           count);
        break;
      }
      case 16:
        Control()->Reset();
        break;
      case 17: {
        const int32_t area = in.Pick({1, 2, 0, -1});
        const int32_t x = in.Pick({0, 5, 100, -100, INT32_MIN, INT32_MAX});
        Control()->SetPosition(area, x, in.Pick({0, 5, 100, -100, INT32_MIN, INT32_MAX}));
        break;
      }
      case 18:
        Control()->Dump(in.Pick({0, 1, 2, -1}));
        break;
      case 19:
        Control()->SetCallback(in.Byte() % 4 == 3 ? nullptr : CheckReport);
        Control()->SetUserData(&Files());
        break;
      case 20:
        // The game lets go of the controller (it may ask again later).
        if (control != nullptr) control->Release();
        control = nullptr;
        break;
      case 21:
        if (second == nullptr) {
          second = CreateSound();
          Check(second != nullptr, "the second CreateSound failed");
        }
        break;
      case 22:
        if (second != nullptr) second->Release();
        second = nullptr;
        break;
      case 23: {
        const char* operation = kFaults[in.Byte() % (sizeof kFaults / sizeof kFaults[0])];
        // Close gives up after a run of failed waits and keeps the stream for
        // a later Close; a sound system released meanwhile would then leak it
        // as said, so the runs here stay shorter.
        ksound_test::FailNextCalls(operation, 1 + in.Byte() % 19);
        break;
      }
      case 24:
        ksound_test::ClearFaults();
        break;
      case 25: {
        ISound* target = Target();
        target->AddRef();
        target->Release();
        break;
      }
    }
  }

  // The game ends: faults off (a Close whose waits failed tries again here),
  // the controller and the sound systems released, in an order of the input.
  void End() {
    ksound_test::ClearFaults();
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
    if (second != nullptr) Check(second->Release() == 0, "the second outlived its last Release");
    // A controller the game still holds outlives the sound system.
    if (control != nullptr) {
      control->SetPosition(1, 0, 0);
      control->Dump(0);
      Check(control->Release() == 0, "the controller outlived its last Release");
    }
  }

  Input& in;
  ISound* sound = nullptr;
  ISound* second = nullptr;
  IMusicControl* control = nullptr;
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
  Session(in).Run();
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
