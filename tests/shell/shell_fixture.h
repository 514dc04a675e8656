#pragma once

#include "foundation/clock.h"
#include "foundation/services.h"
#include "shell/main_tab_shell_controller.h"
#include "shell/navigation_service.h"
#include "shell/route_table.h"
#include "shell/ui/main_tab_shell.h"
#include "shell/ui/navigator_view.h"
#include "shell/ui/root_view.h"
#include "shell/ui/route_pages.h"
#include "support/manual_clock.h"
#include "support/task_runner.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace kestrine::test {

// A window with the root view and its tab shell, on a manual clock and a registry of its own.
class ShellFixture : public ::testing::Test
{
protected:
    static constexpr QSize kNarrow{600, 800};
    static constexpr QSize kWide{1200, 800};

    void SetUp() override
    {
        RoutePages::reset();
        installShellPages();
    }

    void TearDown() override
    {
        root.reset();
        processEvents();
        RoutePages::reset();
        // A push without arguments of its own takes the last recorded ones: none outlive the test.
        RouteTable::recordArguments(QVariant());
    }

    void build(QSize size = kNarrow)
    {
        root = std::make_unique<RootView>();
        root->resize(size);
        root->show();
        processEvents();
    }

    void resize(QSize size)
    {
        root->resize(size);
        processEvents();
    }

    // Lets the frame end, then the 100 ms that close a back action.
    void settle()
    {
        processEvents();
        manualClock.advance(std::chrono::milliseconds(150));
        processEvents();
    }

    [[nodiscard]] MainTabShellController &controller() const
    {
        return Services::find<MainTabShellController>();
    }
    [[nodiscard]] MainTabShell &shell() const { return *root->findChild<MainTabShell *>(); }
    [[nodiscard]] NavigatorView &tab(int index) const { return *shell().navigatorAt(index); }

    ManualClock manualClock;
    ScopedClockOverride clockOverride{manualClock};
    ScopedServices services;
    std::unique_ptr<RootView> root;
};

} // namespace kestrine::test
