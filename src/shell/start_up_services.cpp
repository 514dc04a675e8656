/*
 * Keeps the single process-wide picture-data hook and runs it on each reported change, logging a
 * std::exception it throws instead of letting it reach the caller.
 */
#include "shell/start_up_services.h"

#include "foundation/logging_service.h"

namespace kestrine {

namespace {

std::function<void()> &qvArtHook()
{
    static std::function<void()> hook;
    return hook;
}

void runGuarded(const std::function<void()> &hook, const char *name)
{
    if (!hook)
        return;
    try {
        hook();
    } catch (const std::exception &error) {
        LoggingService::error(QString::fromLatin1(name) + QStringLiteral(" failed (non-fatal): "),
                              error);
    }
}

} // namespace

// Replaces any earlier hook; an empty function makes dataChanged do nothing.
void QvArtDataHook::set(std::function<void()> hook)
{
    qvArtHook() = std::move(hook);
}

void QvArtDataHook::dataChanged()
{
    runGuarded(qvArtHook(), "The picture data hook");
}

} // namespace kestrine
