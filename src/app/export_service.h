#pragma once

#include "gamedata/army_list.h"

#include <QString>

#include <qcoro/qcorotask.h>

class QWidget;

namespace kestrine {

// The exports a roster can leave the application by. The export subsystem registers its
// implementation, made from the application controller; every operation catches its own
// failures and shows "Export Failed" with the reason.
class ExportService
{
public:
    virtual ~ExportService() = default;

    // behavior: "simple", "short", "detailed" or "wtc".
    virtual QCoro::Task<> exportText(ArmyListPtr list, QString behavior, bool includeUndeployed) = 0;
    virtual QCoro::Task<> exportRoszFile(ArmyListPtr list) = 0;
    virtual QCoro::Task<> exportRosterJson(ArmyListPtr list) = 0;
    virtual QCoro::Task<> exportPdf(ArmyListPtr list) = 0;
    virtual QCoro::Task<> exportArmySummaryPdf(ArmyListPtr list) = 0;
    virtual QCoro::Task<> showWebSharingDialog(ArmyListPtr list) = 0;
    // The army summary card of the list in its share dialog over context.
    virtual QCoro::Task<> showArmySummaryShareDialog(QWidget *context, ArmyListPtr list) = 0;
    virtual QCoro::Task<> exportToYellowScribe(ArmyListPtr list) = 0;
    // The outside tools ask over context before they open the browser.
    virtual QCoro::Task<> exportToAuspexArray(ArmyListPtr list, QWidget *context) = 0;
    virtual QCoro::Task<> exportToDaimonUnitCrunch(ArmyListPtr list, QWidget *context) = 0;
    virtual QCoro::Task<> exportToFindMyList(ArmyListPtr list, QWidget *context) = 0;
    virtual QCoro::Task<> exportToArmyAssist(ArmyListPtr list, QWidget *context) = 0;
    virtual QCoro::Task<> exportToAdeptusMinimus(ArmyListPtr list, QWidget *context) = 0;
    virtual QCoro::Task<> exportToGameDatacards(ArmyListPtr list, QWidget *context) = 0;
    // WAR 40K.
    virtual QCoro::Task<> exportRosterJsonEncodedTest(ArmyListPtr list, QWidget *context) = 0;
};

// Force codes of the other game; each operation reports its own failures.
class QvForceCodeActions
{
public:
    virtual ~QvForceCodeActions() = default;
    // Copies the list's force code and says so.
    virtual QCoro::Task<> copyCode(ArmyListPtr list) = 0;
    // Hands a short share link of the force code to the platform's text sharing.
    virtual QCoro::Task<> shareLink(ArmyListPtr list) = 0;
};

} // namespace kestrine
