// The DirectSound objects' contracts: what each call accepts, the codes it
// gives for what it refuses, and the state it keeps.
#include <gtest/gtest.h>

#include <string>

#include "platform_fixture.h"

namespace platform_test {
namespace {

// Calls the DirectSound interfaces directly and compares results with exact codes, from creating a
// device to using buffers after it is gone. Refusals are mixed with accepted calls, so the tests
// also show that a refused call leaves earlier state alone. Output variables are often preset to
// junk to prove that a call writes them. Playback moves on through KSoundPortableAdvance, which
// counts frames, so cursors and capture sizes can be stated exactly. Buffers in the fixture's list
// are released by it; a test that releases one itself must take it off the list.
class DirectSoundTest : public PlatformTest {};

TEST_F(DirectSoundTest, TheOutputVariableDecidesWhetherThereIsADriver) {
  setenv("KSOUND_OUTPUT", "none", 1);
  // Starts as a non-null value that is never dereferenced, so the null check below proves that the
  // failed call cleared it.
  IDirectSound* created = reinterpret_cast<IDirectSound*>(1);
  testing::internal::CaptureStdout();
  EXPECT_EQ(DirectSoundCreate(nullptr, &created, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(created, nullptr);

  // An unknown name gives the same code as "none" but also a message, which must go to standard
  // error.
  setenv("KSOUND_OUTPUT", "speakers", 1);
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  EXPECT_EQ(DirectSoundCreate(nullptr, &created, nullptr), DSERR_NODRIVER);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "") << "standard output is the library's";
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "ksound: unknown KSOUND_OUTPUT 'speakers': no driver\n");

  // With a driver available, the refusals that follow come from the arguments.
  setenv("KSOUND_OUTPUT", "manual", 1);
  EXPECT_EQ(DirectSoundCreate(nullptr, nullptr, nullptr), DSERR_INVALIDPARAM);
  // Stands in for an outer object merely by being non-null; it points at a local variable, so the
  // call must refuse it without using it.
  IUnknown* outer = reinterpret_cast<IUnknown*>(&created);
  EXPECT_EQ(DirectSoundCreate(nullptr, &created, outer), DSERR_NOAGGREGATION);
  // The refused calls left no object behind.
  EXPECT_EQ(ksound_test::CountLiveObjects(), baseline);
}

TEST_F(DirectSoundTest, CooperativeLevelAndThePrimaryFormat) {
  // Creates the device by hand rather than with OpenDevice, so that cooperative levels can be
  // tried from the beginning.
  ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
  EXPECT_EQ(device->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DSERR_INVALIDPARAM);
  EXPECT_EQ(device->SetCooperativeLevel(window, 0), DSERR_INVALIDPARAM);
  // DSSCL_WRITEPRIMARY is the highest level, so one more is the first value past the range, as 0
  // is the last before it.
  EXPECT_EQ(device->SetCooperativeLevel(window, DSSCL_WRITEPRIMARY + 1), DSERR_INVALIDPARAM);
  ASSERT_EQ(device->SetCooperativeLevel(window, DSSCL_NORMAL), DS_OK);

  DSBUFFERDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = 36;  // the 32-bit layout a Windows program fills in
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  ASSERT_EQ(device->CreateSoundBuffer(&desc, &primary, nullptr), DS_OK);
  IDirectSoundBuffer* again = nullptr;
  ASSERT_EQ(device->CreateSoundBuffer(&desc, &again, nullptr), DS_OK);
  EXPECT_EQ(again, primary) << "one primary buffer per device";
  // Asking again returned the same object with one more reference; this gives that reference back
  // and leaves the one held in primary.
  again->Release();

  WAVEFORMATEX format = Pcm(22050, 2, 16);
  // Setting the primary format needs at least DSSCL_PRIORITY, and the level is still DSSCL_NORMAL.
  // The same format is accepted once the level is raised.
  EXPECT_EQ(primary->SetFormat(&format), DSERR_PRIOLEVELNEEDED);
  ASSERT_EQ(device->SetCooperativeLevel(window, DSSCL_PRIORITY), DS_OK);
  EXPECT_EQ(primary->SetFormat(nullptr), DSERR_INVALIDPARAM);
  // Differs from the accepted format in its tag alone, so the tag is what gets it refused.
  WAVEFORMATEX adpcm = format;
  adpcm.wFormatTag = WAVE_FORMAT_IMA_ADPCM;
  EXPECT_EQ(primary->SetFormat(&adpcm), DSERR_BADFORMAT);
  ASSERT_EQ(primary->SetFormat(&format), DS_OK);
  const WAVEFORMATEX current = ksound_test::PrimaryFormat();
  EXPECT_EQ(current.nSamplesPerSec, 22050u);
  EXPECT_EQ(current.nChannels, 2);
  EXPECT_EQ(current.wBitsPerSample, 16);
  WAVEFORMATEX read{};
  DWORD written = 0;
  ASSERT_EQ(primary->GetFormat(&read, sizeof read, &written), DS_OK);
  // 22050 frames a second of 2 channels with 2 bytes each: 22050 * 4 = 88200.
  EXPECT_EQ(read.nAvgBytesPerSec, 88200u);
  EXPECT_EQ(written, sizeof(WAVEFORMATEX));

  // The primary buffer has no memory to write and always loops.
  void* region = nullptr;
  DWORD bytes = 0;
  EXPECT_NE(primary->Lock(0, 4, &region, &bytes, nullptr, nullptr, 0), DS_OK);
  EXPECT_EQ(primary->Play(0, 0, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(primary->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(Status(primary) & DSBSTATUS_PLAYING, DSBSTATUS_PLAYING);
  EXPECT_EQ(device->DuplicateSoundBuffer(primary, &again), DSERR_INVALIDCALL);

  // Tries the flags one at a time, so that a refusal points to a single flag.
  for (DWORD refused : {DSBCAPS_CTRLPOSITIONNOTIFY, DSBCAPS_STATIC, DSBCAPS_CTRLFREQUENCY}) {
    desc.dwFlags = DSBCAPS_PRIMARYBUFFER | refused;
    EXPECT_EQ(device->CreateSoundBuffer(&desc, &again, nullptr), DSERR_INVALIDPARAM) << refused;
  }
  // Back to the flags accepted earlier, which leaves the non-zero size as the reason for refusal:
  // a primary buffer's description must not give one.
  desc.dwFlags = DSBCAPS_PRIMARYBUFFER;
  desc.dwBufferBytes = 4096;
  EXPECT_EQ(device->CreateSoundBuffer(&desc, &again, nullptr), DSERR_INVALIDPARAM);
}

// One buffer description and the code expected for it. The fields are copied into the format and
// the description without being made consistent, so a row can contradict itself on purpose.
struct DescriptionCase {
  const char* name;
  DWORD size;
  DWORD flags;
  DWORD bytes;
  // 0 passes a null format pointer instead of a format.
  WORD tag;
  WORD channels;
  DWORD rate;
  WORD bits;
  WORD align;  // 0: consistent with channels and bits
  HRESULT expected;
};

class SecondaryDescriptionTest : public PlatformTest,
                                 public ::testing::WithParamInterface<DescriptionCase> {};

// Builds the description from the row, then checks both the code and the returned pointer: an
// object on success, null on refusal.
TEST_P(SecondaryDescriptionTest, IsCheckedAsDirectSoundChecksIt) {
  const DescriptionCase& c = GetParam();
  OpenDevice();
  WAVEFORMATEX format = Pcm(c.rate, c.channels, c.bits);
  format.wFormatTag = c.tag;
  // Overrides the alignment Pcm worked out. InconsistentAlignment, for example, has 2 channels of
  // 16 bits, which make 4 bytes, but claims 3.
  if (c.align != 0) format.nBlockAlign = c.align;
  DSBUFFERDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = c.size;
  desc.dwFlags = c.flags;
  desc.dwBufferBytes = c.bytes;
  desc.lpwfxFormat = c.tag == 0 ? nullptr : &format;
  IDirectSoundBuffer* buffer = reinterpret_cast<IDirectSoundBuffer*>(1);
  EXPECT_EQ(device->CreateSoundBuffer(&desc, &buffer, nullptr), c.expected);
  if (c.expected == DS_OK) {
    ASSERT_NE(buffer, nullptr);
    buffers.push_back(buffer);
  } else {
    EXPECT_EQ(buffer, nullptr);
  }
}

// Depends on the pointer width of the build, because the record holds a pointer. The rows also
// show that 36 is accepted and 20 is not.
constexpr DWORD kSize = sizeof(DSBUFFERDESC);
// Well-formed formats that are not supported (compressed, 24 bits, six channels) give
// DSERR_BADFORMAT, while missing, contradictory or out-of-range values give DSERR_INVALIDPARAM.
// Sizes are tried at DSBSIZE_MIN, one below it and one above DSBSIZE_MAX. The 6000 bytes of the
// 24-bit row are 1000 whole frames of 6 bytes, so the size is not what gets it refused.
INSTANTIATE_TEST_SUITE_P(
    Descriptions, SecondaryDescriptionTest,
    ::testing::Values(
        DescriptionCase{"Plain", kSize, kVoiceFlags, 4000, WAVE_FORMAT_PCM, 2, 22050, 16, 0, DS_OK},
        DescriptionCase{"WindowsRecordSize", 36, kStreamFlags, 4000, WAVE_FORMAT_PCM, 1, 11025, 8,
                        0, DS_OK},
        DescriptionCase{"SmallestSize", kSize, 0, DSBSIZE_MIN, WAVE_FORMAT_PCM, 1, 8000, 8, 0,
                        DS_OK},
        DescriptionCase{"TooSmall", kSize, 0, DSBSIZE_MIN - 1, WAVE_FORMAT_PCM, 1, 8000, 8, 0,
                        DSERR_INVALIDPARAM},
        DescriptionCase{"TooLarge", kSize, 0, DSBSIZE_MAX + 1, WAVE_FORMAT_PCM, 1, 8000, 8, 0,
                        DSERR_INVALIDPARAM},
        DescriptionCase{"SmallerThanAFrame", kSize, 0, 4, WAVE_FORMAT_PCM, 2, 8000, 16, 8,
                        DSERR_INVALIDPARAM},
        DescriptionCase{"UnknownRecordSize", 20, 0, 4000, WAVE_FORMAT_PCM, 1, 8000, 8, 0,
                        DSERR_INVALIDPARAM},
        DescriptionCase{"NoFormat", kSize, 0, 4000, 0, 1, 8000, 8, 0, DSERR_INVALIDPARAM},
        DescriptionCase{"Compressed", kSize, 0, 4000, WAVE_FORMAT_IMA_ADPCM, 2, 22050, 4, 2048,
                        DSERR_BADFORMAT},
        DescriptionCase{"TwentyFourBits", kSize, 0, 6000, WAVE_FORMAT_PCM, 2, 22050, 24, 0,
                        DSERR_BADFORMAT},
        DescriptionCase{"SixChannels", kSize, 0, 6000, WAVE_FORMAT_PCM, 6, 22050, 16, 0,
                        DSERR_BADFORMAT},
        DescriptionCase{"NoChannels", kSize, 0, 6000, WAVE_FORMAT_PCM, 0, 22050, 16, 2,
                        DSERR_INVALIDPARAM},
        DescriptionCase{"RateTooLow", kSize, 0, 4000, WAVE_FORMAT_PCM, 1, 99, 16, 0,
                        DSERR_INVALIDPARAM},
        DescriptionCase{"InconsistentAlignment", kSize, 0, 4000, WAVE_FORMAT_PCM, 2, 22050, 16, 3,
                        DSERR_INVALIDPARAM},
        DescriptionCase{"HardwareAndSoftware", kSize, DSBCAPS_LOCHARDWARE | DSBCAPS_LOCSOFTWARE,
                        4000, WAVE_FORMAT_PCM, 1, 22050, 16, 0, DSERR_INVALIDPARAM},
        DescriptionCase{"StereoIn3D", kSize, DSBCAPS_CTRL3D, 4000, WAVE_FORMAT_PCM, 2, 22050, 16, 0,
                        DSERR_INVALIDPARAM}),
    [](const ::testing::TestParamInfo<DescriptionCase>& info) {
      // Becomes part of the test's name, so GoogleTest needs it unique and made of letters, digits
      // or underscores.
      return std::string(info.param.name);
    });

class SecondaryBufferTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    OpenDevice();
    buffer = MakeBuffer(Pcm(22050, 2, 16), std::vector<uint8_t>(kBytes, 0));
  }
  // 1000 frames of 4 bytes (2 channels of 16 bits); the offsets and cursors in these tests build
  // on it.
  static constexpr DWORD kBytes = 4000;
  IDirectSoundBuffer* buffer = nullptr;
};

TEST_F(SecondaryBufferTest, VolumeAndPanTakeDirectSoundRangesOnly) {
  struct Case {
    LONG value;
    HRESULT volume;
    HRESULT pan;
  };
  // Order matters for the read-back below. Volume accepts 0 and -10000 and refuses the rest, so
  // -10000 stays; pan accepts 0, -10000, 10000 and finally 1, so 1 stays.
  for (const Case c :
       {Case{0, DS_OK, DS_OK}, Case{-10000, DS_OK, DS_OK}, Case{10000, DSERR_INVALIDPARAM, DS_OK},
        Case{1, DSERR_INVALIDPARAM, DS_OK}, Case{-10001, DSERR_INVALIDPARAM, DSERR_INVALIDPARAM},
        Case{10001, DSERR_INVALIDPARAM, DSERR_INVALIDPARAM}}) {
    EXPECT_EQ(buffer->SetVolume(c.value), c.volume) << c.value;
    EXPECT_EQ(buffer->SetPan(c.value), c.pan) << c.value;
  }
  LONG value = 1;
  ASSERT_EQ(buffer->GetVolume(&value), DS_OK);
  EXPECT_EQ(value, -10000) << "the last accepted volume";
  ASSERT_EQ(buffer->GetPan(&value), DS_OK);
  EXPECT_EQ(value, 1);

  // Without the control, the call is refused as unavailable.
  IDirectSoundBuffer* plain = MakeBuffer(Pcm(22050, 2, 16), std::vector<uint8_t>(400, 0), 0);
  EXPECT_EQ(plain->SetVolume(0), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->SetPan(0), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(plain->SetFrequency(11025), DSERR_CONTROLUNAVAIL);
  EXPECT_EQ(buffer->SetFormat(nullptr), DSERR_INVALIDCALL)
      << "only the primary has a settable format";
}

TEST_F(SecondaryBufferTest, LockGivesTwoRegionsWhenItWraps) {
  struct Case {
    DWORD offset;
    DWORD bytes;
    DWORD flags;
    // Whether the caller passes a place for the second region; without one, the lock ends at the
    // end of the buffer.
    bool secondPointer;
    HRESULT expected;
    DWORD firstAt;
    DWORD first;
    DWORD second;
  };
  // Locking 300 bytes at 3900 passes the end at 4000: 100 bytes fit there and 200 continue from
  // the start. With DSBLOCK_ENTIREBUFFER the requested 7 bytes are ignored, and the whole buffer
  // is locked from 3900: 100 bytes, then 3900.
  const Case cases[] = {
      {0, kBytes, 0, true, DS_OK, 0, kBytes, 0},
      {1000, 500, 0, true, DS_OK, 1000, 500, 0},
      {3900, 300, 0, true, DS_OK, 3900, 100, 200},
      {3900, 300, 0, false, DS_OK, 3900, 100, 0},
      {3900, 7, DSBLOCK_ENTIREBUFFER, true, DS_OK, 3900, 100, 3900},
      {0, 0, 0, true, DSERR_INVALIDPARAM, 0, 0, 0},
      {kBytes, 4, 0, true, DSERR_INVALIDPARAM, 0, 0, 0},
      {0, kBytes + 1, 0, true, DSERR_INVALIDPARAM, 0, 0, 0},
  };
  void* base = nullptr;
  DWORD baseBytes = 0;
  // Locks from offset 0 to learn where the memory starts; the regions below are checked against
  // this address.
  ASSERT_EQ(buffer->Lock(0, kBytes, &base, &baseBytes, nullptr, nullptr, 0), DS_OK);
  ASSERT_EQ(buffer->Unlock(base, baseBytes, nullptr, 0), DS_OK);
  for (const Case& c : cases) {
    void* first = nullptr;
    DWORD firstBytes = 0;
    // Junk in the pointer and in the size, so that a null or 0 found afterwards must have been
    // written by Lock.
    void* second = reinterpret_cast<void*>(1);
    DWORD secondBytes = 99;
    const HRESULT result = buffer->Lock(c.offset, c.bytes, &first, &firstBytes,
                                        c.secondPointer ? &second : nullptr, &secondBytes, c.flags);
    ASSERT_EQ(result, c.expected) << "offset " << c.offset << ", " << c.bytes << " bytes";
    // A refused lock gives no regions to compare or unlock.
    if (result != DS_OK) continue;
    EXPECT_EQ(first, static_cast<uint8_t*>(base) + c.firstAt);
    EXPECT_EQ(firstBytes, c.first);
    EXPECT_EQ(secondBytes, c.second);
    if (c.secondPointer) {
      // The wrapped part starts at the beginning of the buffer; with nothing wrapped, the pointer
      // is null.
      EXPECT_EQ(second, c.second > 0 ? base : nullptr);
    }
    EXPECT_EQ(buffer->Unlock(first, firstBytes, c.secondPointer ? second : nullptr, secondBytes),
              DS_OK);
  }
  // First a pointer from outside the buffer, then the right start with one byte more than the
  // buffer holds.
  uint8_t elsewhere[4];
  EXPECT_EQ(buffer->Unlock(elsewhere, 4, nullptr, 0), DSERR_INVALIDPARAM);
  EXPECT_EQ(buffer->Unlock(base, kBytes + 1, nullptr, 0), DSERR_INVALIDPARAM);
}

TEST_F(SecondaryBufferTest, PlayPositionAndStatus) {
  EXPECT_EQ(buffer->Play(1, 0, 0), DSERR_INVALIDPARAM) << "reserved must be 0";
  EXPECT_EQ(buffer->Play(0, 5, 0), DSERR_INVALIDPARAM) << "priorities are for deferred voices";
  EXPECT_EQ(Status(buffer), 0u);
  EXPECT_EQ(buffer->SetCurrentPosition(kBytes), DSERR_INVALIDPARAM);
  ASSERT_EQ(buffer->SetCurrentPosition(kBytes - 1), DS_OK);
  // Byte 3999 is in the frame that starts at 3996, so the position is rounded down to a whole
  // frame.
  EXPECT_EQ(PlayCursor(buffer), kBytes - 4) << "inside the last frame, at its start";
  ASSERT_EQ(buffer->SetCurrentPosition(400), DS_OK);
  ASSERT_EQ(buffer->Play(0, 0, 0), DS_OK);
  EXPECT_EQ(Status(buffer), DSBSTATUS_PLAYING);
  // Play on a playing buffer changes how it ends, not where it is.
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  EXPECT_EQ(Status(buffer), DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
  EXPECT_EQ(PlayCursor(buffer), 400u);
  KSoundPortableAdvance(50);
  // 50 frames of 4 bytes move the cursor 200 bytes on from 400.
  EXPECT_EQ(PlayCursor(buffer), 600u);
  ASSERT_EQ(buffer->Stop(), DS_OK);
  EXPECT_EQ(Status(buffer), 0u);
  KSoundPortableAdvance(50);
  EXPECT_EQ(PlayCursor(buffer), 600u) << "a stopped buffer keeps its place";
  EXPECT_EQ(buffer->Stop(), DS_OK) << "stopping twice is harmless";

  WAVEFORMATEX format{};
  DWORD written = 0;
  ASSERT_EQ(buffer->GetFormat(&format, sizeof format, &written), DS_OK);
  EXPECT_EQ(format.nSamplesPerSec, 22050u);
  EXPECT_EQ(format.nBlockAlign, 4);
  // 4 bytes are too few for the format record, and the call refuses instead of cutting it short.
  EXPECT_EQ(buffer->GetFormat(&format, 4, &written), DSERR_INVALIDPARAM);
}

TEST_F(SecondaryBufferTest, InterfacesAndReferences) {
  IUnknown* unknown = nullptr;
  ASSERT_EQ(buffer->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  EXPECT_EQ(unknown, static_cast<IUnknown*>(buffer));
  // Release returns the references left: the query added one, so the test's own remains.
  EXPECT_EQ(unknown->Release(), 1u);
  void* none = reinterpret_cast<void*>(1);
  // A buffer does not implement the device's interface; the refusal must also clear the output
  // pointer.
  EXPECT_EQ(buffer->QueryInterface(IID_IDirectSound, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(buffer->QueryInterface(IID_IUnknown, nullptr), E_POINTER);

  // The notify interface keeps its buffer alive.
  IDirectSoundBuffer* stream =
      MakeBuffer(Pcm(22050, 2, 16), std::vector<uint8_t>(800, 0), kStreamFlags);
  IDirectSoundNotify* notify = nullptr;
  ASSERT_EQ(stream->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)),
            S_OK);
  EXPECT_EQ(ksound_test::CountLiveObjects().notifies, baseline.notifies + 1);
  EXPECT_EQ(stream->Release(), 1u) << "the notify interface's reference is left";
  // The test gave up its reference to the stream, so the fixture must not release it again.
  buffers.pop_back();
  HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  const DSBPOSITIONNOTIFY position{0, event};
  // The notify interface still works on the stream, though the test no longer holds a reference to
  // the buffer itself.
  EXPECT_EQ(notify->SetNotificationPositions(1, &position), DS_OK);
  EXPECT_EQ(ksound_test::CountLiveObjects().buffers, baseline.buffers + 3)
      << "primary, buffer, stream";
  // This was the last reference to the stream, so the buffer goes with it and the count drops from
  // three to two.
  EXPECT_EQ(notify->Release(), 0u);
  EXPECT_EQ(ksound_test::CountLiveObjects().buffers, baseline.buffers + 2);
  CloseHandle(event);

  EXPECT_EQ(device->DuplicateSoundBuffer(nullptr, &stream), DSERR_INVALIDPARAM);
  EXPECT_EQ(device->DuplicateSoundBuffer(buffer, nullptr), DSERR_INVALIDPARAM);
}

TEST_F(SecondaryBufferTest, BuffersOutliveTheirDeviceInSilence) {
  Write(buffer, 0, Encode(Constant(Pcm(22050, 2, 16), 1000, 5000), Pcm(22050, 2, 16)));
  ASSERT_EQ(buffer->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ksound_test::StartCapture();
  KSoundPortableAdvance(100);
  // 100 frames of 2 channels give 200 samples, which shows that the buffer was heard before the
  // device goes.
  EXPECT_EQ(ksound_test::TakeCapture().size(), 200u);
  primary->Release();
  primary = nullptr;
  // Reaching 0 with the buffer still playing shows that a secondary buffer holds no counted
  // reference to its device.
  EXPECT_EQ(device->Release(), 0u);
  // Cleared, like primary above, because the references these members held are gone.
  device = nullptr;
  EXPECT_EQ(ksound_test::CountLiveObjects().devices, baseline.devices);
  // Still an object that answers; nothing is mixed any more.
  KSoundPortableAdvance(100);
  // Advancing without a device adds nothing to the capture, though the buffer was never stopped.
  EXPECT_TRUE(ksound_test::TakeCapture().empty());
  EXPECT_EQ(buffer->SetVolume(-100), DS_OK);
  EXPECT_EQ(buffer->Stop(), DS_OK);
}

}  // namespace
}  // namespace platform_test
