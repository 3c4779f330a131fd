// Test controls of the platform: injected failures by operation name, lost
// buffers, and the counts of live objects.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "platform_fixture.h"

namespace platform_test {
namespace {

// Exercises the platform's test controls on one streaming buffer, its notify interface and an
// event, which are made afresh for each test on an open device. Faults armed with FailNextCalls
// are used up by later calls of the same name, or dropped by ClearFaults or ResetPlatform. Count
// checks compare with the fixture's baseline, so they add what the set-up itself created: a
// device, two buffers, a notify interface and an event.
class DiagnosticsTest : public PlatformTest {
 protected:
  void SetUp() override {
    PlatformTest::SetUp();
    OpenDevice();
    stream = MakeBuffer(Pcm(22050, 2, 16), std::vector<uint8_t>(4000, 0), kStreamFlags);
    ASSERT_EQ(stream->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&notify)),
              S_OK);
    // Auto-reset and signalled from the start: a successful wait consumes the signal, so the wait
    // operations below set it again first.
    event = CreateEventW(nullptr, FALSE, TRUE, nullptr);
  }
  void TearDown() override {
    // The notify interface and the event are not in the fixture's buffer list, so they are given
    // back here, while the stream goes with the list.
    notify->Release();
    CloseHandle(event);
    PlatformTest::TearDown();
  }

  IDirectSoundBuffer* stream = nullptr;
  IDirectSoundNotify* notify = nullptr;
  HANDLE event = nullptr;
};

// The top bit makes this a failure code. Results are compared with exactly this value, so a call
// refused for another reason does not pass as an injected failure.
constexpr HRESULT kInjected = static_cast<HRESULT>(0x8878ABCDu);

// Thread body that ends immediately, so the INFINITE wait on its handle returns.
unsigned ReturnAtOnce(void*) { return 0; }

// Runs each table entry four times: once untouched, twice with a fault armed, and once after the
// fault is used up. An entry must therefore be repeatable and leave nothing behind that changes
// its next run.
TEST_F(DiagnosticsTest, EachNamedOperationFailsTheNextCallsAskedFor) {
  // Every call gives S_OK-like 0 when it works, the code when it fails.
  struct Operation {
    const char* name;
    std::function<HRESULT()> call;
  };
  const WAVEFORMATEX format = Pcm(22050, 2, 16);
  DSBUFFERDESC desc;
  std::memset(&desc, 0, sizeof desc);
  desc.dwSize = sizeof desc;
  desc.dwFlags = kVoiceFlags;
  desc.dwBufferBytes = 400;
  WAVEFORMATEX descFormat = format;
  desc.lpwfxFormat = &descFormat;
  // Has MakeBuffer's default flags, for the SetPan entry, which needs a buffer with pan control.
  IDirectSoundBuffer* voice = MakeBuffer(format, std::vector<uint8_t>(400, 0));
  // Puts a created buffer in the fixture's list for release; an injected failure leaves null,
  // which is skipped.
  auto keep = [this](IDirectSoundBuffer* b) {
    if (b != nullptr) buffers.push_back(b);
  };
  const Operation operations[] = {
      {"DirectSoundCreate",
       [] {
         IDirectSound* other = nullptr;
         const HRESULT result = DirectSoundCreate(nullptr, &other, nullptr);
         // Released at once, so the device count at the end of the test is still one above the
         // baseline.
         if (other != nullptr) other->Release();
         return result;
       }},
      {"SetCooperativeLevel",
       [this] { return device->SetCooperativeLevel(window, DSSCL_PRIORITY); }},
      {"CreateSoundBuffer",
       [&] {
         IDirectSoundBuffer* b = nullptr;
         const HRESULT result = device->CreateSoundBuffer(&desc, &b, nullptr);
         keep(b);
         return result;
       }},
      {"DuplicateSoundBuffer",
       [&] {
         IDirectSoundBuffer* b = nullptr;
         const HRESULT result = device->DuplicateSoundBuffer(stream, &b);
         keep(b);
         return result;
       }},
      {"SetFormat",
       [&] {
         WAVEFORMATEX f = format;
         return primary->SetFormat(&f);
       }},
      {"Lock",
       [this] {
         void* region = nullptr;
         DWORD bytes = 0;
         const HRESULT result = stream->Lock(0, 4, &region, &bytes, nullptr, nullptr, 0);
         // A failed Lock gives no region, so there is nothing to unlock.
         if (result == DS_OK) stream->Unlock(region, bytes, nullptr, 0);
         return result;
       }},
      {"Unlock",
       [this] {
         void* region = nullptr;
         DWORD bytes = 0;
         // The armed name is "Unlock", so this Lock works as usual and the result returned is that
         // of Unlock alone.
         stream->Lock(0, 4, &region, &bytes, nullptr, nullptr, 0);
         return stream->Unlock(region, bytes, nullptr, 0);
       }},
      {"Play", [this] { return stream->Play(0, 0, 0); }},
      {"Stop", [this] { return stream->Stop(); }},
      {"GetStatus",
       [this] {
         DWORD status = 0;
         return stream->GetStatus(&status);
       }},
      {"SetCurrentPosition", [this] { return stream->SetCurrentPosition(0); }},
      {"SetVolume", [this] { return stream->SetVolume(0); }},
      {"SetPan", [voice] { return voice->SetPan(0); }},
      {"QueryInterface",
       [this] {
         IDirectSoundNotify* n = nullptr;
         const HRESULT result =
             stream->QueryInterface(IID_IDirectSoundNotify, reinterpret_cast<void**>(&n));
         if (n != nullptr) n->Release();
         return result;
       }},
      {"SetNotificationPositions",
       [this] {
         // DirectSound does not accept notification positions while a buffer plays, so the entry
         // stops it whatever earlier entries did.
         stream->Stop();
         const DSBPOSITIONNOTIFY position{0, event};
         return notify->SetNotificationPositions(1, &position);
       }},
      {"CreateEventW",
       [] {
         HANDLE e = CreateEventW(nullptr, FALSE, FALSE, nullptr);
         // The call reports failure as a null handle, not as a code, so it is translated for the
         // common comparison.
         if (e == nullptr) return kInjected;
         CloseHandle(e);
         return S_OK;
       }},
      {"_beginthreadex",
       [] {
         HANDLE t = reinterpret_cast<HANDLE>(
             _beginthreadex(nullptr, 0, &ReturnAtOnce, nullptr, 0, nullptr));
         if (t == nullptr) return kInjected;
         WaitForSingleObject(t, INFINITE);
         CloseHandle(t);
         return S_OK;
       }},
      {"WaitForSingleObject",
       [this] {
         SetEvent(event);
         // WAIT_FAILED alone counts as the failure; any other wait result, a timeout included,
         // becomes S_OK.
         return WaitForSingleObject(event, 0) == WAIT_FAILED ? kInjected : S_OK;
       }},
      {"WaitForMultipleObjects",
       [this] {
         SetEvent(event);
         return WaitForMultipleObjects(1, &event, FALSE, 0) == WAIT_FAILED ? kInjected : S_OK;
       }},
  };
  for (const Operation& operation : operations) {
    // Shows that the entry works without a fault, so the failures that follow come from the
    // injection.
    ASSERT_EQ(operation.call(), S_OK) << operation.name << " works";
    ksound_test::FailNextCalls(operation.name, 2, kInjected);
    EXPECT_EQ(operation.call(), kInjected) << operation.name << ", first failure";
    EXPECT_EQ(operation.call(), kInjected) << operation.name << ", second failure";
    EXPECT_EQ(operation.call(), S_OK) << operation.name << " works again";
  }
  EXPECT_EQ(ksound_test::CountLiveObjects().devices, baseline.devices + 1);
}

