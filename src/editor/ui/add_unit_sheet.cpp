/*
 * Builds the add-unit dialog and keeps its rows in step with search, sort, points and spare-model
 * filters. Every input change calls rebuild, which filters _candidates into _listed, sorts them,
 * and replaces each row widget with a tile from buildTile. Adding always goes through the caller's
 * onAdd; the sheet only records which ids were just added, to show a check mark for a second. The
 * optional parts are points left, reference buttons, hobby totals, a header and extra tiles. They
 * are attached after construction, and each setter except setHeader and addExtraTile rebuilds.
 */
#include "editor/ui/add_unit_sheet.h"

#include "foundation/clock.h"
#include "uikit/app_colors.h"
#include "uikit/search_shortcut_target.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

// Upper bound of both the maximum-points field's validator and the value taken from points left;
// four digits, matching the field's length limit.
constexpr qint64 kMaxPoints = 9999;

// Compares the lowered names, so case is ignored: "apple" sorts before "Banana".
bool nameLess(const AddUnitCandidate &a, const AddUnitCandidate &b)
{
    return QString::compare(a.entry->name.toLower(), b.entry->name.toLower(), Qt::CaseSensitive) < 0;
}

// Gives the #AARRGGBB form, keeping the alpha channel in stylesheets.
QString colorCss(const QColor &color)
{
    return color.name(QColor::HexArgb);
}

QLabel *secondaryLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(AppColors::secondaryText())));
    return label;
}

// A row that reports a click anywhere on it.
class CandidateRow final : public QFrame
{
public:
    std::function<void()> onTap;

protected:
    // Only a left-button release on an enabled row with a handler runs onTap; the event is always
    // passed on to QFrame.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && onTap && isEnabled())
            onTap();
        QFrame::mouseReleaseEvent(event);
    }
};

} // namespace

// Example: 600 wide gives 600 - 32 = 568, capped to 500; 380 wide gives 380 - 16 = 364 with no
// cap.
int categorySheetWidth(int windowWidth)
{
    const bool roomy = windowWidth >= 400;
    const int width = windowWidth - 2 * (roomy ? 16 : 8);
    return roomy ? std::min(width, 500) : width;
}

AddUnitSheet::AddUnitSheet(const QString &titleText, std::vector<AddUnitCandidate> candidates, AddAction onAdd, BlockedReason blockedReason,
                           QWidget *parent)
    : QDialog(parent)
    , _candidates(std::move(candidates))
    , _onAdd(std::move(onAdd))
    , _blockedReason(std::move(blockedReason))
{
    setWindowTitle(titleText);
    setObjectName(QStringLiteral("addUnitSheet"));
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, AppColors::darkBackground());
    setPalette(palette);
    _layout = new QVBoxLayout(this);
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(titleText, this);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: %1;").arg(colorCss(AppColors::primaryText())));
    _count = new QLabel(this);
    _count->setObjectName(QStringLiteral("candidateCount"));
    _count->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(colorCss(AppColors::secondaryText())));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    titleRow->addWidget(_count);
    _layout->addLayout(titleRow);

    _search = new QLineEdit(this);
    _search->setObjectName(QStringLiteral("addUnitSearch"));
    _search->setPlaceholderText(QStringLiteral("Search units..."));
    _search->setClearButtonEnabled(true);
    connect(_search, &QLineEdit::textChanged, this, &AddUnitSheet::rebuild);
    // Attaches a SearchShortcutTarget to the search field.
    new SearchShortcutTarget(_search);
    _layout->addWidget(_search);

    _sortRow = new QWidget(this);
    auto *sortRow = new QHBoxLayout(_sortRow);
    sortRow->setContentsMargins(0, 0, 0, 0);
    sortRow->addWidget(secondaryLabel(QStringLiteral("⇅"), _sortRow));
    _sort = new QComboBox(_sortRow);
    _sort->addItem(QStringLiteral("Name"), QStringLiteral("name"));
    _sort->addItem(QStringLiteral("Category"), QStringLiteral("category"));
    _sort->addItem(QStringLiteral("Points ↑"), QStringLiteral("pointsAsc"));
    _sort->addItem(QStringLiteral("Points ↓"), QStringLiteral("pointsDesc"));
    // Each combo item carries the sort key that rebuild reads from currentData.
    connect(_sort, &QComboBox::currentIndexChanged, this, &AddUnitSheet::rebuild);
    sortRow->addWidget(_sort);
    sortRow->addStretch(1);
    _filterByPoints = new QCheckBox(_sortRow);
    _filterByPoints->setObjectName(QStringLiteral("filterByPoints"));
    _filterByPoints->setToolTip(QStringLiteral("Filter by max points"));
    connect(_filterByPoints, &QCheckBox::toggled, this, &AddUnitSheet::rebuild);
    sortRow->addWidget(_filterByPoints);
    _maxPoints = new QLineEdit(_sortRow);
    _maxPoints->setObjectName(QStringLiteral("maxPoints"));
    _maxPoints->setFixedWidth(60);
    // Four characters hold every value the validator allows, up to 9999.
    _maxPoints->setMaxLength(4);
    _maxPoints->setValidator(new QIntValidator(0, static_cast<int>(kMaxPoints), _maxPoints));
    // textEdited fires only for user input, not for setText, so rebuild's own refills never mark
    // the field as edited.
    connect(_maxPoints, &QLineEdit::textEdited, this, [this] {
        _maxPointsEdited = true;
        rebuild();
    });
    sortRow->addWidget(_maxPoints);
    sortRow->addWidget(secondaryLabel(QStringLiteral("pts"), _sortRow));
    _resetMaxPoints = new QToolButton(_sortRow);
    _resetMaxPoints->setObjectName(QStringLiteral("resetMaxPoints"));
    _resetMaxPoints->setText(QStringLiteral("↺"));
    _resetMaxPoints->setAutoRaise(true);
    _resetMaxPoints->setToolTip(QStringLiteral("Reset to points remaining"));
    _resetMaxPoints->setStyleSheet(QStringLiteral("QToolButton { color: %1; }").arg(colorCss(AppColors::primaryText())));
    // Clearing the flag lets the next rebuild refill the field from points left.
    connect(_resetMaxPoints, &QToolButton::clicked, this, [this] {
        _maxPointsEdited = false;
        rebuild();
    });
    sortRow->addWidget(_resetMaxPoints);
    _layout->addWidget(_sortRow);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setStyleSheet(QStringLiteral("color: %1;").arg(colorCss(AppColors::cardBorder())));
    _layout->addWidget(divider);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    // Candidate rows go in _rows, which rebuild clears; extra tiles go in _extras, which it leaves
    // alone.
    _rows = new QVBoxLayout;
    _rows->setSpacing(2);
    _extras = new QVBoxLayout;
    contentLayout->addLayout(_rows);
    contentLayout->addLayout(_extras);
    contentLayout->addStretch(1);
    scroll->setWidget(content);
    _layout->addWidget(scroll, 1);
    resize(460, 640);
    // Fills the list and count for the initial candidates.
    rebuild();
}

