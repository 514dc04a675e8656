/*
 * Builds the rule and stratagem widgets of the reference pages. RulesCardWidget puts each army or
 * detachment rule in its own expandable entry inside one card, with optional keyword chips at the
 * end. StratagemsWidget lists stratagems as turn-coloured cards beneath a StratagemPhaseFilter.
 * Each chip toggle in the filter goes through its callback to StratagemsWidget, which updates its
 * selected phases and rebuilds the cards, while the filter keeps the toggled chip at the same
 * place on screen. Open or closed state is stored per record id in a hash, so rebuilt cards reopen
 * as the user left them. A highlighted stratagem is scrolled into view once, after the first show.
 */
#include "reference/ui/rules_views.h"

#include "reference/ui/keyword_chip.h"
#include "reference/ui/reference_widgets.h"

#include "foundation/text_utils.h"
#include "reference/stratagem_phase.h"
#include "uikit/app_colors.h"
#include "uikit/flow_layout.h"
#include "uikit/scroll_anchor.h"
#include "viewer/stratagem_order.h"

#include <QLabel>
#include <QToolButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrine {

namespace {

// The cleaned name as one bold run, used as the heading of a rule entry.
QList<StyledRun> boldName(const QString &name)
{
    return {{TextUtils::cleanTextForDisplay(name), RunStyle::bold}};
}

// Empty text still returns the panel, but with no text view in it, so the entry opens onto an
// empty body.
QWidget *ruleText(const QString &text, QWidget *parent)
{
    QFrame *panel = bodyPanel(parent);
    if (!text.isEmpty())
        panel->layout()->addWidget(new StyledTextView(TextUtils::parseRichText(text), TextLook{14}, panel));
    return panel;
}

// Copies id, name and description from any record type that has those fields, keeping the records'
// order.
template <typename Record> QList<RulesCardWidget::Rule> asRules(const QList<Record> &records)
{
    QList<RulesCardWidget::Rule> rules;
    for (const Record &record : records)
        rules.append({record.id, record.name, record.description});
    return rules;
}

// The style sheet has no checked selector, so it is rebuilt on every toggle. Selected chips are
// bold on the accent fill; the rest are normal weight on the card background.
void styleChip(QToolButton *chip, bool selected)
{
    const TextLook look{12, AppColors::primaryText(), selected ? QFont::Bold : QFont::Normal};
    chip->setStyleSheet(QStringLiteral("QToolButton { %1 background: %2; border: 1px solid %3; border-radius: 12px;"
                                       " padding: 3px 10px; }")
                            .arg(lookStyle(look),
                                 (selected ? AppColors::accentFill() : AppColors::cardBackground()).name(QColor::HexArgb),
                                 AppColors::cardBorder().name(QColor::HexArgb)));
}

} // namespace

RulesCardWidget::RulesCardWidget(const QString &title, QList<Rule> rules, QStringList keywords, QString faction,
                                 QWidget *parent)
    : QWidget(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _card = new CollapsibleCard({{title, RunStyle::bold}}, true, this);
    layout->addWidget(_card);
    for (const Rule &rule : rules) {
        // _expanded is still empty inside the constructor, so every entry starts closed; only
        // later toggles are stored.
        auto *entry = new CollapsibleCard(boldName(rule.name), _expanded.value(rule.id, false), nullptr, nullptr, 14);
        styleCard(entry, AppColors::secondaryCardBackground(), AppColors::secondaryCardBorder(), 8);
        entry->addBody(ruleText(rule.description, entry));
        const QString id = rule.id;
        // The id is captured by value because the loop's rule reference does not outlive the loop.
        entry->onToggled = [this, id](bool expanded) { _expanded.insert(id, expanded); };
        _card->addBody(entry);
        _entries.append(entry);
    }
    // armyRulesWidget passes no keywords, so only detachment cards get the chip row.
    if (!keywords.isEmpty()) {
        auto *row = new QWidget;
        auto *flow = new FlowLayout(row, 4);
        flow->setContentsMargins(0, 0, 0, 0);
        for (const QString &keyword : keywords)
            flow->addWidget(new KeywordChip(keyword, faction, {}, row));
        row->setObjectName(QStringLiteral("uniqueKeywords"));
        _card->addBody(row);
    }
}

RulesCardWidget *armyRulesWidget(const QList<ArmyRule> &rules, const QString &title, QWidget *parent)
{
    return new RulesCardWidget(title, asRules(rules), {}, {}, parent);
}

