#pragma once

#include "reference/edition_reference_source.h"
#include "rules/reference/reference_records.h"

#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

class QLayout;

namespace kestrine {

class ReferencePageFrame;

// What the faction page shows of one faction.
struct FactionPageData
{
    ReferenceTerms terms{GameProfiles::forSystemId(QStringLiteral("wh40k-10e"))};
    bool catalogue = false;
    QList<ArmyRule> armyRules;
    QStringList detachments;
    QHash<QString, int> detachmentPoints;
    QHash<QString, QStringList> dispositions;
    QList<Unit> units;
    QList<Unit> legendsUnits;
    // Catalogue-derived games only.
    QStringList categories;
    QList<Enhancement> upgrades;
    QString introduction;
};

// The reference page of one faction: army rules, detachments and units; for catalogue-derived
// games also its introduction, its units by category and its faction-wide upgrades.
class ReferenceFactionDetailScreen final : public QWidget
{
    Q_OBJECT

public:
    ReferenceFactionDetailScreen(QString factionName, QString highlightUpgradeName, bool embedded,
                                 QWidget *parent = nullptr);

    // A faction name as text, or {"factionName", "highlightUpgradeName"}; null without a non-empty
    // faction name.
    [[nodiscard]] static ReferenceFactionDetailScreen *fromArguments(const QVariant &arguments, bool embedded);
    // The faction's data from the source's provider; units without repeats, sorted and split by
    // Legends for the table-based editions; for catalogue-derived games the upgrades not tied to
    // a subfaction.
    static QCoro::Task<FactionPageData> load(EditionReferenceSource source, QString factionName);

    [[nodiscard]] const QString &factionName() const { return _factionName; }
    [[nodiscard]] ReferencePageFrame *frame() const { return _frame; }
    // The tile of the highlighted upgrade once shown; null when none matched.
    [[nodiscard]] QWidget *highlightedUpgrade() const { return _highlighted; }
    void reload();

private:
    QCoro::Task<> run();
    void present(const FactionPageData &data);
    QWidget *unitsCard(const QString &title, const QList<Unit> &units, bool expanded);
    void addCatalogueSections(QLayout *column, const FactionPageData &data);

    QString _factionName;
    QString _highlightUpgradeName;
    ReferencePageFrame *_frame;
    QPointer<QWidget> _highlighted;
};

} // namespace kestrine