// Looks only at the rows listed now, so hidden candidates cannot be added. The first unblocked
// match wins, and no check mark is shown.
bool AddUnitSheet::addNamed(const QString &name)
{
    for (const auto &candidate : _listed) {
        if (candidate.entry->name == name && !_blockedReason(candidate)) {
            _onAdd(candidate);
            return true;
        }
    }
    return false;
}

void AddUnitSheet::setPointsLeft(PointsLeft pointsLeft)
{
    _pointsLeft = std::move(pointsLeft);
    rebuild();
}

void AddUnitSheet::setReferenceAction(ReferenceAction action)
{
    _onOpenReference = std::move(action);
    rebuild();
}

// Index 1 is the slot right after the title row, ahead of the search field.
void AddUnitSheet::setHeader(QWidget *header)
{
    header->setParent(this);
    _layout->insertWidget(1, header);
}

void AddUnitSheet::setCandidates(std::vector<AddUnitCandidate> candidates)
{
    _candidates = std::move(candidates);
    rebuild();
}

// A second call deletes the earlier spare-models row and builds a new one. An empty stage list
// falls back to the built-in stages.
void AddUnitSheet::setHobbyTotals(HobbyTotals totals, QList<HobbyStage> stages)
{
    _hobbyTotals = std::move(totals);
    _stages = stages.isEmpty() ? builtInHobbyStages() : std::move(stages);
    delete _hobbyRow;
    _hobbyRow = new QWidget(this);
    auto *row = new QHBoxLayout(_hobbyRow);
    row->setContentsMargins(0, 0, 0, 0);
    _spareOnly = new QCheckBox(_hobbyRow);
    _spareOnly->setObjectName(QStringLiteral("spareOnly"));
    _spareOnly->setToolTip(QStringLiteral("Only show units you still own a spare of at this hobby stage or better"));
    connect(_spareOnly, &QCheckBox::toggled, this, &AddUnitSheet::rebuild);
    row->addWidget(_spareOnly);
    row->addWidget(secondaryLabel(QStringLiteral("✎"), _hobbyRow));
    row->addWidget(secondaryLabel(QStringLiteral("Spare models"), _hobbyRow));
    _spareStage = new QComboBox(_hobbyRow);
    _spareStage->setObjectName(QStringLiteral("spareStage"));
    for (const HobbyStage &stage : std::as_const(_stages))
        _spareStage->addItem(stage.label, stage.id);
    // Choosing a stage while the filter is off checks the box, whose toggled signal then rebuilds;
    // this avoids rebuilding twice.
    connect(_spareStage, &QComboBox::activated, this, [this] {
        if (_spareOnly->isChecked())
            rebuild();
        else
            _spareOnly->setChecked(true);
    });
    row->addWidget(_spareStage);
    row->addWidget(secondaryLabel(QStringLiteral("+"), _hobbyRow));
    row->addStretch(1);
    // Placed directly under the sort and points row.
    _layout->insertWidget(_layout->indexOf(_sortRow) + 1, _hobbyRow);
    rebuild();
}

