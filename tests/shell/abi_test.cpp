// The game calls both interfaces through their tables: every operation must
// sit in its fixed slot. These tests call through raw slot indices, so a
// reordered or extended table fails here.
#include <gtest/gtest.h>

#include <string>
#include <type_traits>
#include <vector>

#include "ksound/ksound.h"
#include "support/sound_system_fixture.h"

namespace ksound {

namespace {

// Relies on the object's first word pointing to its function table, which holds for the common C++
// ABIs and for COM. Neither the index nor the signature is checked, so the slot type must match
// the operation expected at that index. QueryInterface, AddRef and Release take slots 0 to 2, so
// an interface's own operations start at 3.
template <typename Function>
Function Slot(void* object, int index) {
  void** table = *static_cast<void***>(object);
  return reinterpret_cast<Function>(table[index]);
}

// A raw table entry has no implicit this, so each slot type spells the object out as its first
// parameter, and the calls below pass it twice: once to find the table and once as that argument.
// The calling convention and argument list must agree with the interface's declaration, since the
// cast in Slot hides a mismatch from the compiler.
typedef HRESULT(KSOUND_STDCALL* QueryInterfaceSlot)(void*, REFIID, void**);
typedef ULONG(KSOUND_STDCALL* CountSlot)(void*);
typedef int32_t(KSOUND_STDCALL* InitSlot)(void*, HWND, HostFileSystem*);
typedef void(KSOUND_STDCALL* PlaySoundSlot)(void*, const KSoundPathChar*, int32_t, int32_t,
                                            int32_t);
typedef void(KSOUND_STDCALL* PathSlot)(void*, const KSoundPathChar*);
typedef void(KSOUND_STDCALL* PathVolumeSlot)(void*, const KSoundPathChar*, int32_t);
typedef int32_t(KSOUND_STDCALL* PathQuerySlot)(void*, const KSoundPathChar*);
typedef void(KSOUND_STDCALL* NoArgumentSlot)(void*);
typedef void(KSOUND_STDCALL* PlayMusicSlot)(void*, const KSoundPathChar*, int32_t);
typedef void(KSOUND_STDCALL* IntSlot)(void*, int32_t);

typedef int32_t(KSOUND_STDCALL* AddFadeCurveSlot)(void*, int32_t, const int32_t*, const int32_t*,
                                                  int32_t);
typedef int32_t(KSOUND_STDCALL* AddMusicSlot)(void*, int32_t, const KSoundPathChar*, int32_t,
                                              int32_t);
typedef int32_t(KSOUND_STDCALL* AddZoneSlot)(void*, int32_t, int32_t, int32_t, int32_t, int32_t,
                                             const int32_t*, int32_t);
typedef void(KSOUND_STDCALL* SetPositionSlot)(void*, int32_t, int32_t, int32_t);
typedef void(KSOUND_STDCALL* SetCallbackSlot)(void*, MusicReportCallback);
typedef void(KSOUND_STDCALL* SetUserDataSlot)(void*, void*);
typedef void(KSOUND_STDCALL* SetLineCallbackSlot)(void*, KSoundLineCallback, void*);

// Half a second of a 16-bit mono 22050 Hz square wave as a WAV file.
std::vector<uint8_t> SquareWaveWav() {
  const uint32_t frames = 11025;
  std::vector<uint8_t> bytes;
  // Shifting writes the low byte first on any host, as WAV requires: 22050 (0x5622) becomes 22 56
  // 00 00.
  auto put32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto put16 = [&](uint16_t v) {
    bytes.push_back(static_cast<uint8_t>(v));
    bytes.push_back(static_cast<uint8_t>(v >> 8));
  };
  auto tag = [&](const char* t) { bytes.insert(bytes.end(), t, t + 4); };
  tag("RIFF");
  // The RIFF size counts what follows this field: 4 bytes for WAVE, 24 for the fmt chunk with its
  // header, 8 for the data header, then the samples, so 36 + 22050 = 22086.
  put32(36 + frames * 2);
  tag("WAVE");
  tag("fmt ");
  // The fmt body is 16 bytes: PCM (1), one channel, 22050 frames a second, 22050 * 2 = 44100 bytes
  // a second, 2 bytes a frame, 16 bits a sample.
  put32(16);
  put16(1);
  put16(1);
  put32(22050);
  put32(44100);
  put16(2);
  put16(16);
  tag("data");
  put32(frames * 2);
  // The sign flips every 25 frames, starting at -8000, so a period is 50 frames and the tone is
  // 22050 / 50 = 441 Hz. The cast keeps the two's complement bits of the negative level.
  for (uint32_t i = 0; i < frames; ++i) put16((i / 25) % 2 ? 8000 : static_cast<uint16_t>(-8000));
  return bytes;
}

// Collect adds one entry to both vectors per report, so texts[i] belongs to kinds[i].
struct Reports {
  std::vector<int32_t> kinds;
  std::vector<std::u16string> texts;
};

// The user data must already point to a Reports when a report arrives, as it is used without a
// null check. The text is copied, so the test can read it after the callback has returned.
void KSOUND_CALLBACK Collect(int32_t kind, const void* data, void* userData) {
  auto* reports = static_cast<Reports*>(userData);
  reports->kinds.push_back(kind);
  // The kind decides what data points to: the text itself for a state report, a ZoneReport holding
  // the text for a zone.
  if (kind == kMusicReportState)
    reports->texts.emplace_back(static_cast<const KSoundPathChar*>(data));
  else
    reports->texts.emplace_back(static_cast<const ZoneReport*>(data)->text);
}

void KSOUND_CALLBACK CollectLine(const char* line, void* user) {
  static_cast<std::vector<std::string>*>(user)->emplace_back(line);
}

}  // namespace

// A game frees the library's objects with Release only: a delete of an
// interface does not compile, and no table carries a destructor slot after
// its last operation.
template <typename Interface>
void ExpectReleasedOnly(const char* name) {
  // The second check is needed as well: a protected virtual destructor would pass this one and
  // still add to the table.
  EXPECT_FALSE(std::is_destructible<Interface>::value) << name << " can be deleted";
  EXPECT_FALSE(std::has_virtual_destructor<Interface>::value) << name << " has a destructor slot";
}

TEST(InterfaceLifetime, NoInterfaceCanBeDeleted) {
  ExpectReleasedOnly<IUnknown>("IUnknown");
  ExpectReleasedOnly<ISound>("ISound");
  ExpectReleasedOnly<IMusicControl>("IMusicControl");
  ExpectReleasedOnly<IKSoundDiagnostics>("IKSoundDiagnostics");
  ExpectReleasedOnly<HostFile>("HostFile");
  ExpectReleasedOnly<HostFileSystem>("HostFileSystem");
}

using SoundAbi = SoundSystemTest;

TEST_F(SoundAbi, SoundOperationsSitInTheirSlots) {
  sound = CreateSound();
  ASSERT_NE(sound, nullptr);
  void* self = sound;

  // CreateSound hands over one reference, so AddRef gives 2 and Release returns to 1 without
  // destroying the object.
  EXPECT_EQ(Slot<CountSlot>(self, 1)(self), 2u);  // AddRef
  EXPECT_EQ(Slot<CountSlot>(self, 2)(self), 1u);  // Release

  testing::internal::CaptureStdout();
  // A null window is refused with 0 and a message; the same object can still be initialised by the
  // next call.
  EXPECT_EQ(Slot<InitSlot>(self, 3)(self, nullptr, &files), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Sound]\tint args error.\n");
  ASSERT_EQ(Slot<InitSlot>(self, 3)(self, window, &files), 1);

  files.AddFile("beep.wav", SquareWaveWav());
  // A path literal as a game writes it, in the platform's path characters.
  const KSoundPathChar* beep = KSOUND_PATH("beep.wav");
  EXPECT_EQ(Slot<PathQuerySlot>(self, 7)(self, beep), 0);  // IsSoundPlaying
  // Looping keeps the effect playing until it is stopped, so the queries that follow do not depend
  // on its half second running out.
  Slot<PlaySoundSlot>(self, 4)(self, beep, 0, 0, 1);       // PlaySound, looping
  EXPECT_EQ(Slot<PathQuerySlot>(self, 7)(self, beep), 1);
  Slot<PathVolumeSlot>(self, 6)(self, beep, -500);  // SetSoundVolume
  Slot<PathSlot>(self, 5)(self, beep);              // StopSound
  EXPECT_EQ(Slot<PathQuerySlot>(self, 7)(self, beep), 0);
  Slot<PlaySoundSlot>(self, 4)(self, beep, 0, 0, 1);
  Slot<NoArgumentSlot>(self, 8)(self);  // StopAllSounds
  EXPECT_EQ(Slot<PathQuerySlot>(self, 7)(self, beep), 0);

  testing::internal::CaptureStdout();
  const auto missing = Path("missing.mp3");
  Slot<PlayMusicSlot>(self, 9)(self, missing.c_str(), 0);  // PlayMusic
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Sound]\tCan't open mp3 file missing.mp3\n");
  Slot<NoArgumentSlot>(self, 10)(self);  // StopMusic
  Slot<IntSlot>(self, 11)(self, 10000);  // SetMusicVolume

