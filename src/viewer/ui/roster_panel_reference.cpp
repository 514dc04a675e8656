/*
 * Builds the collapsible rule and stratagem sections of a roster panel. Each card is a frame with
 * a clickable ItemHeader; its open state sits in a hash keyed by rule or stratagem id. A header
 * click flips that entry and schedules a panel rebuild, so a card's body is only created when a
 * rebuild finds its entry open. Stratagem sections share the panel's phase selection through
 * StratagemPhaseFilter and sort what the filter lets through. The "Use" button appears only while
 * a game is tracked. It opens StratagemUseSheet, and a confirmed use is recorded in the
 * GameTrackingController that is current at that moment.
 */
#include "viewer/ui/roster_panel.h"

#include "reference/ui/rules_views.h"
#include "viewer/ui/stratagem_use_sheet.h"
#include "viewer/ui/viewer_style.h"
#include "viewer/stratagem_order.h"

#include "foundation/app_snackbar.h"
#include "foundation/services.h"
#include "foundation/text_utils.h"
#include "reference/stratagem_phase.h"
#include "shell/start_up_services.h"
#include "uikit/app_colors.h"
#include "uikit/app_theme.h"
#include "uikit/rule_dialog.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPointer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kestrine {

using viewer::css;
using viewer::plainLabel;

namespace {

// The title row of a rule or stratagem card: a click or Enter opens or closes it.
class ItemHeader final : public QWidget
{
public:
    // The header is made focusable, so Tab can reach the card, and Enter or Space can open or
    // close it without a mouse.
    ItemHeader(std::function<void()> onToggle, QWidget *parent)
        : QWidget(parent)
        , _onToggle(std::move(onToggle))
    {
        setObjectName(u"itemHeader"_s);
        setFocusPolicy(Qt::StrongFocus);
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // The toggle fires on release only when the pointer is still inside the header, so a press
        // that is dragged off the header does nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            _onToggle();
    }
    void keyPressEvent(QKeyEvent *event) override
    {
        // Other keys go on to QWidget, so Tab and the arrow keys keep their normal behaviour
        // inside the column.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space)
            _onToggle();
        else
            QWidget::keyPressEvent(event);
    }

private:
    std::function<void()> _onToggle;
};

QLabel *richLabel(const QString &html, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(u"itemBody"_s);
    label->setTextFormat(Qt::RichText);
    label->setWordWrap(true);
    label->setText(html);
    // The transparent background lets the colour of the surrounding box show through behind the
    // text.
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; background: transparent;")
                             .arg(css(AppColors::primaryText())));
    return label;
}

QString stratagemBodyHtml(const Stratagem &stratagem)
{
    // A cost below 1 gives the bare label. For example, a cost of 2 gives "Secondary Effect (+2
    // CP): ".
    const QString secondary = stratagem.secondaryEffectAdditionalCpCost < 1
                                  ? u"Secondary Effect: "_s
                                  : u"Secondary Effect (+"_s + QString::number(stratagem.secondaryEffectAdditionalCpCost)
                                        + u" CP): "_s;
    const std::pair<QString, QString> lines[] = {{u"When: "_s, stratagem.whenRules},
                                                 {u"Target: "_s, stratagem.targetRules},
                                                 {u"Effect: "_s, stratagem.effectRules},
                                                 {secondary, stratagem.secondaryEffect},
                                                 {u"Restrictions: "_s, stratagem.restrictionRules}};
    QStringList html;
    // Parts with empty text are skipped. When all five are empty the result is an empty string,
    // and stratagemCard then builds no body.
    for (const auto &[label, text] : lines) {
        if (text.isEmpty())
            continue;
        // The text is escaped before newlines become "<br>", so the inserted tags survive while
        // markup in the rule text is shown literally.
        QString body = TextUtils::cleanTextForDisplay(text).toHtmlEscaped();
        body.replace(u'\n', u"<br>"_s);
        html.append(u"<b>"_s + label.toHtmlEscaped() + u"</b>"_s + body);
    }
    return html.join(u"<br>"_s);
}

} // namespace

