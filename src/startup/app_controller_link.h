#pragma once

#include "shell/shell_links.h"

namespace kestrine {

class AppController;

// The shell's view of the application controller.
class AppControllerShellLink final : public AppControllerLink
{
public:
    explicit AppControllerShellLink(AppController &controller);

    [[nodiscard]] const Rx<bool> &isDataReady() const override;
    [[nodiscard]] std::optional<QString> validArmyListName() const override;
    // Takes a shared roster; other arguments are ignored.
    void loadArmyList(const QVariant &armyList) override;
    void onConnectivityRestored() override;

private:
    AppController &_controller;
};

} // namespace kestrine
