/*
 * Connects a split pane's "datasheet" tab to reference pages found through Services. showPage asks
 * the registered ReferencePaneEntries for an entry, opens it in the tab and records the label in
 * _shown. onSplitChanged clears _shown once neither the datasheet tab nor any unit tab is topOf.
 * Calls return quietly when the split pane is gone or no reference entries are registered.
 */
#include "uikit/datasheet_follow.h"

#include "foundation/services.h"
#include "uikit/split_pane.h"
#include "uikit/split_pane_controller.h"

namespace kestrine {

PaneTab datasheetPaneTab(bool keepAlive)
{
    return {kDatasheetTab, QObject::tr("Datasheet"),
            panePrompt(QObject::tr("Tap a unit to see its datasheet here.")), keepAlive};
}

PaneClaims datasheetPaneClaims()
{
    auto *reference = Services::tryFind<ReferencePaneEntries>();
    if (!reference)
        return {};
    PaneClaims claims = reference->referencePaneClaims(kDatasheetTab);
    // Each claim is aimed at the datasheet tab and set not to replace, so its entry stacks.
    for (PaneClaim &claim : claims) {
        claim.tab = kDatasheetTab;
        claim.replace = false;
    }
    return claims;
}

DatasheetFollow::DatasheetFollow(SplitPaneController *split, QStringList unitTabs,
                                 QObject *parent)
    : QObject(parent)
    , _split(split)
    , _unitTabs(std::move(unitTabs))
    , _shown(std::nullopt)
{
    if (split)
        _listener = connect(split, &SplitPaneController::changed, this,
                            &DatasheetFollow::onSplitChanged);
}

DatasheetFollow::~DatasheetFollow()
{
    dispose();
}

void DatasheetFollow::onSplitChanged()
{
    if (!_split)
        return;
    if (_split->topOf(kDatasheetTab))
        return;
    // Any unit tab on top keeps the label, as its editor is still open.
    for (const QString &tab : _unitTabs) {
        if (_split->topOf(tab))
            return;
    }
    _shown.setValue(std::nullopt);
}

void DatasheetFollow::showPage(const QString &route, const QVariant &arguments,
                               bool bringToFront, const QString &label)
{
    auto *reference = Services::tryFind<ReferencePaneEntries>();
    if (!_split || !reference)
        return;
    PaneEntryPtr entry = reference->referencePaneEntry(route, arguments);
    if (!entry)
        return;
    _split->open(kDatasheetTab, std::move(entry), true, bringToFront);
    // The label is recorded only after an entry was opened; a route without an entry leaves _shown
    // as it was.
    _shown.setValue(label);
}

void DatasheetFollow::show(const QVariant &unit, const QString &label, bool bringToFront)
{
    showPage(QStringLiteral("/reference-unit"), unit, bringToFront, label);
}

void DatasheetFollow::markShown(const QString &label)
{
    if (_split && _split->isActive())
        _shown.setValue(label);
}

bool DatasheetFollow::isOpen() const
{
    return _split && _split->isActive() && _split->topOf(kDatasheetTab);
}

bool DatasheetFollow::inView() const
{
    return _split && _split->isActive() && _split->tab() == kDatasheetTab;
}

void DatasheetFollow::dispose()
{
    // The destructor calls this too. It stops following split changes, then closes _shown.
    disconnect(_listener);
    _shown.close();
}

} // namespace kestrine
