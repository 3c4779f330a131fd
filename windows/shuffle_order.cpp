/*
 * Steps a music controller frame by frame and gathers the differing zone texts it reports.
 * ShuffleOrders sets up the playlist, then alternates FrameUpdate and Dump, while Record appends
 * to the Reports reached through the user data pointer.
 */
#include "shuffle_order.h"

namespace {

struct Reports {
  std::string last;
  std::vector<std::string> orders;
};

void KSOUND_CALLBACK Record(int32_t kind, const void* data, void* userData) {
  if (kind != kMusicReportZone) return;
  auto* reports = static_cast<Reports*>(userData);
  const auto* zone = static_cast<const ZoneReport*>(data);
  std::string text;
  for (size_t i = 0; i < sizeof zone->text / sizeof zone->text[0] && zone->text[i] != 0; ++i) {
    const auto unit = zone->text[i];
    text.push_back(unit == '\n' ? '|' : unit < 0x80 ? static_cast<char>(unit) : '?');
  }
  // A repeat of the previous text is dropped, so A, A, B, A gives A, B, A; last starts empty, so
  // an empty first text is dropped too.
  if (text != reports->last) reports->orders.push_back(text);
  reports->last = text;
}

std::basic_string<KSoundPathChar> TrackPath(int id) {
  const std::string name = "shuffle-" + std::to_string(id) + ".mp3";
  return std::basic_string<KSoundPathChar>(name.begin(), name.end());
}

}  // namespace

std::vector<std::string> ShuffleOrders(ISound* sound, int frames) {
  void* out = nullptr;
  if (sound->QueryInterface(IID_IMusicControl, &out) != 0 || out == nullptr) return {};
  IMusicControl* control = static_cast<IMusicControl*>(out);
  const int32_t playlist[] = {1, 2, 3, 4, 5};
  for (int32_t id : playlist) control->AddMusic(id, TrackPath(id).c_str(), 0, 0);
  control->AddZone(1, 0, 0, 0, 1, playlist, 5);
  control->SetPosition(1, 0, 0);
  Reports reports;
  control->SetCallback(Record);
  control->SetUserData(&reports);
  for (int frame = 0; frame < frames; ++frame) {
    sound->FrameUpdate();
    control->Dump(1);
  }
  // The user data points at a local, so the callback is detached before reports goes out of scope.
  control->SetCallback(nullptr);
  control->Release();
  return reports.orders;
}