RulesCardWidget *detachmentRulesWidget(const QList<DetachmentRule> &rules, const QStringList &keywords,
                                       const QString &faction, const QString &title, QWidget *parent)
{
    return new RulesCardWidget(title, asRules(rules), keywords, faction, parent);
}

StratagemPhaseFilter::StratagemPhaseFilter(const QList<Stratagem> &stratagems, const QSet<QString> &selected,
                                           Changed onChanged, QWidget *parent)
    : QWidget(parent)
    , _onChanged(std::move(onChanged))
    , _keys(StratagemPhase::bucketsPresent(stratagems))
{
    // With zero or one phase there is nothing to choose between. The keys are cleared and the
    // widget takes no space, so keys() is empty and chipFor returns null for every key.
    if (_keys.size() < 2) {
        _keys.clear();
        setFixedSize(0, 0);
        return;
    }
    auto *flow = new FlowLayout(this, 6);
    flow->setContentsMargins(0, 0, 0, 0);
    // Walking labels() rather than _keys makes the chips follow the order of labels(); phases with
    // no stratagems are skipped.
    for (const auto &[key, label] : StratagemPhase::labels()) {
        if (!_keys.contains(key))
            continue;
        auto *chip = new QToolButton(this);
        chip->setObjectName(QStringLiteral("phaseChip_") + key);
        chip->setText(label);
        chip->setCheckable(true);
        // The initial checks come from the caller's set; the filter keeps no selection of its own.
        chip->setChecked(selected.contains(key));
        chip->setCursor(Qt::PointingHandCursor);
        styleChip(chip, chip->isChecked());
        const QString phase = key;
        connect(chip, &QToolButton::toggled, this, [this, chip, phase](bool checked) {
            styleChip(chip, checked);
            changeKeepingPosition(chip, phase, checked);
        });
        flow->addWidget(chip);
        _chips.insert(key, chip);
    }
}

// The callback may rebuild content around the chip and move it. With a ScrollAnchor ancestor, the
// anchor is told to hold the chip before the change. Otherwise the chip's global y is recorded,
// the callback runs, and on a later event-loop turn the scroll bar is shifted by the drift.
void StratagemPhaseFilter::changeKeepingPosition(QWidget *chip, const QString &key, bool selected)
{
    if (ScrollAnchor *anchor = ScrollAnchor::maybeOf(chip)) {
        anchor->holdPosition(chip);
        if (_onChanged)
            _onChanged(key, selected);
        return;
    }
    QScrollArea *area = scrollAreaOf(chip);
    // Measured before the callback, because the callback may change the layout.
    const int before = chip->mapToGlobal(QPoint(0, 0)).y();
    if (_onChanged)
        _onChanged(key, selected);
    if (!area)
        return;
    // Either widget may be destroyed before the deferred call runs; the guards turn null in that
    // case.
    QPointer<QWidget> guard(chip);
    QPointer<QScrollArea> areaGuard(area);
    // The zero-delay timer lets queued layout work finish first, so the chip's new position is
    // real.
    QTimer::singleShot(0, area, [guard, areaGuard, before] {
        if (!guard || !areaGuard)
            return;
        const int after = guard->mapToGlobal(QPoint(0, 0)).y();
        if (after == before)
            return;
        QScrollBar *bar = areaGuard->verticalScrollBar();
        // Example: the chip was at y 400 and is now at 520, so the value grows by 120 and the chip
        // returns to 400. The result is clamped to the bar's range.
        bar->setValue(std::clamp(bar->value() + after - before, bar->minimum(), bar->maximum()));
    });
}

std::optional<QColor> stratagemTurnColor(const Stratagem &stratagem)
{
    // Only the three named turns get a colour; StratagemTurn::other falls through to nullopt,
    // which means the plain list-item look.
    switch (stratagemTurn(stratagem)) {
    case StratagemTurn::opponentsTurn:
        return AppColors::opponentTurnStratagem();
    case StratagemTurn::eitherPlayer:
        return AppColors::eitherPlayerStratagem();
    case StratagemTurn::yourTurn:
        return AppColors::yourTurnStratagem();
    case StratagemTurn::other:
        break;
    }
    return std::nullopt;
}