  // FrameUpdate notices the minimised window: new effects are refused.
  KSoundPortableSetWindowMinimised(window, 1);
  Slot<NoArgumentSlot>(self, 12)(self);
  // Nothing was playing after StopAllSounds, so the 0 below can only mean that this play was
  // refused.
  Slot<PlaySoundSlot>(self, 4)(self, beep, 0, 0, 1);
  EXPECT_EQ(Slot<PathQuerySlot>(self, 7)(self, beep), 0);
  // FrameUpdate has to run again after the window is restored, before the next play is accepted.
  KSoundPortableSetWindowMinimised(window, 0);
  Slot<NoArgumentSlot>(self, 12)(self);
  Slot<PlaySoundSlot>(self, 4)(self, beep, 0, 0, 1);
  EXPECT_EQ(Slot<PathQuerySlot>(self, 7)(self, beep), 1);

  void* control = nullptr;
  EXPECT_EQ(Slot<QueryInterfaceSlot>(self, 0)(self, IID_IMusicControl, &control), S_OK);
  ASSERT_NE(control, nullptr);
  // Gives back the reference that QueryInterface took. Without it the count below would be 1 and
  // the object would live on.
  Slot<CountSlot>(control, 2)(control);

  EXPECT_EQ(Slot<CountSlot>(self, 2)(self), 0u);  // the last Release destroys
  sound = nullptr;
  // The looping effect was still playing at the last Release, so this also shows that destruction
  // frees its buffers.
  EXPECT_EQ(ksound_test::CountLiveObjects().buffers, 0);
}