TEST_F(DiagnosticsTest, FaultsAreClearedAndDefaultToAGenericFailure) {
  ksound_test::FailNextCalls("SetVolume", 5);
  EXPECT_EQ(stream->SetVolume(0), DSERR_GENERIC);
  EXPECT_EQ(stream->Play(0, 0, 0), DS_OK) << "other operations are untouched";
  // One of the five armed failures is used, so four would remain if this did not drop them.
  ksound_test::ClearFaults();
  EXPECT_EQ(stream->SetVolume(0), DS_OK);
  ksound_test::FailNextCalls("Play", 1);
  ksound_test::ResetPlatform();
  EXPECT_EQ(stream->Play(0, 0, 0), DS_OK);
}

TEST_F(DiagnosticsTest, ALostBufferStopsAndRefusesToLockOrPlay) {
  ASSERT_EQ(stream->Play(0, 0, DSBPLAY_LOOPING), DS_OK);
  ksound_test::LoseBuffer(stream);
  // Compares the whole status word: losing the buffer also cleared the playing and looping bits.
  EXPECT_EQ(Status(stream), DSBSTATUS_BUFFERLOST);
  void* region = nullptr;
  DWORD bytes = 0;
  EXPECT_EQ(stream->Lock(0, 4, &region, &bytes, nullptr, nullptr, 0), DSERR_BUFFERLOST);
  EXPECT_EQ(stream->Play(0, 0, 0), DSERR_BUFFERLOST);
  EXPECT_EQ(stream->SetVolume(-100), DS_OK) << "settings still work";
  EXPECT_EQ(stream->Restore(), DS_OK);
  // Restore clears the lost state but does not resume playing; that takes a new Play.
  EXPECT_EQ(Status(stream), 0u);
  EXPECT_EQ(stream->Play(0, 0, 0), DS_OK);
}

TEST_F(DiagnosticsTest, LiveCountsFollowCreationAndRelease) {
  const ksound_test::LiveObjects open = ksound_test::CountLiveObjects();
  EXPECT_EQ(open.devices, baseline.devices + 1);
  EXPECT_EQ(open.buffers, baseline.buffers + 2) << "primary and stream";
  EXPECT_EQ(open.notifies, baseline.notifies + 1);
  EXPECT_EQ(open.events, baseline.events + 1);
  IDirectSoundBuffer* duplicate = Duplicate(stream);
  ASSERT_NE(duplicate, nullptr);
  EXPECT_EQ(ksound_test::CountLiveObjects().buffers, open.buffers + 1);
  HANDLE more = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  EXPECT_EQ(ksound_test::CountLiveObjects().events, open.events + 1);
  CloseHandle(more);
  // Comparing the whole record, with just the buffer count raised, also shows that devices, notify
  // interfaces and events did not change.
  ksound_test::LiveObjects withDuplicate = open;
  withDuplicate.buffers += 1;
  EXPECT_EQ(ksound_test::CountLiveObjects(), withDuplicate)
      << "a duplicate is one more buffer, no more";
  duplicate->Release();
  // Duplicate appended this buffer to the fixture's list; it must leave the list because its
  // reference is already gone.
  buffers.pop_back();
  EXPECT_EQ(ksound_test::CountLiveObjects().buffers, open.buffers);
}

}  // namespace
}  // namespace platform_test
