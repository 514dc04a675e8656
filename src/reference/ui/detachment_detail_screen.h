#pragma once

#include "foundation/json.h"
#include "reference/edition_reference_source.h"
#include "reference/ui/rules_views.h"
#include "rules/reference/reference_records.h"

#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace kestrine {

class ReferencePageFrame;
class StratagemsWidget;

// What the detachment page shows of one detachment.
struct DetachmentPageData
{
    ReferenceTerms terms{GameProfiles::forSystemId(QStringLiteral("wh40k-10e"))};
    bool catalogue = false;
    // The subfaction's "philosophy" and "lore" texts (catalogue-derived games only).
    Json lore = Json::object();
    QList<DetachmentRule> rules;
    QList<Enhancement> enhancements;
    QList<Stratagem> stratagems;
    QStringList keywords;
};

// The reference page of one detachment: its rules and unique keywords, enhancements and
// stratagems; one enhancement or stratagem can be marked and scrolled to.
class ReferenceDetachmentDetailScreen final : public QWidget
{
    Q_OBJECT

public:
    struct Arguments
    {
        QString detachmentName;
        QString highlightStratagemName;
        QString highlightEnhancementName;
        QString factionName;
    };

    ReferenceDetachmentDetailScreen(Arguments arguments, bool embedded, QWidget *parent = nullptr);

    // A detachment name as text, or the map of the four keys; none without a non-empty name.
    [[nodiscard]] static std::optional<Arguments> argumentsOf(const QVariant &arguments);
    [[nodiscard]] static ReferenceDetachmentDetailScreen *fromArguments(const QVariant &arguments, bool embedded);
    static QCoro::Task<DetachmentPageData> load(EditionReferenceSource source, QString detachmentName);

    [[nodiscard]] const Arguments &arguments() const { return _arguments; }
    [[nodiscard]] ReferencePageFrame *frame() const { return _frame; }
    [[nodiscard]] StratagemsWidget *stratagems() const { return _stratagems; }
    [[nodiscard]] QWidget *highlightedEnhancement() const { return _highlighted; }
    void reload();

private:
    QCoro::Task<> run();
    void present(const DetachmentPageData &data);
    QWidget *enhancementEntry(const Enhancement &enhancement);
    QWidget *upgradesCard(const DetachmentPageData &data);

    Arguments _arguments;
    ReferencePageFrame *_frame;
    QPointer<StratagemsWidget> _stratagems;
    QPointer<QWidget> _highlighted;
};

} // namespace kestrine
