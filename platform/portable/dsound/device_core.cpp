/*
 * Holds one device's shared state and a process-wide list of the open ones. Open builds the mixer
 * and the core, then opens and starts the output on that mixer. The core's own mutex guards level,
 * format and output. The list has a separate mutex and holds weak pointers, so being listed does
 * not keep a device alive. Where both mutexes are needed the list's is taken first, and the core's
 * methods do not take it.
 */
#include "platform/portable/dsound/device_core.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/portable/outputs/output_factory.h"

namespace ksound_portable {
namespace {

// Two channels of 8 bits make a block of 2 bytes, and 22050 blocks a second make 44100 bytes. The
// memset also leaves cbSize zero.
WAVEFORMATEX DefaultPrimaryFormat() {
  WAVEFORMATEX format;
  std::memset(&format, 0, sizeof format);
  format.wFormatTag = WAVE_FORMAT_PCM;
  format.nChannels = 2;
  format.nSamplesPerSec = 22050;
  format.wBitsPerSample = 8;
  format.nBlockAlign = 2;
  format.nAvgBytesPerSec = 44100;
  return format;
}

std::mutex g_openDevicesMutex;
std::vector<std::weak_ptr<DeviceCore>>& OpenDevices() {
  static std::vector<std::weak_ptr<DeviceCore>> devices;
  return devices;
}

}  // namespace

std::shared_ptr<DeviceCore> DeviceCore::Open(OutputChoice choice, HRESULT* result) {
  try {
    auto mixer = std::make_shared<Mixer>(kDefaultOutputRate);
    auto core = std::make_shared<DeviceCore>(mixer);
    core->output = OpenOutput(choice, mixer);
    if (!core->output) {
      *result = DSERR_GENERIC;
      return nullptr;
    }
    // The rate is given before Start, so the output does not run without it.
    core->output->SetAdvanceRate(core->primaryFormat.nSamplesPerSec);
    core->output->Start();
    *result = DS_OK;
    return core;
  } catch (const std::bad_alloc&) {
    *result = DSERR_OUTOFMEMORY;
    return nullptr;
  }
}

DeviceCore::DeviceCore(std::shared_ptr<Mixer> mixer)
    : mixer(std::move(mixer)), primaryFormat(DefaultPrimaryFormat()) {}

DeviceCore::~DeviceCore() { Shutdown(); }

DWORD DeviceCore::CooperativeLevel() const {
  std::lock_guard<std::mutex> lock(mutex);
  return level;
}

void DeviceCore::SetCooperativeLevel(DWORD wanted) {
  std::lock_guard<std::mutex> lock(mutex);
  level = wanted;
}

WAVEFORMATEX DeviceCore::PrimaryFormat() const {
  std::lock_guard<std::mutex> lock(mutex);
  return primaryFormat;
}

HRESULT DeviceCore::SetPrimaryFormat(const WAVEFORMATEX& format) {
  std::lock_guard<std::mutex> lock(mutex);
  if (level < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
  primaryFormat = format;
  // The assignment copies just the structure, not extra bytes that may follow it in the caller's
  // memory, so the copy must not announce them.
  primaryFormat.cbSize = 0;
  if (output) output->SetAdvanceRate(format.nSamplesPerSec);
  return DS_OK;
}

void DeviceCore::Shutdown() {
  std::shared_ptr<Output> stopping;
  {
    std::lock_guard<std::mutex> lock(mutex);
    shutDown = true;
    // Taking the output out under the lock lets Stop run without holding the mutex. A second
    // Shutdown, such as the destructor's after the device's own, finds null and does nothing.
    stopping.swap(output);
  }
  if (stopping) stopping->Stop();
}

WAVEFORMATEX NewestPrimaryFormat() {
  std::lock_guard<std::mutex> lock(g_openDevicesMutex);
  auto& devices = OpenDevices();
  // Devices are appended as they open, so walking backwards meets the newest first; entries whose
  // core is gone are passed over.
  for (auto it = devices.rbegin(); it != devices.rend(); ++it)
    if (auto core = it->lock()) return core->PrimaryFormat();
  WAVEFORMATEX none;
  std::memset(&none, 0, sizeof none);
  return none;
}

uint32_t NewestMixRate() {
  std::lock_guard<std::mutex> lock(g_openDevicesMutex);
  auto& devices = OpenDevices();
  for (auto it = devices.rbegin(); it != devices.rend(); ++it)
    if (auto core = it->lock()) return core->SharedMixer()->Rate();
  return 0;
}

void LoseEveryBufferOfOpenDevices() {
  std::vector<std::shared_ptr<DeviceCore>> open;
  {
    std::lock_guard<std::mutex> lock(g_openDevicesMutex);
    for (const auto& weak : OpenDevices())
      if (auto core = weak.lock()) open.push_back(core);
  }
  // The strong pointers gathered above keep each core alive here, after the list's mutex has been
  // released.
  for (const auto& core : open) core->SharedMixer()->LoseEveryVoice();
}

void RegisterOpenDevice(const std::shared_ptr<DeviceCore>& core) {
  std::lock_guard<std::mutex> lock(g_openDevicesMutex);
  // Without memory for the entry the device is still created, but the functions that walk the list
  // do not find it.
  try {
    OpenDevices().push_back(core);
  } catch (const std::bad_alloc&) {
  }
}

void UnregisterOpenDevice(const DeviceCore* core) {
  std::lock_guard<std::mutex> lock(g_openDevicesMutex);
  auto& devices = OpenDevices();
  devices.erase(std::remove_if(devices.begin(), devices.end(),
                               [core](const std::weak_ptr<DeviceCore>& weak) {
                                 const auto open = weak.lock();
                                 // Entries whose core has already gone are dropped along with the
                                 // one asked for.
                                 return !open || open.get() == core;
                               }),
                devices.end());
}

}  // namespace ksound_portable
