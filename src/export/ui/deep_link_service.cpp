/*
 * Routes incoming links. Live game codes go to a registered LiveGameLink. Import links are decoded
 * into a pending text and list name held as values. Anything else is logged and dropped. Consumers
 * take the pending values through the consume methods, which clear them so that each import is
 * taken once.
 */
#include "export/ui/deep_link_service.h"

#include "shell/shell_links.h"

#include "foundation/app_snackbar.h"
#include "foundation/errors.h"
#include "foundation/logging_service.h"
#include "foundation/services.h"

namespace kestrine {

LinkStagingService::LinkStagingService(QString webDomain)
    : _parser(std::move(webDomain))
{
}

std::optional<QString> LinkStagingService::consumePendingImportText()
{
    // Reads and then clears, so a second call returns nothing until another link is staged.
    std::optional<QString> text = _text.value();
    _text.setValue(std::nullopt);
    return text;
}

std::optional<QString> LinkStagingService::consumePendingImportListName()
{
    std::optional<QString> name = _name.value();
    _name.setValue(std::nullopt);
    return name;
}

void LinkStagingService::handleUri(const QUrl &uri)
{
    LoggingService::info(QStringLiteral("Deep link received (scheme=%1, host=%2)").arg(uri.scheme(), uri.host()));
    if (const std::optional<QString> code = _parser.liveCodeFromUri(uri)) {
        // If no LiveGameLink is registered, the join code is dropped without a message.
        if (auto *liveGame = Services::tryFind<LiveGameLink>())
            liveGame->stagePendingJoinCode(*code);
        return;
    }
    if (!_parser.isImportUri(uri)) {
        LoggingService::debug([] { return QStringLiteral("Deep link ignored: not an import link"); });
        return;
    }
    try {
        const QString text = DeepLinkParser::importTextFromUri(uri);
        const QString source = DeepLinkParser::sourceOf(uri).value_or(QStringLiteral("unknown"));
        LoggingService::info(QStringLiteral("Import link staged (src=%1, %2 chars)").arg(source).arg(text.size()));
        // The name first: a consumer that reacts to the text finds it in place.
        _name.setValue(DeepLinkParser::listNameFromUri(uri));
        _text.setValue(text);
    } catch (const FormatError &error) {
        LoggingService::error(QStringLiteral("Import link rejected: ") + error.message());
        AppSnackbar::error(QStringLiteral("Invalid Import Link"),
                           QStringLiteral("This import link could not be read. Please try again from the source site."));
    }
}

} // namespace kestrine