QString RosterPanel::stratagemUsedMessage(const QString &name, int cost)
{
    // Any cost below 1, zero or negative, drops the CP part. For example, ("Fire", 0) gives "Fire
    // logged" and ("Fire", 2) gives "Fire logged, 2 CP spent".
    return cost < 1 ? name + u" logged"_s : name + u" logged, "_s + QString::number(cost) + u" CP spent"_s;
}

QWidget *RosterPanel::itemCard(const QString &objectName, const QString &title, const QColor &background,
                               const QColor &border, QHash<QString, bool> &expanded, const QString &id,
                               const std::function<void(QHBoxLayout *)> &addBadges,
                               const std::function<QWidget *()> &buildBody)
{
    auto *frame = new QFrame;
    frame->setObjectName(objectName);
    // The "itemId" property carries the rule or stratagem id, so a card can be found by id.
    frame->setProperty("itemId", id);
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { background: %2; border: 1px solid %3; border-radius: 6px; }")
                             .arg(objectName, css(background), css(border)));
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);
    // The map is held by pointer because the header's callback outlives this call. The map must
    // therefore live longer than the card, and callers pass maps kept in the viewer data.
    QHash<QString, bool> *map = &expanded;
    auto *header = new ItemHeader(
        [this, map, id] {
            // An id that is not in the map counts as closed, so the first click stores true.
            map->insert(id, !map->value(id, false));
            // The card is not changed in place. The flipped state only takes effect when the
            // rebuild creates the card again.
            scheduleRebuild();
            _context.onChanged();
        },
        frame);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 2, 0, 2);
    QLabel *name = plainLabel(TextUtils::cleanTextForDisplay(title), AppColors::primaryText(), 13, true, header);
    row->addWidget(name, 1);
    if (addBadges)
        addBadges(row);
    layout->addWidget(header);
    // A closed card never calls buildBody. If buildBody returns null, the open card still shows
    // its empty box.
    if (expanded.value(id, false)) {
        auto *box = new QFrame(frame);
        box->setObjectName(u"itemBox"_s);
        box->setStyleSheet(QStringLiteral("QFrame#itemBox { background: %1; border-radius: 8px; border: none; }")
                               .arg(css(AppColors::secondaryBackground())));
        auto *boxLayout = new QVBoxLayout(box);
        boxLayout->setContentsMargins(8, 6, 8, 6);
        if (QWidget *body = buildBody())
            boxLayout->addWidget(body);
        layout->addWidget(box);
    }
    return frame;
}

QWidget *RosterPanel::ruleCard(const QString &keyPrefix, const QString &id, const QString &name,
                               const QString &description, QHash<QString, bool> &expanded)
{
    // The frame's object name is the prefix plus "Card", for example "armyRuleCard". The card has
    // no badges.
    return itemCard(keyPrefix + u"Card"_s, name, AppColors::listItemBackground(), AppColors::listItemBorder(), expanded,
                    id, {}, [description]() -> QWidget * {
                        if (description.isEmpty())
                            return nullptr;
                        return richLabel(ruleDialogHtml(TextUtils::cleanTextForDisplay(description),
                                                        TextStyleHelpers::scaledFontSize(14)),
                                         nullptr);
                    });
}

