#pragma once

#include "foundation/rx.h"

namespace kestrine {

// Start-up holds the window's content back until the first tab's root sees the application data
// ready, so that the window opens on the home screen. The release takes effect once.
class FirstFrame final
{
public:
    FirstFrame() = delete;

    static void hold();
    static void release();
    [[nodiscard]] static bool isHeld();
    // True once released; listeners run at the release.
    [[nodiscard]] static Rx<bool> &released();
};

} // namespace kestrine