// None when no callback is set or it reports none; otherwise clamped, for example -50 gives 0 and
// 12000 gives 9999.
std::optional<qint64> AddUnitSheet::dynamicMaxPoints() const
{
    const std::optional<qint64> left = _pointsLeft ? _pointsLeft() : std::nullopt;
    if (!left)
        return std::nullopt;
    return std::clamp<qint64>(*left, 0, kMaxPoints);
}

// Looks the totals up by entry id and falls back to the entry name. A spare needs at least one
// model at or beyond the chosen stage.
bool AddUnitSheet::hasSpare(const HobbyUnitTotals &totals, const AddUnitCandidate &candidate, const QString &stage) const
{
    auto found = totals.constFind(candidate.entry->id);
    if (found == totals.constEnd())
        found = totals.constFind(candidate.entry->name);
    return found != totals.constEnd() && hobbyAtOrBeyondTotal(_stages, *found, stage) >= 1;
}

void AddUnitSheet::rebuild()
{
    const QString search = _search->text().trimmed().toLower();
    const std::optional<qint64> dynamic = dynamicMaxPoints();
    // While the user has not typed there, the field follows points left; the comparison skips
    // redundant setText calls.
    if (!_maxPointsEdited && dynamic && _maxPoints->text() != QString::number(*dynamic))
        _maxPoints->setText(QString::number(*dynamic));
    // The reset button appears only when the user's value overrides an available points-left
    // value.
    _resetMaxPoints->setVisible(_maxPointsEdited && dynamic.has_value());
    bool numeric = false;
    // Empty or non-numeric text leaves no maximum, so a checked points filter then lets every
    // candidate through.
    const qint64 typed = _maxPoints->text().trimmed().toLongLong(&numeric);
    const std::optional<qint64> maximum = numeric ? std::optional<qint64>(typed) : std::nullopt;
    std::optional<HobbyUnitTotals> spare;
    QString stage;
    // _spareOnly exists only after setHobbyTotals, and testing _hobbyTotals first keeps a null box
    // from being read.
    if (_hobbyTotals && _spareOnly->isChecked()) {
        spare = _hobbyTotals();
        stage = _spareStage->currentData().toString();
    }
    _listed.clear();
    for (const auto &candidate : _candidates) {
        if (!search.isEmpty() && !candidate.entry->name.toLower().contains(search))
            continue;
        // A unit costing exactly the maximum stays listed.
        if (_filterByPoints->isChecked() && maximum && candidate.points > *maximum)
            continue;
        if (spare && !hasSpare(*spare, candidate, stage))
            continue;
        _listed.push_back(candidate);
    }
    const QString key = _sort->currentData().toString();
    // The chosen key decides first and ties fall back to name; the stable sort keeps candidate
    // order for equal names.
    std::stable_sort(_listed.begin(), _listed.end(), [&key](const AddUnitCandidate &a, const AddUnitCandidate &b) {
        if (key == u"category" && a.categoryIndex != b.categoryIndex)
            return a.categoryIndex < b.categoryIndex;
        if (key == u"pointsAsc" && a.points != b.points)
            return a.points < b.points;
        if (key == u"pointsDesc" && a.points != b.points)
            return a.points > b.points;
        return nameLess(a, b);
    });
    _count->setText(QString::number(_listed.size()));

    // Rows are hidden at once and deleted later, because a rebuild can run from the clicked
    // handler of a button inside one of these rows.
    while (QLayoutItem *item = _rows->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    if (_listed.empty()) {
        auto *none = secondaryLabel(QStringLiteral("No units match"), nullptr);
        none->setAlignment(Qt::AlignCenter);
        _rows->addWidget(none);
    }
    for (const auto &candidate : _listed)
        _rows->addWidget(buildTile(candidate));
}

// The check mark lasts one second per add. The QPointer skips the reset if the sheet is gone by
// then.
void AddUnitSheet::markJustAdded(const QString &id)
{
    _justAdded.insert(id);
    rebuild();
    QPointer<AddUnitSheet> self(this);
    clock().schedule(std::chrono::seconds(1), this, [self, id] {
        if (self) {
            self->_justAdded.remove(id);
            self->rebuild();
        }
    });
}

QWidget *AddUnitSheet::buildTile(const AddUnitCandidate &candidate)
{
    // The blocked reason is asked once per tile and drives the colours, the subtitle, the enabled
    // state and the tap handling.
    const std::optional<QString> blocked = _blockedReason(candidate);
    auto *row = new CandidateRow;
    row->setObjectName(QStringLiteral("candidateRow"));
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(6, 4, 2, 4);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *name = new QLabel(candidate.entry->name, row);
    name->setStyleSheet(QStringLiteral("font-size: 16px; color: %1;")
                            .arg(colorCss(blocked ? AppColors::secondaryText() : AppColors::primaryText())));
    QString subtitleText;
    // A category sheet shows the blocked reason, or else the cost when it is nonzero. Otherwise
    // the subtitle joins the category, positive points and any reason, for example "HQ  ·  120
    // pts".
    if (_categorySheet) {
        if (blocked)
            subtitleText = *blocked;
        else if (candidate.points != 0)
            subtitleText = QStringLiteral("Cost: %1 pts").arg(candidate.points);
    } else {
        QStringList parts{candidate.categoryName};
        if (candidate.points > 0)
            parts << QStringLiteral("%1 pts").arg(candidate.points);
        if (blocked)
            parts << *blocked;
        subtitleText = parts.join(QStringLiteral("  ·  "));
    }
    auto *subtitle = new QLabel(subtitleText, row);
    // An empty subtitle is hidden so the name row does not keep a blank line.
    subtitle->setVisible(!subtitleText.isEmpty());
    subtitle->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(colorCss(AppColors::secondaryText())));
    texts->addWidget(name);
    texts->addWidget(subtitle);
    rowLayout->addLayout(texts, 1);
    if (_onOpenReference) {
        auto *book = new QToolButton(row);
        book->setObjectName(QStringLiteral("referenceButton"));
        book->setText(QStringLiteral("ℹ"));
        book->setAutoRaise(true);
        book->setToolTip(QStringLiteral("Datasheet"));
        book->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 18px; }").arg(colorCss(AppColors::primaryText())));
        // The candidate is copied because rebuild clears _listed, which the reference points into,
        // while the button can still be clicked.
        const AddUnitCandidate chosen = candidate;
        connect(book, &QToolButton::clicked, this, [this, chosen] { _onOpenReference(chosen); });
        rowLayout->addWidget(book);
    }
    auto *add = new QToolButton(row);
    add->setObjectName(QStringLiteral("candidateAdd"));
    const QString id = candidate.entry->id;
    const bool justAdded = _justAdded.contains(id);
    add->setText(justAdded ? QStringLiteral("✓") : QStringLiteral("+"));
    add->setAutoRaise(true);
    add->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 20px; }")
                           .arg(colorCss(blocked && !justAdded ? AppColors::secondaryText() : AppColors::primaryText())));
    add->setEnabled(!blocked);
    add->setToolTip(QStringLiteral("Add ") + candidate.entry->name);
    rowLayout->addWidget(add);
    const AddUnitCandidate chosen = candidate;
    // The plus adds and marks the id, and leaves the sheet open whether docked or not.
    connect(add, &QToolButton::clicked, this, [this, chosen, id] {
        _onAdd(chosen);
        markJustAdded(id);
    });
    // A blocked row ignores taps; its reference button still works.
    if (blocked)
        return row;
    // When undocked, a tap closes the sheet with accept; when docked, it stays open and shows the
    // check mark.
    row->onTap = [this, chosen, id] {
        _onAdd(chosen);
        if (!_docked) {
            accept();
            return;
        }
        markJustAdded(id);
    };
    return row;
}

void AddUnitSheet::setCategorySheet(bool categorySheet)
{
    _categorySheet = categorySheet;
    rebuild();
}

// Extra tiles are not cleared by rebuild. A tap closes the sheet before running the action.
void AddUnitSheet::addExtraTile(const QString &title, const QString &subtitle, std::function<void()> action)
{
    auto *row = new CandidateRow;
    row->setObjectName(QStringLiteral("extraTile"));
    auto *texts = new QVBoxLayout(row);
    texts->setContentsMargins(6, 4, 2, 4);
    auto *name = new QLabel(title, row);
    name->setStyleSheet(QStringLiteral("font-size: 16px; color: %1;").arg(colorCss(AppColors::primaryText())));
    auto *detail = new QLabel(subtitle, row);
    detail->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(colorCss(AppColors::secondaryText())));
    texts->addWidget(name);
    texts->addWidget(detail);
    row->onTap = [this, action = std::move(action)] {
        accept();
        action();
    };
    _extras->addWidget(row);
}

} // namespace kestrine
