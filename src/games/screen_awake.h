#pragma once

namespace kestrine {

// The process-wide, reference-counted screen wake lock: on while any holder holds it. The Linux
// desktop has no platform lock to switch; the count alone tells who keeps the display awake.
class ScreenAwake final
{
public:
    ScreenAwake() = delete;

    static void acquire();
    // Never below zero.
    static void release();
    [[nodiscard]] static int count();
    [[nodiscard]] static bool isOn() { return count() > 0; }
};

} // namespace kestrine