QWidget *RosterPanel::stratagemCard(const Stratagem &stratagem, bool tracking)
{
    const StratagemTurn turn = stratagemTurn(stratagem);
    const QColor background = stratagemTurnColor(stratagem).value_or(AppColors::listItemBackground());
    // Only stratagems whose turn is StratagemTurn::other get a visible border. The rest rely on
    // their turn colour.
    const QColor border = turn == StratagemTurn::other ? AppColors::listItemBorder() : QColor(Qt::transparent);
    const int cost = stratagemCost(stratagem);
    return itemCard(
        u"stratagemCard"_s, stratagem.name, background, border, _context.data.expandedStratagems, stratagem.id,
        [this, tracking, stratagem, cost](QHBoxLayout *row) {
            // Whether a game is tracked is read when the card is built, so the button stays as it
            // is until the next rebuild. useStratagem checks tracking again before acting.
            if (tracking) {
                auto *use = new QToolButton;
                use->setObjectName(u"useStratagem"_s);
                use->setText(u"▶ Use"_s);
                use->setStyleSheet(QStringLiteral("QToolButton { background: %1; color: %2; border-radius: 10px; padding: 2px 8px; font-size: 12px; }")
                                       .arg(css(AppColors::accentFill()), css(AppColors::primaryText())));
                connect(use, &QToolButton::clicked, this, [this, stratagem] { useStratagem(stratagem); });
                row->addWidget(use);
            }
            QLabel *badge = plainLabel(QString::number(cost) + u" CP"_s, AppColors::primaryText(), 11, false, nullptr);
            badge->setObjectName(u"stratagemCost"_s);
            badge->setWordWrap(false);
            badge->setStyleSheet(QStringLiteral("QLabel { color: %1; font-size: 11px; background: %2; border-radius: 4px; padding: 1px 5px; }")
                                     .arg(css(AppColors::primaryText()), css(AppColors::pointsBackgroundAlt())));
            row->addWidget(badge);
        },
        [stratagem]() -> QWidget * {
            const QString html = stratagemBodyHtml(stratagem);
            return html.isEmpty() ? nullptr : richLabel(html, nullptr);
        });
}

void RosterPanel::useStratagem(const Stratagem &stratagem)
{
    // With no tracked game, nothing opens.
    if (!tracking())
        return;
    auto *game = Services::tryFind<GameTrackingController>();
    // With no GameTrackingController found, the sheet shows 0 CP available.
    const int available = game ? game->cpOf(_context.isOpponent) : 0;
    const QString name = TextUtils::cleanTextForDisplay(stratagem.name);
    const int cost = stratagemCost(stratagem);
    const QString id = stratagem.id;
    const bool isOpponent = _context.isOpponent;
    // The confirm callback holds copies of the values and a QPointer, not the stratagem or the
    // panel itself. It can run after the sheet closes, and it returns quietly if the panel has
    // been destroyed by then.
    QPointer<RosterPanel> self(this);
    auto *sheet = new StratagemUseSheet(
        name, cost, available, isOpponent,
        [self, name, cost, id, isOpponent] {
            // The game may have ended while the sheet was open.
            if (!self || !self->tracking())
                return;
            // The controller is looked up again at confirm time rather than reusing the one found
            // above. A failed record shows no snackbar and reports no change.
            auto *current = Services::tryFind<GameTrackingController>();
            if (!current || !current->recordStratagemUse(cost, isOpponent, name, id))
                return;
            AppSnackbar::show(u"Stratagem used"_s, stratagemUsedMessage(name, cost), std::nullopt,
                              std::chrono::milliseconds(2000));
            self->_context.onChanged();
        },
        this);
    sheet->open();
}

