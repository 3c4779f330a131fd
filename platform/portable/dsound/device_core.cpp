#include "platform/portable/dsound/device_core.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/portable/outputs/output_factory.h"

namespace ksound_portable {
namespace {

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

bool SameFormat(const WAVEFORMATEX& a, const WAVEFORMATEX& b) {
  return a.wFormatTag == b.wFormatTag && a.nChannels == b.nChannels &&
         a.nSamplesPerSec == b.nSamplesPerSec && a.wBitsPerSample == b.wBitsPerSample &&
         a.nBlockAlign == b.nBlockAlign && a.nAvgBytesPerSec == b.nAvgBytesPerSec;
}

std::mutex g_openDevicesMutex;
std::vector<std::weak_ptr<DeviceCore>>& OpenDevices() {
  static std::vector<std::weak_ptr<DeviceCore>> devices;
  return devices;
}

}  // namespace

std::shared_ptr<DeviceCore> DeviceCore::Open(OutputKind kind, const std::string& path,
                                             HRESULT* result) {
  try {
    const WAVEFORMATEX format = DefaultPrimaryFormat();
    auto mixer = std::make_shared<Mixer>(format);
    auto core = std::make_shared<DeviceCore>(kind, path, mixer);
    core->output = OpenOutput(core->kind, path, mixer, format);
    if (!core->output) {
      *result = DSERR_GENERIC;
      return nullptr;
    }
    core->output->Start();
    *result = DS_OK;
    return core;
  } catch (const std::bad_alloc&) {
    *result = DSERR_OUTOFMEMORY;
    return nullptr;
  }
}

DeviceCore::DeviceCore(OutputKind kind, std::string path, std::shared_ptr<Mixer> mixer)
    : kind(kind),
      path(std::move(path)),
      mixer(std::move(mixer)),
      primaryFormat(DefaultPrimaryFormat()) {}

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
  const bool changed = !SameFormat(format, primaryFormat);
  primaryFormat = format;
  primaryFormat.cbSize = 0;
  if (!changed || shutDown) return DS_OK;
  // The output is opened anew for the format: a sound card may take one
  // format and not another, and a file starts again with the new header.
  if (output) output->Stop();
  output.reset();
  mixer->SetOutputFormat(format);
  output = OpenOutput(kind, path, mixer, format);
  if (!output) return DSERR_GENERIC;
  output->Start();
  return DS_OK;
}

void DeviceCore::Shutdown() {
  std::shared_ptr<Output> stopping;
  {
    std::lock_guard<std::mutex> lock(mutex);
    shutDown = true;
    stopping.swap(output);
  }
  if (stopping) stopping->Stop();
}

WAVEFORMATEX NewestPrimaryFormat() {
  std::lock_guard<std::mutex> lock(g_openDevicesMutex);
  auto& devices = OpenDevices();
  for (auto it = devices.rbegin(); it != devices.rend(); ++it)
    if (auto core = it->lock()) return core->PrimaryFormat();
  WAVEFORMATEX none;
  std::memset(&none, 0, sizeof none);
  return none;
}

void LoseEveryBufferOfOpenDevices() {
  std::vector<std::shared_ptr<DeviceCore>> open;
  {
    std::lock_guard<std::mutex> lock(g_openDevicesMutex);
    for (const auto& weak : OpenDevices())
      if (auto core = weak.lock()) open.push_back(core);
  }
  for (const auto& core : open) core->SharedMixer()->LoseEveryVoice();
}

void RegisterOpenDevice(const std::shared_ptr<DeviceCore>& core) {
  std::lock_guard<std::mutex> lock(g_openDevicesMutex);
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
                                 return !open || open.get() == core;
                               }),
                devices.end());
}

}  // namespace ksound_portable