TEST_F(SoundAbi, MusicControlOperationsSitInTheirSlots) {
  CreateAndInit();
  void* control = nullptr;
  ASSERT_EQ(sound->QueryInterface(IID_IMusicControl, &control), S_OK);

  void* out = nullptr;
  // The control does not answer even for its own identifier: it returns E_NOTIMPL and leaves the
  // output null.
  EXPECT_EQ(Slot<QueryInterfaceSlot>(control, 0)(control, IID_IMusicControl, &out),
            static_cast<HRESULT>(0x80004001u));
  EXPECT_EQ(out, nullptr);
  // The control shares its count with the sound object: one reference from creation, one from
  // QueryInterface and this one make 3.
  EXPECT_EQ(Slot<CountSlot>(control, 1)(control), 3u);
  EXPECT_EQ(Slot<CountSlot>(control, 2)(control), 2u);

  const int32_t steps[] = {0, 10};
  const int32_t values[] = {0, 10000};
  EXPECT_EQ(Slot<AddFadeCurveSlot>(control, 3)(control, 1, steps, values, 2), 1);
  // An identifier already in use is refused with 0, for curves here and for music below.
  EXPECT_EQ(Slot<AddFadeCurveSlot>(control, 3)(control, 1, steps, values, 2), 0);
  const auto track = Path("track.mp3");
  EXPECT_EQ(Slot<AddMusicSlot>(control, 4)(control, 7, track.c_str(), 1, 1), 1);
  EXPECT_EQ(Slot<AddMusicSlot>(control, 4)(control, 7, track.c_str(), 1, 1), 0);
  const int32_t playlist[] = {7};
  EXPECT_EQ(Slot<AddZoneSlot>(control, 5)(control, 1, 0, 0, 0, 5, playlist, 1), 1);

  Reports reports;
  // Callback and user data must both be set before Dump, because Collect dereferences the user
  // data.
  Slot<SetCallbackSlot>(control, 8)(control, Collect);
  Slot<SetUserDataSlot>(control, 9)(control, &reports);
  Slot<IntSlot>(control, 10)(control, 1);  // Dump: one zone
  // Stops the test here if no report came, since texts[0] is read next.
  ASSERT_EQ(reports.kinds, std::vector<int32_t>{kMusicReportZone});
  EXPECT_EQ(reports.texts[0], u"Weight(5)\n1,track.mp3 \n");

  // SetPosition then FrameUpdate starts the zone: the state report shows it.
  testing::internal::CaptureStdout();
  Slot<SetPositionSlot>(control, 7)(control, 1, 3, 4);
  sound->FrameUpdate();
  const std::string printed = testing::internal::GetCapturedStdout();
  // The track was registered by name but never added to the fixture's files, so opening it fails;
  // the state report still names it.
  EXPECT_EQ(printed, "[Music] Open 'track.mp3' failed!");
  // Dump with 0 asks for the state report, where 1 above asked for the zones.
  Slot<IntSlot>(control, 10)(control, 0);
  ASSERT_EQ(reports.texts.size(), 2u);
  EXPECT_EQ(reports.texts[1], u"State -> Starting\nMusicFile -> track.mp3\nVolume -> 0");

  Slot<NoArgumentSlot>(control, 6)(control);  // Reset
  Slot<IntSlot>(control, 10)(control, 0);     // the callback went with Reset
  EXPECT_EQ(reports.texts.size(), 2u);

  EXPECT_EQ(Slot<CountSlot>(control, 2)(control), 1u);
}

