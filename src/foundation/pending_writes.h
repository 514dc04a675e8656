#pragma once

#include <chrono>

namespace kestrine {

// Marks a write of user data as running for as long as it lives, so that quitting lets it finish.
// Lives on the UI thread, as the writes it counts do.
class PendingWrite
{
public:
    PendingWrite();
    ~PendingWrite();
    PendingWrite(const PendingWrite &) = delete;
    PendingWrite &operator=(const PendingWrite &) = delete;

    [[nodiscard]] static int running();
};

// Runs the event loop until no write is running or the limit has passed; true when none is left.
bool finishPendingWrites(std::chrono::milliseconds limit);

} // namespace kestrine
