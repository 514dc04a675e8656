/*
 * Keeps a process-wide hold flag and release signal. Hold is ignored once released, and release
 * acts only after a hold, so the signal is set true at most once.
 */
#include "shell/first_frame.h"

namespace kestrine {

namespace {

struct FrameState
{
    bool held = false;
    Rx<bool> released{false};
};

FrameState &frame()
{
    static FrameState state;
    return state;
}

} // namespace

void FirstFrame::hold()
{
    if (!frame().released.value())
        frame().held = true;
}

void FirstFrame::release()
{
    if (!frame().held)
        return;
    frame().held = false;
    frame().released.setValue(true);
}

bool FirstFrame::isHeld()
{
    return frame().held;
}

Rx<bool> &FirstFrame::released()
{
    return frame().released;
}

} // namespace kestrine
