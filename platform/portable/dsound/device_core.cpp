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
    core->output_ = OpenOutput(core->kind_, path, mixer, format);
    if (!core->output_) {
      *result = DSERR_GENERIC;
      return nullptr;
    }
    core->output_->Start();
    *result = DS_OK;
    return core;
  } catch (const std::bad_alloc&) {
    *result = DSERR_OUTOFMEMORY;
    return nullptr;
  }
}

DeviceCore::DeviceCore(OutputKind kind, std::string path, std::shared_ptr<Mixer> mixer)
    : kind_(kind), path_(std::move(path)), mixer_(std::move(mixer)),
      primaryFormat_(DefaultPrimaryFormat()) {}

DeviceCore::~DeviceCore() { Shutdown(); }

DWORD DeviceCore::CooperativeLevel() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return level_;
}

void DeviceCore::SetCooperativeLevel(DWORD level) {
  std::lock_guard<std::mutex> lock(mutex_);
  level_ = level;
}

WAVEFORMATEX DeviceCore::PrimaryFormat() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return primaryFormat_;
}

HRESULT DeviceCore::SetPrimaryFormat(const WAVEFORMATEX& format) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (level_ < DSSCL_PRIORITY) return DSERR_PRIOLEVELNEEDED;
  const bool changed = !SameFormat(format, primaryFormat_);
  primaryFormat_ = format;
  primaryFormat_.cbSize = 0;
  if (!changed || shutDown_) return DS_OK;
  // The output is opened anew for the format: a sound card may take one
  // format and not another, and a file starts again with the new header.
  if (output_) output_->Stop();
  output_.reset();
  mixer_->SetOutputFormat(format);
  output_ = OpenOutput(kind_, path_, mixer_, format);
  if (!output_) return DSERR_GENERIC;
  output_->Start();
  return DS_OK;
}

void DeviceCore::Shutdown() {
  std::shared_ptr<Output> output;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    shutDown_ = true;
    output.swap(output_);
  }
  if (output) output->Stop();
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
