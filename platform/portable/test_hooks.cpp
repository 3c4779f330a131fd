/*
 * Forwards the tests' requests to the portable platform's counters, fault table, capture, outputs
 * and clock. Nothing is stored here, so what a hook sets stays set after the test that set it,
 * until the matching clearing call or ResetPlatform.
 */
#include "platform/portable/test_hooks.h"

#include <string>

#include "platform/portable/diagnostics/fault_injection.h"
#include "platform/portable/diagnostics/live_objects.h"
#include "platform/portable/dsound/device_core.h"
#include "platform/portable/dsound/secondary_buffer.h"
#include "platform/portable/kernel/clock.h"
#include "platform/portable/kernel/window_state.h"
#include "platform/portable/outputs/capture.h"
#include "platform/portable/outputs/manual_output.h"
#include "platform/portable/outputs/output_choice.h"

namespace ksound_test {

LiveObjects CountLiveObjects() {
  const auto& counters = ksound_portable::LiveCounters();
  // Five separate loads, not one snapshot: a count taken while another thread creates or frees
  // objects can mix two moments.
  return LiveObjects{counters.devices.load(), counters.buffers.load(), counters.notifies.load(),
                     counters.events.load(), counters.threads.load()};
}

void FailNextCalls(const char* operation, int count, HRESULT code) {
  ksound_portable::SetFault(operation, count, code);
}

void ClearFaults() { ksound_portable::ClearAllFaults(); }

void LoseBuffer(IDirectSoundBuffer* buffer) {
  // A null pointer, or a buffer of another class, fails the cast and nothing happens.
  if (auto* secondary = dynamic_cast<ksound_portable::SecondaryBuffer*>(buffer)) secondary->Lose();
}

void LoseEveryBuffer() { ksound_portable::LoseEveryBufferOfOpenDevices(); }

void StartCapture() { ksound_portable::StartCapturing(); }

std::vector<int16_t> TakeCapture() { return ksound_portable::TakeCaptured(); }

WAVEFORMATEX PrimaryFormat() { return ksound_portable::NewestPrimaryFormat(); }

uint32_t MixRate() { return ksound_portable::NewestMixRate(); }

int OutputOpens() { return ksound_portable::LiveCounters().outputOpens.load(); }

void SetAdvanceSettleBudget(unsigned milliseconds) {
  ksound_portable::SetSettleBudget(milliseconds);
}

bool HasSoundCardOutput() {
#if defined(KSOUND_HAVE_SDL2)
  // Settled at compile time: true does not mean that this machine has a card.
  return true;
#else
  return false;
#endif
}

void ResetPlatform() {
  ksound_portable::ResetSettleBudget();
  ksound_portable::ClearAllFaults();
  ksound_portable::ForgetMinimisedWindows();
  ksound_portable::StopCapturing();
  ksound_portable::ResetVirtualClock();
  ksound_portable::OutputChoice choice;
  std::string refusal;
  // Called for its effect on the clock; the choice and any refusal are dropped, so a bad
  // KSOUND_OUTPUT is not reported here.
  ksound_portable::ChooseOutput(choice, refusal);
}

}  // namespace ksound_test
