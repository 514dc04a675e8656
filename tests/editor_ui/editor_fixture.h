#pragma once

#include "app/app_fixture.h"

#include "editor/ui/edit_roster_screen.h"

#include <QApplication>

namespace kestrine::test {

// A controller over the real Space Marines data and helpers to drive the roster editor.
class EditorFixture : public AppFixture
{
protected:
    // Saves still writing the edited roster would resume after their controller is gone.
    void TearDown() override
    {
        if (controller) {
            if (const ArmyListPtr list = controller->armyList().value(); list && !list->id.isEmpty())
                waitForSaves(list->id);
        }
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }

    static const AddUnitCandidate *candidateNamed(const std::vector<AddUnitCandidate> &candidates, const QString &name)
    {
        for (const auto &candidate : candidates) {
            if (candidate.entry->name == name)
                return &candidate;
        }
        return nullptr;
    }

    static SelectionPtr unitNamed(const ArmyList &list, const QString &name)
    {
        for (const auto &force : list.forces()) {
            for (const auto &unit : force->selections) {
                if (unit->name == name)
                    return unit;
            }
        }
        return nullptr;
    }
};

} // namespace kestrine::test
