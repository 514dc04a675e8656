#include "games/screen_awake.h"

#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/platform_service.h"
#include "foundation/services.h"

namespace kestrine {

namespace {

int &holders()
{
    static int count = 0;
    return count;
}

// The one place the platform lock would switch; the desktop only checks its platform service.
void apply(bool on)
{
    (void)on;
    try {
        if (!Services::tryFind<PlatformService>())
            throw StateError(QStringLiteral("no platform service"));
    } catch (const std::exception &error) {
        LoggingService::warning(QStringLiteral("Wakelock not available: ") + errorText(error));
    }
}

} // namespace

void ScreenAwake::acquire()
{
    if (holders()++ == 0)
        apply(true);
}

void ScreenAwake::release()
{
    if (holders() == 0)
        return;
    if (--holders() == 0)
        apply(false);
}

int ScreenAwake::count()
{
    return holders();
}

} // namespace kestrine
