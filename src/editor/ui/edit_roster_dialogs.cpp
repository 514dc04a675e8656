/*
 * Shared pieces for the roster editor's dialogs: palette and menu styling, a short error bar, a
 * removal confirmation, the attach-to-unit picker and a notes editor. attachCandidates chooses
 * which units a selection may attach to and sorts them by the screen's category order. It uses the
 * leader associations from the selection's shared entry when there are any, and otherwise
 * non-character units. showAttachDialog feeds that list to AttachDialog, and on a pick it writes
 * the chosen id into the unit and reports the edit. AttachDialog's cards use attachedLines to list
 * who is already attached to each candidate, as leader or support.
 */
#include "editor/ui/edit_roster_dialogs.h"

#include "editor/ui/counted_text_edit.h"
#include "editor/ui/edit_roster_screen.h"
#include "editor/ui/row_edits.h"

#include "app/app_controller.h"
#include "foundation/app_snackbar.h"
#include "rules/validation/cost_service.h"
#include "rules/attachments/leader_association_service.h"
#include "rules/engine/rules_host.h"
#include "uikit/app_colors.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

// How long the bar from showEntryError stays up.
constexpr std::chrono::seconds kEntryErrorDuration{2};

QString css(const QColor &color)
{
    // HexArgb keeps the alpha channel, which the menu's translucent hover colour needs; a plain
    // name() would drop it.
    return color.name(QColor::HexArgb);
}

Shared<SelectionEntry> sharedEntryOf(RulesHost &host, const Selection &selection)
{
    // A lookup error and an entry with an empty id both come back null, so callers treat either as
    // "no shared entry".
    try {
        const auto entry = host.getSharedEntryForSelection(selection);
        return entry && !entry->id.isEmpty() ? entry : nullptr;
    } catch (const std::exception &) {
        return nullptr;
    }
}

QWidget *attachCard(const QString &name, const QStringList &lines, QWidget *parent)
{
    auto *card = new QFrame(parent);
    card->setObjectName(QStringLiteral("attachCard"));
    card->setStyleSheet(QStringLiteral("#attachCard { background: %1; border: 1px solid %2; border-radius: 6px; }")
                            .arg(css(AppColors::secondaryCardBackground()), css(AppColors::secondaryCardBorder())));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(2);
    auto *title = new QLabel(name, card);
    title->setStyleSheet(QStringLiteral("color: %1; font-size: 16px;").arg(css(AppColors::primaryText())));
    title->setWordWrap(true);
    layout->addWidget(title);
    // The subtitle is added only when something is attached, so an unattached unit's card shows
    // just its name.
    if (!lines.isEmpty()) {
        auto *subtitle = new QLabel(lines.join(u'\n'), card);
        subtitle->setObjectName(QStringLiteral("attachCardSubtitle"));
        subtitle->setStyleSheet(QStringLiteral("color: %1; font-size: 14px; font-style: italic;").arg(css(AppColors::secondaryText())));
        subtitle->setWordWrap(true);
        layout->addWidget(subtitle);
    }
    return card;
}

} // namespace

void styleEditorDialog(QDialog &dialog)
{
    QPalette palette = dialog.palette();
    palette.setColor(QPalette::Window, AppColors::darkBackground());
    palette.setColor(QPalette::WindowText, AppColors::primaryText());
    palette.setColor(QPalette::Text, AppColors::primaryText());
    palette.setColor(QPalette::Base, AppColors::secondaryCardBackground());
    palette.setColor(QPalette::Button, AppColors::secondaryCardBackground());
    palette.setColor(QPalette::ButtonText, AppColors::primaryText());
    palette.setColor(QPalette::PlaceholderText, AppColors::mutedText());
    dialog.setPalette(palette);
    dialog.setAutoFillBackground(true);
}

void styleEditorMenu(QMenu &menu)
{
    QColor hover = AppColors::primaryText();
    // The text colour at 12% alpha over the menu background gives the tint for the selected item.
    hover.setAlphaF(0.12);
    menu.setStyleSheet(QStringLiteral("QMenu { background: %1; color: %2; border: 1px solid %3; padding: 4px 0; }"
                                      " QMenu::item { padding: 5px 22px 5px 16px; }"
                                      " QMenu::item:selected { background: %4; }"
                                      " QMenu::separator { height: 1px; background: %3; margin: 4px 8px; }")
                           .arg(css(AppColors::dropdownBackground()), css(AppColors::primaryText()),
                                css(AppColors::cardBorder()), css(hover)));
}

void showEntryError(const QString &message)
{
    MessageBar bar;
    bar.style = MessageBar::Style::Error;
    bar.title = QStringLiteral("Error");
    bar.message = message;
    bar.duration = kEntryErrorDuration;
    AppSnackbar::present(bar);
}

