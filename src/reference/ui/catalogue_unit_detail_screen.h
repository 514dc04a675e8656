#pragma once

#include "foundation/json.h"
#include "reference/edition_reference_source.h"
#include "rules/reference/reference_records.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <qcoro/qcorotask.h>

namespace kestrine {

class ReferencePageFrame;

// One unit of a game whose reference comes from its catalogues: a summary with chips, tagline
// and stat line, one section per profile type and per option group, and the lore.
class CatalogueUnitDetailScreen final : public QWidget
{
    Q_OBJECT

public:
    CatalogueUnitDetailScreen(Unit unit, QString initialQuery, bool embedded, QWidget *parent = nullptr);

    [[nodiscard]] const Unit &unit() const { return _unit; }
    [[nodiscard]] ReferencePageFrame *frame() const { return _frame; }
    [[nodiscard]] bool isLoading() const { return _loading; }
    // The section titles in order, first column first.
    [[nodiscard]] QStringList sectionTitles() const;

    void reload();

private:
    QCoro::Task<> load();
    void present();
    void showFailure(const QString &message);
    [[nodiscard]] QString factionName() const;
    QWidget *summary(const Json *statLine);
    QList<QWidget *> profileSections(const Json *statLine);
    QList<QWidget *> optionSections();
    QWidget *lore();
    void keywordTapped(QWidget *chip, const QString &keyword);

    Unit _unit;
    ReferencePageFrame *_frame;
    Json _detail = Json::object();
    ReferenceTerms _terms{GameProfiles::forSystemId(QString())};
    QString _systemId;
    bool _loading = true;
    QList<QPointer<QWidget>> _sections;
};

// The unit page of the reference tab's game: the catalogue unit page for a catalogue-derived
// reference, the datasheet page otherwise. The unit itself is never looked at.
[[nodiscard]] QWidget *referenceUnitScreenFor(const Unit &unit, const QString &initialQuery, bool embedded = false);

} // namespace kestrine