StratagemsWidget::StratagemsWidget(QList<Stratagem> stratagems, Cleaner clean, QString highlightName,
                                   QWidget *parent)
    : QWidget(parent)
    , _stratagems(std::move(stratagems))
    , _clean(std::move(clean))
    , _highlightName(std::move(highlightName))
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    _section = new CollapsibleCard({{QStringLiteral("Stratagems"), RunStyle::bold}}, true, this);
    layout->addWidget(_section);
    // _selected is empty at this point, so no chip starts checked. Each toggle updates the set and
    // then rebuilds every card.
    _filter = new StratagemPhaseFilter(_stratagems, _selected, [this](const QString &key, bool selected) {
        if (selected)
            _selected.insert(key);
        else
            _selected.remove(key);
        rebuild();
    });
    _section->addBody(_filter);
    rebuild();
}

// Deletes every card and builds new ones from the filtered and sorted list. Deleting the
// highlighted card nulls the _highlighted QPointer, so buildCard can assign the new copy.
void StratagemsWidget::rebuild()
{
    for (CollapsibleCard *card : std::as_const(_cards))
        delete card;
    _cards.clear();
    const QList<Stratagem> shown = sortStratagems(StratagemPhase::filter(_stratagems, _selected));
    for (const Stratagem &stratagem : shown) {
        CollapsibleCard *card = buildCard(stratagem, nullptr);
        _section->addBody(card);
        _cards.append(card);
    }
}

CollapsibleCard *StratagemsWidget::buildCard(const Stratagem &stratagem, QWidget *parent)
{
    const QString name = _clean(stratagem.name);
    // The cleaned name is compared, so the highlight must be given in cleaned form; an empty
    // highlight never matches.
    const bool highlighted = !_highlightName.isEmpty() && name == _highlightName;
    // Stored state wins: a highlighted card the user closed stays closed after a rebuild. With no
    // stored state, only highlighted cards start open.
    const bool expanded = _expanded.contains(stratagem.id) ? _expanded.value(stratagem.id) : highlighted;
    // For example, cpCost 2 gives the badge "2 CP".
    QLabel *cost = smallBadge(QString::number(stratagem.cpCost) + QStringLiteral(" CP"));
    const std::optional<QColor> colour = stratagemTurnColor(stratagem);
    // The plain list-item fill is light in every palette.
    auto *card = new CollapsibleCard({{name, RunStyle::bold}}, expanded, parent, cost, 15,
                                     colour ? QColor() : AppColors::darkText());
    card->setObjectName(QStringLiteral("stratagemCard"));
    // Turn-coloured cards get their colour and an invalid border colour. Plain cards get the
    // list-item colours. A highlight always replaces the border with the accent colour.
    QColor background = colour.value_or(AppColors::listItemBackground());
    QColor border = colour ? QColor() : AppColors::listItemBorder();
    if (highlighted)
        border = AppColors::accentColor();
    styleCard(card, background, border, 10);
    QFrame *panel = bodyPanel(card);
    // Empty rule texts add no line. Otherwise the bold label is followed by the cleaned text
    // parsed into styled runs.
    const auto line = [&](const QString &label, const QString &text) {
        if (text.isEmpty())
            return;
        QList<StyledRun> runs{{label, RunStyle::bold}};
        runs += TextUtils::parseRichText(_clean(text));
        panel->layout()->addWidget(new StyledTextView(runs, TextLook{14}, panel));
    };
    line(QStringLiteral("When: "), stratagem.whenRules);
    line(QStringLiteral("Target: "), stratagem.targetRules);
    line(QStringLiteral("Effect: "), stratagem.effectRules);
    // A cost below 1 gives the bare label; a cost of 1 gives "Secondary Effect (+1 CP): ".
    line(stratagem.secondaryEffectAdditionalCpCost < 1
             ? QStringLiteral("Secondary Effect: ")
             : QStringLiteral("Secondary Effect (+%1 CP): ").arg(stratagem.secondaryEffectAdditionalCpCost),
         stratagem.secondaryEffect);
    line(QStringLiteral("Restrictions: "), stratagem.restrictionRules);
    card->addBody(panel);
    const QString id = stratagem.id;
    card->onToggled = [this, id](bool open) { _expanded.insert(id, open); };
    // Only the first highlighted card in display order is kept as the scroll target.
    if (highlighted && !_highlighted)
        _highlighted = card;
    return card;
}

void StratagemsWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // _scrolled is set even when no card matched, so later shows never try to scroll again.
    if (_scrolled || _highlightName.isEmpty())
        return;
    _scrolled = true;
    QPointer<StratagemsWidget> guard(this);
    // Deferred until layout has run, so the card's geometry is final; the guard covers the widget
    // being destroyed first.
    QTimer::singleShot(0, this, [guard] {
        if (guard && guard->_highlighted)
            scrollIntoView(guard->_highlighted);
    });
}

} // namespace kestrine
