#include "editor/ui/edit_roster_dialogs.h"

#include "rules/leader_association_service.h"
#include "rules/rules_host.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

QDialogButtonBox *okCancel(QDialog *dialog)
{
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    return buttons;
}

} // namespace

AttachDialog::AttachDialog(const ArmyList &list, const SelectionList &candidates,
                           QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Attach to Unit"));
    auto *layout = new QVBoxLayout(this);
    _list = new QListWidget(this);
    for (const auto &candidate : candidates) {
        QString text = candidate->name;
        const QStringList lines = attachedLines(list, candidate->id);
        if (!lines.isEmpty())
            text += u'\n' + lines.join(u'\n');
        _list->addItem(text);
        _ids << candidate->id;
    }
    connect(_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        _chosen = _ids.value(_list->row(item));
        accept();
    });
    layout->addWidget(_list);
    auto *buttons = new QDialogButtonBox(this);
    buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(380, 480);
}

QStringList AttachDialog::attachedLines(const ArmyList &list, const QString &id)
{
    RulesHost &host = rulesHost();
    QStringList lines;
    for (const auto &force : list.forces()) {
        for (const auto &other : force->selections) {
            if (other->attached != id)
                continue;
            bool support = false;
            Shared<SelectionEntry> entry;
            try {
                entry = host.getSharedEntryForSelection(*other);
            } catch (const std::exception &) {
            }
            const Shared<Association> group = entry ? LeaderAssociationService::groupAssociationOf(*entry) : nullptr;
            if (group) {
                support = group->name == u"Supporting";
            } else {
                const bool leaderProfile = other->profiles
                    && std::any_of(other->profiles->begin(), other->profiles->end(),
                                   [](const auto &profile) { return profile->name == u"Leader"; });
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
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    _editor = new QPlainTextEdit(text, this);
    _editor->setPlaceholderText(QStringLiteral("Add a note..."));
    layout->addWidget(_editor);
    layout->addWidget(okCancel(this));
    resize(420, 260);
}

QString NoteDialog::text() const
{
    return _editor->toPlainText().left(1000);
}

bool hasSupportAbilityOrKeyword(const Selection &unit)
{
    const auto isSupport = [](const QString &name) { return name.toLower() == u"support"; };
    if (unit.profiles && std::any_of(unit.profiles->begin(), unit.profiles->end(), [&](const auto &p) { return isSupport(p->name); }))
        return true;
    if (unit.categories && std::any_of(unit.categories->begin(), unit.categories->end(), [&](const Category &c) { return isSupport(c.name); }))
        return true;
    return unit.infoLinks && std::any_of(unit.infoLinks->begin(), unit.infoLinks->end(), [&](const auto &link) {
               return link->type == u"rule" && isSupport(link->name);
           });
}

SelectionList attachCandidates(const ArmyList &list, const Selection &unit, const QStringList &categoryOrder)
{
    RulesHost &host = rulesHost();
    const auto entryOf = [&host](const Selection &selection) -> Shared<SelectionEntry> {
        try {
            const auto entry = host.getSharedEntryForSelection(selection);
            return entry && !entry->id.isEmpty() ? entry : nullptr;
        } catch (const std::exception &) {
            return nullptr;
        }
    };
    const Shared<SelectionEntry> unitEntry = entryOf(unit);
    const SharedList<Association> associations =
        LeaderAssociationService::attachAssociations(unit, unitEntry.get(), entryOf);
    SelectionList all;
    for (const auto &force : list.forces())
        all.insert(all.end(), force->selections.begin(), force->selections.end());
    SelectionList result;
    if (!associations.empty()) {
        result = LeaderAssociationService::eligibleUnitsAny(associations, all, unit);
    } else {
        for (const auto &candidate : all) {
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
    std::stable_sort(result.begin(), result.end(), [&](const SelectionPtr &a, const SelectionPtr &b) {
        const qsizetype pa = position(*a), pb = position(*b);
        if (pa != pb)
            return pa < pb;
        return a->name < b->name;
    });
    return result;
}

} // namespace kestrine
