/*
 * Owns one visible top-level window for the length of the object's life, and drains the calling
 * thread's message queue after each change to it.
 */
#include "test_window.h"

namespace {

const wchar_t kClassName[] = L"KSoundTestHostWindow";

}  // namespace

TestWindow::TestWindow() : instance(GetModuleHandleW(nullptr)) {
  WNDCLASSW description = {};
  description.lpfnWndProc = DefWindowProcW;
  description.hInstance = instance;
  description.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
  description.lpszClassName = kClassName;
  windowClass = RegisterClassW(&description);
  // An early return leaves the remaining members at their zero defaults, which tell the destructor
  // what there is to undo.
  if (windowClass == 0) return;
  window = CreateWindowExW(0, kClassName, L"ksound test host", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT,
                           CW_USEDEFAULT, 320, 240, nullptr, nullptr, instance, nullptr);
  if (window == nullptr) return;
  ShowWindow(window, SW_SHOWNORMAL);
  UpdateWindow(window);
  PumpMessages();
}

TestWindow::~TestWindow() {
  if (window != nullptr) DestroyWindow(window);
  PumpMessages();
  // A class cannot be unregistered while a window of it exists, so this comes after DestroyWindow.
  if (windowClass != 0) UnregisterClassW(kClassName, instance);
}

void TestWindow::PumpMessages() {
  MSG message;
  while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&message);
    DispatchMessageW(&message);
  }
}

void TestWindow::Minimise() {
  ShowWindow(window, SW_MINIMIZE);
  PumpMessages();
}

void TestWindow::Restore() {
  ShowWindow(window, SW_RESTORE);
  PumpMessages();
}