bool confirmRemoval(QWidget *parent, const QString &title, const QString &name)
{
    QMessageBox box(QMessageBox::Question, title, QStringLiteral("Are you sure you want to remove \"%1\"?").arg(name),
                    QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("confirmRemoval"));
    box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    QPushButton *remove = box.addButton(QStringLiteral("Remove"), QMessageBox::DestructiveRole);
    // exec blocks until the box closes; closing it any way other than Remove, including Cancel or
    // Escape, returns false.
    box.exec();
    return box.clickedButton() == remove;
}

AttachDialog::AttachDialog(const ArmyList &list, const SelectionList &candidates,
                           QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("attachDialog"));
    setWindowTitle(QStringLiteral("Attach to Unit"));
    styleEditorDialog(*this);
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(QStringLiteral("Attach to Unit"), this);
    heading->setStyleSheet(QStringLiteral("color: %1; font-size: 18px; font-weight: bold;").arg(css(AppColors::primaryText())));
    layout->addWidget(heading);
    _list = new QListWidget(this);
    _list->setFrameShape(QFrame::NoFrame);
    _list->setSpacing(3);
    _list->setSelectionMode(QAbstractItemView::NoSelection);
    _list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    _list->setStyleSheet(QStringLiteral("QListWidget { background: transparent; }"));
    // Each row's position in _list matches its index in _ids, and the click handler relies on
    // that.
    for (const auto &candidate : candidates) {
        const QStringList lines = attachedLines(list, candidate->id);
        auto *item = new QListWidgetItem(_list);
        // The item's own text is painted transparent, so only the card widget placed over the row
        // shows.
        item->setText(lines.isEmpty() ? candidate->name : candidate->name + u'\n' + lines.join(u'\n'));
        item->setForeground(Qt::transparent);
        QWidget *card = attachCard(candidate->name, lines, _list);
        card->setCursor(Qt::PointingHandCursor);
        // The item takes the card's size hint, so the row is tall enough for the name and every
        // attached line.
        item->setSizeHint(card->sizeHint());
        _list->setItemWidget(item, card);
        _ids << candidate->id;
    }
    if (candidates.empty()) {
        auto *none = new QLabel(QStringLiteral("No units to attach to"), this);
        none->setStyleSheet(QStringLiteral("color: %1;").arg(css(AppColors::secondaryText())));
        layout->addWidget(none);
    }
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // value() gives an empty string for an out-of-range row, and showAttachDialog ignores an
        // empty chosen id.
        _chosen = _ids.value(_list->row(item));
        accept();
    });
    layout->addWidget(_list, 1);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(400, 480);
}

QStringList AttachDialog::attachedLines(const ArmyList &list, const QString &id)
{
    RulesHost &host = rulesHost();
    QStringList lines;
    for (const auto &force : list.forces()) {
        for (const auto &other : force->selections) {
            // Every selection in every force is scanned, and one counts when its attached field
            // equals this unit's id.
            if (other->attached != id)
                continue;
            bool support = false;
            Shared<SelectionEntry> entry;
            // A failed lookup leaves entry null, so the profile and keyword test below decides
            // instead.
            try {
                entry = host.getSharedEntryForSelection(*other);
            } catch (const std::exception &) {
            }
            const Shared<Association> group = entry ? LeaderAssociationService::groupAssociationOf(*entry) : nullptr;
            // A group association decides by name alone: "Supporting" means support, and any other
            // name means leader.
            if (group) {
                support = group->name == u"Supporting";
            } else {
                const bool leaderProfile = other->profiles
                    && std::any_of(other->profiles->begin(), other->profiles->end(),
                                   [](const auto &profile) { return profile->name == u"Leader"; });
                // Without a group association, a selection is support when it has no "Leader"
                // profile but has a support profile, category or rule link. One with both a
                // "Leader" profile and a "Support" rule is listed as a leader.
                support = !leaderProfile && hasSupportAbilityOrKeyword(*other);
            }
            lines << (support ? QStringLiteral("Support: ") : QStringLiteral("Leader: ")) + other->name;
        }
    }
    return lines;
}

NoteDialog::NoteDialog(const QString &title, const QString &text, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("noteDialog"));
    setWindowTitle(title);
    styleEditorDialog(*this);
    auto *layout = new QVBoxLayout(this);
    auto *heading = new QLabel(title, this);
    heading->setStyleSheet(QStringLiteral("color: %1; font-size: 16px; font-weight: bold;").arg(css(AppColors::primaryText())));
    layout->addWidget(heading);
    // The notes are capped at 1000 characters, with 10 lines visible.
    _field = new CountedTextEdit(text, 1000, 10, this);
    _field->editor()->setPlaceholderText(QStringLiteral("Enter notes"));
    layout->addWidget(_field, 1);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    buttons->addButton(QStringLiteral("Save"), QDialogButtonBox::AcceptRole);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    _field->editor()->setFocus();
    resize(440, sizeHint().height());
}

