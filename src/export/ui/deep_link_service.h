#pragma once

#include "app/ui/home_integrations.h"
#include "export/deep_link_parser.h"
#include "shell/start_up_services.h"

#include <QUrl>

namespace kestrine {

// Stages what incoming links carry: an import text and list name for the home screen, a live
// game code for the live game service. Imports nothing itself; a second import link before the
// first is taken replaces it.
class LinkStagingService final : public DeepLinkService, public DeepLinkImports
{
public:
    explicit LinkStagingService(QString webDomain);

    void handleUri(const QUrl &uri);

    // DeepLinkService
    [[nodiscard]] const Rx<std::optional<QString>> &pendingImportText() const override { return _text; }
    std::optional<QString> consumePendingImportText() override;
    std::optional<QString> consumePendingImportListName() override;
    // DeepLinkImports
    Rx<std::optional<QString>> &stagedImport() override { return _text; }

    [[nodiscard]] const Rx<std::optional<QString>> &pendingImportListName() const { return _name; }

private:
    DeepLinkParser _parser;
    Rx<std::optional<QString>> _text;
    Rx<std::optional<QString>> _name;
};

} // namespace kestrine