TEST_F(SoundAbi, DiagnosticsOperationsSitInTheirSlots) {
  sound = CreateSound();
  ASSERT_NE(sound, nullptr);
  void* self = sound;
  void* diagnostics = nullptr;
  ASSERT_EQ(Slot<QueryInterfaceSlot>(self, 0)(self, IID_IKSoundDiagnostics, &diagnostics), S_OK);
  ASSERT_NE(diagnostics, nullptr);

  void* same = nullptr;
  EXPECT_EQ(Slot<QueryInterfaceSlot>(diagnostics, 0)(diagnostics, IID_IKSoundDiagnostics, &same),
            S_OK);
  EXPECT_EQ(same, diagnostics);
  // Only the difference between the two counts is compared, so the test does not fix how many
  // references were held before.
  const ULONG held = Slot<CountSlot>(diagnostics, 1)(diagnostics);    // AddRef
  EXPECT_EQ(Slot<CountSlot>(diagnostics, 2)(diagnostics), held - 1);  // Release

  std::vector<std::string> lines;
  Slot<SetLineCallbackSlot>(diagnostics, 3)(diagnostics, CollectLine, &lines);
  testing::internal::CaptureStdout();
  // This time the file system is null, which is refused with the same message. While a callback is
  // set the line goes there and standard output stays empty; a null callback brings the printing
  // back.
  EXPECT_EQ(sound->Init(window, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(lines, std::vector<std::string>{"[Sound]\tint args error.\n"});
  Slot<SetLineCallbackSlot>(diagnostics, 3)(diagnostics, nullptr, nullptr);
  testing::internal::CaptureStdout();
  EXPECT_EQ(sound->Init(window, nullptr), 0);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "[Sound]\tint args error.\n");

  // Two references remain, one from each QueryInterface above; the AddRef was already paired with
  // its Release.
  Slot<CountSlot>(diagnostics, 2)(diagnostics);
  Slot<CountSlot>(diagnostics, 2)(diagnostics);
}

}  // namespace ksound
