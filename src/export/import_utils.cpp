/*
 * Imports a list through the controller, reloads the user's lists, then shows a two-second notice
 * naming the stored list; the reload runs only after the import succeeds. Any std::exception from
 * either step is logged and shown as an error notice instead of leaving the coroutine.
 */
#include "export/import_utils.h"

#include "app/app_controller.h"

#include "foundation/app_snackbar.h"
#include "foundation/errors.h"
#include "foundation/homebrew_names.h"
#include "foundation/logging_service.h"

namespace kestrine {

QCoro::Task<> importIntoLibrary(AppController &controller, ArmyListPtr list)
{
    try {
        const ArmyListPtr stored = co_await controller.importArmyList(list);
        co_await controller.loadArmyLists();
        const QString name = homebrewListDisplayName(stored->name, stored->catalogue);
        MessageBar bar;
        bar.title = QStringLiteral("Imported");
        bar.message = name + QStringLiteral(" added to your lists");
        bar.duration = std::chrono::seconds(2);
        AppSnackbar::present(bar);
    } catch (const std::exception &error) {
        const QString reason = errorText(error);
        LoggingService::error(QStringLiteral("Import army list error: ") + reason);
        AppSnackbar::error(QStringLiteral("Import Failed"), QStringLiteral("Could not import list: ") + reason);
    }
}

} // namespace kestrine
