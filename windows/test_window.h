// A real top-level window, as the game has one: the library's device
// cooperates with it and the library watches it for minimisation.
#pragma once

#include <windows.h>

class TestWindow {
 public:
  TestWindow();
  ~TestWindow();
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;

  HWND Handle() const { return window; }
  // Handles every message waiting in the queue, as a game loop does each frame.
  void PumpMessages();
  void Minimise();
  void Restore();

 private:
  HINSTANCE instance;
  ATOM windowClass = 0;
  HWND window = nullptr;
};