QString NoteDialog::text() const
{
    return _field->text();
}

QPlainTextEdit *NoteDialog::editor() const
{
    return _field->editor();
}

bool hasSupportAbilityOrKeyword(const Selection &unit)
{
    // Names are compared lower-cased, so "Support" and "SUPPORT" both match, but "Support Unit"
    // does not.
    const auto isSupport = [](const QString &name) { return name.toLower() == u"support"; };
    if (unit.profiles && std::any_of(unit.profiles->begin(), unit.profiles->end(), [&](const auto &p) { return isSupport(p->name); }))
        return true;
    // Absent profile, category or info-link lists are skipped rather than read.
    if (unit.categories && std::any_of(unit.categories->begin(), unit.categories->end(), [&](const Category &c) { return isSupport(c.name); }))
        return true;
    return unit.infoLinks && std::any_of(unit.infoLinks->begin(), unit.infoLinks->end(), [&](const auto &link) {
               // Only info links of type "rule" count, so a link named "Support" of another type
               // does not.
               return link->type == u"rule" && isSupport(link->name);
           });
}

SelectionList attachCandidates(const ArmyList &list, const Selection &unit, const QStringList &categoryOrder)
{
    RulesHost &host = rulesHost();
    const auto entryOf = [&host](const Selection &selection) { return sharedEntryOf(host, selection); };
    const Shared<SelectionEntry> unitEntry = entryOf(unit);
    const SharedList<Association> associations =
        LeaderAssociationService::attachAssociations(unit, unitEntry.get(), entryOf);
    SelectionList all;
    for (const auto &force : list.forces())
        all.insert(all.end(), force->selections.begin(), force->selections.end());
    SelectionList result;
    // With leader associations, eligibility is left to LeaderAssociationService. Otherwise any
    // other unit that is not a Character or an Epic Hero qualifies.
    if (!associations.empty()) {
        result = LeaderAssociationService::eligibleUnitsAny(associations, all, unit);
    } else {
        for (const auto &candidate : all) {
            // The unit itself is skipped by address, and any selection whose type is not "unit" is
            // skipped too.
            if (candidate.get() == &unit || candidate->type != u"unit")
                continue;
            const bool character = candidate->categories
                && std::any_of(candidate->categories->begin(), candidate->categories->end(), [](const Category &c) {
                       return c.name == u"Character" || c.name == u"Epic Hero";
                   });
            if (!character)
                result.push_back(candidate);
        }
    }
    // In a Crusade force, only candidates with the same deployed state as the unit are kept.
    if (CostService::instance().isCrusadeForce(list)) {
        // An unset flag matches only an unset flag.
        std::erase_if(result, [&unit](const SelectionPtr &candidate) { return candidate->deployed != unit.deployed; });
    }
    // A selection's sort key is the index in categoryOrder of its first primary category, or of
    // "Uncategorized" when it has none. A name missing from the order gives -1 and sorts before
    // all listed ones.
    const auto position = [&categoryOrder](const Selection &selection) {
        QString name = QStringLiteral("Uncategorized");
        if (selection.categories) {
            for (const Category &category : *selection.categories) {
                if (category.primary) {
                    name = category.name;
                    break;
                }
            }
        }
        return categoryOrder.indexOf(name);
    };
    // Ties in category position are broken by name. With order [HQ, Troops], HQ units "Beta" and
    // "Alpha" come first as Alpha, Beta, followed by the Troops units.
    std::stable_sort(result.begin(), result.end(), [&](const SelectionPtr &a, const SelectionPtr &b) {
        const qsizetype pa = position(*a), pb = position(*b);
        if (pa != pb)
            return pa < pb;
        return a->name < b->name;
    });
    return result;
}

void showAttachDialog(EditRosterScreen &screen, const SelectionPtr &unit)
{
    const ArmyListPtr list = screen.controller().armyList().value();
    // With no roster loaded, no dialog opens.
    if (!list)
        return;
    auto *dialog = new AttachDialog(*list, attachCandidates(*list, *unit, screen.categoryOrder()), &screen);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    // The accepted handler checks that the screen still exists and that a unit was chosen, then
    // sets attached and reports the edit through row_edits::unitEdited.
    QPointer<EditRosterScreen> guard(&screen);
    QObject::connect(dialog, &QDialog::accepted, &screen, [guard, dialog, unit] {
        if (!guard || dialog->chosenId().isEmpty())
            return;
        unit->attached = dialog->chosenId();
        row_edits::unitEdited(*guard);
    });
    dialog->open();
}

} // namespace kestrine
