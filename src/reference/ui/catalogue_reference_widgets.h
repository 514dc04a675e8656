#pragma once

#include "reference/ui/reference_widgets.h"

#include "foundation/json.h"
#include "reference/edition_reference_source.h"
#include "rules/reference/reference_records.h"

#include <QLabel>
#include <QList>
#include <QMargins>
#include <QPointer>
#include <QPushButton>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

#include <qcoro/qcorotask.h>

namespace kestrine {

// Explains a rules term from the reference tab's source; true when a description was shown.
QCoro::Task<bool> describeReferenceTerm(QPointer<QWidget> context, QString term);
// The keyword's description, else a search for it in the nearest reference page (the priority
// faction's hits first).
QCoro::Task<> explainOrSearchReferenceTerm(QPointer<QWidget> view, QString keyword, QString priorityFaction = {});

// A collapsible card of a catalogue-derived page: the children, or the empty text alone when
// there are none.
class ReferenceSectionCard final : public CollapsibleCard
{
    Q_OBJECT

public:
    ReferenceSectionCard(const QString &title, const QList<QWidget *> &children, bool initiallyExpanded,
                         const std::optional<QString> &emptyText = std::nullopt, QWidget *parent = nullptr);
};

// Marked-up prose in a rounded box across the full width.
class ReferenceProse final : public QWidget
{
    Q_OBJECT

public:
    ReferenceProse(const QString &text, bool italic, QMargins margin, QWidget *parent = nullptr);
};

// Profiles in their JSON form ({"name", "typeName", "characteristics"}) as a profile list; nothing
// when none converts. A tapped term or keyword is explained; a keyword without an explanation is
// searched in the nearest reference page.
class ReferenceProfiles final : public QWidget
{
    Q_OBJECT

public:
    explicit ReferenceProfiles(const Json &profiles, const std::optional<QString> &ownerName = std::nullopt,
                               QWidget *parent = nullptr);

    [[nodiscard]] int profileCount() const { return _count; }

private:
    int _count = 0;
};

// A small rounded chip; it takes taps only when onTap is given.
class ReferenceChip final : public QPushButton
{
    Q_OBJECT

public:
    explicit ReferenceChip(const QString &label, std::function<void()> onTap = {}, QWidget *parent = nullptr);
};

// A rounded list-item frame around one child; its texts are dark on the light list-item colour.
class ReferenceRow : public CardFrame
{
    Q_OBJECT

public:
    explicit ReferenceRow(QWidget *child, QWidget *parent = nullptr);
};

// A small rounded tag, such as a points value.
class ReferenceTag final : public QLabel
{
    Q_OBJECT

public:
    explicit ReferenceTag(const QString &label, QWidget *parent = nullptr);
};

// One option or upgrade: its name and tag, its restriction, and its profiles when it has some,
// shown when the tile is opened.
class CatalogueOptionTile final : public ReferenceRow
{
    Q_OBJECT

public:
    struct Inputs
    {
        QString name;
        std::optional<QString> tag;
        QString restriction;
        Json profiles;
        bool initiallyExpanded = false;
        std::optional<QString> entryId;
    };

    explicit CatalogueOptionTile(const Inputs &inputs, QWidget *parent = nullptr);

    // The tile of an upgrade: its points as tag, its unit restriction on a subfaction page and its
    // restriction elsewhere, open and marked when highlighted.
    [[nodiscard]] static CatalogueOptionTile *upgrade(const Enhancement &enhancement, const ReferenceTerms &terms,
                                                      bool highlighted, bool onSubfactionPage = false);

    [[nodiscard]] const QString &name() const { return _name; }
    [[nodiscard]] const std::optional<QString> &entryId() const { return _entryId; }
    [[nodiscard]] bool isExpandable() const { return _body != nullptr; }
    [[nodiscard]] bool isExpanded() const;
    [[nodiscard]] bool isHighlighted() const { return _highlighted; }
    void setExpanded(bool expanded);
    // The tappable title row; null when the tile does not open.
    [[nodiscard]] TapRow *header() const { return _header; }

private:
    void setHighlighted(bool highlighted);

    QString _name;
    std::optional<QString> _entryId;
    TapRow *_header = nullptr;
    QLabel *_chevron = nullptr;
    QWidget *_body = nullptr;
    bool _highlighted = false;
};

// A faction's units in one card per category, in the given order; a unit row opens its page.
class CatalogueUnitsByType final : public QWidget
{
    Q_OBJECT

public:
    CatalogueUnitsByType(const QStringList &categories, const QList<Unit> &units, const ReferenceTerms &terms,
                         QWidget *parent = nullptr);

    [[nodiscard]] const QList<ReferenceSectionCard *> &sections() const { return _sections; }

private:
    QList<ReferenceSectionCard *> _sections;
};

} // namespace kestrine
