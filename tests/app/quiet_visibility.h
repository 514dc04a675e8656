/*
 * Gives IntegrationVisibilityService an implementation in which every check and the refresh finish
 * at once without changing anything, so a subclass overrides only the check its test observes.
 */
#pragma once

#include "app/app_services.h"

namespace kestrine::test {

// Integration switches whose checks do nothing; fakes override what their test watches.
class QuietVisibility : public IntegrationVisibilityService
{
public:
    QCoro::Task<> checkArmyAssistConfig() override { co_return; }
    QCoro::Task<> checkWar40kConfig() override { co_return; }
    QCoro::Task<> checkAuspexArrayConfig() override { co_return; }
    QCoro::Task<> checkAdeptusMinimusConfig() override { co_return; }
    QCoro::Task<> checkDaimonUnitCrunchConfig() override { co_return; }
    QCoro::Task<> checkQuillbrookConfig() override { co_return; }
    QCoro::Task<> checkOrbitDeskConfig() override { co_return; }
    QCoro::Task<> refreshExportVisibility() override { co_return; }
};

} // namespace kestrine::test
