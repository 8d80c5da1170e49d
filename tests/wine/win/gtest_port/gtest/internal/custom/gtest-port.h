// GoogleTest's customisation header for the Windows test program, found before
// GoogleTest's own empty one (cmake/windows.cmake). The win32 thread model of
// GCC 12, which the Windows build uses, has no std::mutex or
// std::condition_variable, of which GoogleTest makes its Notification (it holds
// back GoogleTest's own test threads; these tests start none). This one is a
// Windows event.
#pragma once

#include <windows.h>

#define GTEST_HAS_NOTIFICATION_ 1

namespace testing::internal {

class Notification {
public:
    Notification() : event_(::CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Notification() {
        if (event_) ::CloseHandle(event_);
    }
    Notification(const Notification&) = delete;
    Notification& operator=(const Notification&) = delete;

    void Notify() { ::SetEvent(event_); }
    void WaitForNotification() { ::WaitForSingleObject(event_, INFINITE); }

private:
    HANDLE event_;
};

}  // namespace testing::internal