QWidget *RosterPanel::stratagemsSection(const QList<Stratagem> &stratagems, const QString &label, bool generic)
{
    const QString side = _context.isOpponent ? u"opp"_s : u"player"_s;
    // Example keys: a bundle "A" on the opponent's side gives "stratagems_section_A_opp", and a
    // generic section for the player gives "generic_stratagems_section_player".
    const QString key = (generic ? u"generic_"_s : QString()) + u"stratagems_section"_s
                        + (label.isEmpty() ? QString() : u"_"_s + label) + u"_"_s + side;
    const QString title = generic ? u"Generic Stratagems"_s : u"Stratagems"_s;
    const bool trackingNow = tracking();
    // A section label only appears in the title of non-generic sections, for example "Stratagems -
    // A". Generic sections start closed, and the others start open.
    return card(key, label.isEmpty() || generic ? title : title + u" - "_s + label, QString(), !generic,
                [&](QVBoxLayout *body) {
                    // The filter is given the panel's own phase set, so one choice applies to
                    // every stratagem section of the panel. A change goes through scheduleRebuild,
                    // like a card toggle.
                    body->addWidget(new StratagemPhaseFilter(stratagems, _stratagemPhases, [this](const QString &phase, bool selected) {
                        if (selected)
                            _stratagemPhases.insert(phase);
                        else
                            _stratagemPhases.remove(phase);
                        scheduleRebuild();
                    }));
                    // Filtering comes before sorting, so the sort only sees stratagems of the
                    // selected phases.
                    for (const Stratagem &stratagem : sortStratagems(StratagemPhase::filter(stratagems, _stratagemPhases)))
                        body->addWidget(stratagemCard(stratagem, trackingNow));
                });
}

template <typename Rule>
QWidget *RosterPanel::rulesSection(const QString &key, const QString &title, const QString &itemPrefix,
                                   const QList<Rule> &rules, QHash<QString, bool> &expanded)
{
    // Every rule gets a card even when its description is empty. Such a card opens onto an empty
    // box.
    return card(key, title, QString(), true, [&](QVBoxLayout *body) {
        for (const Rule &rule : rules)
            body->addWidget(ruleCard(itemPrefix, rule.id, rule.name, rule.description, expanded));
    });
}

void RosterPanel::addReferenceSections(QVBoxLayout *layout)
{
    const RosterReferenceData &reference = _context.side().reference;
    ViewerData &data = _context.data;
    const QString side = _context.isOpponent ? u"opp"_s : u"player"_s;
    // Army rules, detachment rules and detachment stratagems are shown only when a non-empty
    // detachment name is present. Generic stratagems below do not depend on it.
    if (reference.detachmentName && !reference.detachmentName->isEmpty()) {
        if (reference.armyRules && !reference.armyRules->isEmpty())
            layout->addWidget(rulesSection(u"army_rules"_s, u"Army Rules"_s, u"armyRule"_s, *reference.armyRules,
                                           data.expandedArmyRules));
        // No bundles or a single bundle use the flat detachment lists. Two or more bundles give
        // one labelled group per bundle, with keys such as "detachment_rules_section_A_player"
        // kept apart by the bundle's name.
        if (!reference.bundles || reference.bundles->size() < 2) {
            if (reference.detachmentRules && !reference.detachmentRules->isEmpty())
                layout->addWidget(rulesSection(u"detachment_rules_section_"_s + side, u"Detachment Rules"_s,
                                               u"detachmentRule"_s, *reference.detachmentRules,
                                               data.expandedDetachmentRules));
            if (reference.stratagems && !reference.stratagems->isEmpty())
                layout->addWidget(stratagemsSection(*reference.stratagems, QString(), false));
        } else {
            for (const DetachmentBundle &bundle : *reference.bundles) {
                layout->addWidget(plainLabel(u"🛡 "_s + bundle.name, AppColors::primaryText(), 14, true, nullptr));
                if (!bundle.rules.isEmpty())
                    layout->addWidget(rulesSection(u"detachment_rules_section_"_s + bundle.name + u"_"_s + side,
                                                   u"Detachment Rules - "_s + bundle.name, u"detachmentRule"_s,
                                                   bundle.rules, data.expandedDetachmentRules));
                if (!bundle.stratagems.isEmpty())
                    layout->addWidget(stratagemsSection(bundle.stratagems, bundle.name, false));
            }
        }
    }
    if (reference.genericStratagems && !reference.genericStratagems->isEmpty())
        layout->addWidget(stratagemsSection(*reference.genericStratagems, QString(), true));
}

} // namespace kestrine
