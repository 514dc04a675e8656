#pragma once

#include "reference/ui/reference_widgets.h"
#include "rules/reference/reference_records.h"

#include <QHash>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace kestrine {

class CollapsibleCard;

// A card of rules, each rule an entry that opens to its text; detachment rules end with the
// detachment's unique keywords as chips.
class RulesCardWidget final : public QWidget
{
    Q_OBJECT

public:
    struct Rule
    {
        QString id;
        QString name;
        QString description;
    };

    RulesCardWidget(const QString &title, QList<Rule> rules, QStringList keywords = {}, QString faction = {},
                    QWidget *parent = nullptr);

    [[nodiscard]] CollapsibleCard *card() const { return _card; }
    [[nodiscard]] QList<CollapsibleCard *> entries() const { return _entries; }

private:
    CollapsibleCard *_card;
    QList<CollapsibleCard *> _entries;
    QHash<QString, bool> _expanded;
};

[[nodiscard]] RulesCardWidget *armyRulesWidget(const QList<ArmyRule> &rules, const QString &title,
                                               QWidget *parent = nullptr);
[[nodiscard]] RulesCardWidget *detachmentRulesWidget(const QList<DetachmentRule> &rules, const QStringList &keywords,
                                                     const QString &faction, const QString &title,
                                                     QWidget *parent = nullptr);

// The row of phase chips over a stratagem list ("phaseChip_<key>"); nothing with fewer than two
// phases present. The selection belongs to the caller.
class StratagemPhaseFilter final : public QWidget
{
    Q_OBJECT

public:
    using Changed = std::function<void(const QString &key, bool selected)>;

    StratagemPhaseFilter(const QList<Stratagem> &stratagems, const QSet<QString> &selected, Changed onChanged,
                         QWidget *parent = nullptr);

    // The chip of a phase key; null when not shown.
    [[nodiscard]] QWidget *chipFor(const QString &key) const { return _chips.value(key); }
    [[nodiscard]] QStringList keys() const { return _keys; }

private:
    void changeKeepingPosition(QWidget *chip, const QString &key, bool selected);

    Changed _onChanged;
    QHash<QString, QWidget *> _chips;
    QStringList _keys;
};

// The card colour of a stratagem's turn; none for the ordinary list-item look.
[[nodiscard]] std::optional<QColor> stratagemTurnColor(const Stratagem &stratagem);

// The stratagems as cards ordered by turn, under a phase filter.
class StratagemsWidget final : public QWidget
{
    Q_OBJECT

public:
    using Cleaner = std::function<QString(const QString &)>;

    StratagemsWidget(QList<Stratagem> stratagems, Cleaner clean, QString highlightName = {},
                     QWidget *parent = nullptr);

    [[nodiscard]] StratagemPhaseFilter *filter() const { return _filter; }
    // The shown cards, in order.
    [[nodiscard]] QList<CollapsibleCard *> cards() const { return _cards; }
    [[nodiscard]] CollapsibleCard *highlighted() const { return _highlighted; }
    [[nodiscard]] const QSet<QString> &selected() const { return _selected; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();
    CollapsibleCard *buildCard(const Stratagem &stratagem, QWidget *parent);

    QList<Stratagem> _stratagems;
    Cleaner _clean;
    QString _highlightName;
    QSet<QString> _selected;
    QHash<QString, bool> _expanded;
    CollapsibleCard *_section = nullptr;
    StratagemPhaseFilter *_filter = nullptr;
    QList<CollapsibleCard *> _cards;
    QPointer<CollapsibleCard> _highlighted;
    bool _scrolled = false;
};

} // namespace kestrine
