#include "editor/ui/add_unit_sheet.h"

#include "uikit/app_colors.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kestrine {

namespace {

bool nameLess(const AddUnitCandidate &a, const AddUnitCandidate &b)
{
    return QString::compare(a.entry->name.toLower(), b.entry->name.toLower(), Qt::CaseSensitive) < 0;
}

// A row that reports a click anywhere on it.
class CandidateRow final : public QFrame
{
public:
    std::function<void()> onTap;

protected:
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (event->button() == Qt::LeftButton && onTap && isEnabled())
            onTap();
        QFrame::mouseReleaseEvent(event);
    }
};

} // namespace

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
    auto *layout = new QVBoxLayout(this);
    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(titleText, this);
    title->setStyleSheet(QStringLiteral("font-size: 18px; font-weight: bold; color: %1;").arg(AppColors::primaryText().name()));
    _count = new QLabel(this);
    _count->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(AppColors::secondaryText().name()));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    titleRow->addWidget(_count);
    layout->addLayout(titleRow);

    _search = new QLineEdit(this);
    _search->setPlaceholderText(QStringLiteral("Search units..."));
    _search->setClearButtonEnabled(true);
    connect(_search, &QLineEdit::textChanged, this, &AddUnitSheet::rebuild);
    layout->addWidget(_search);

    auto *sortRow = new QHBoxLayout;
    auto *sortLabel = new QLabel(QStringLiteral("Sort"), this);
    sortLabel->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::secondaryText().name()));
    sortRow->addWidget(sortLabel);
    _sort = new QComboBox(this);
    _sort->addItem(QStringLiteral("Name"), QStringLiteral("name"));
    _sort->addItem(QStringLiteral("Category"), QStringLiteral("category"));
    _sort->addItem(QStringLiteral("Points ↑"), QStringLiteral("pointsAsc"));
    _sort->addItem(QStringLiteral("Points ↓"), QStringLiteral("pointsDesc"));
    connect(_sort, &QComboBox::currentIndexChanged, this, &AddUnitSheet::rebuild);
    sortRow->addWidget(_sort);
    sortRow->addStretch(1);
    layout->addLayout(sortRow);

    auto *scroll = new QScrollArea(this);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->viewport()->setAutoFillBackground(false);
    auto *content = new QWidget;
    content->setAutoFillBackground(false);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    _rows = new QVBoxLayout;
    _rows->setSpacing(2);
    _extras = new QVBoxLayout;
    contentLayout->addLayout(_rows);
    contentLayout->addLayout(_extras);
    contentLayout->addStretch(1);
    scroll->setWidget(content);
    layout->addWidget(scroll, 1);
    resize(460, 640);
    rebuild();
}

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

void AddUnitSheet::rebuild()
{
    const QString search = _search->text().trimmed().toLower();
    _listed.clear();
    for (const auto &candidate : _candidates) {
        if (search.isEmpty() || candidate.entry->name.toLower().contains(search))
            _listed.push_back(candidate);
    }
    const QString key = _sort->currentData().toString();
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

    while (QLayoutItem *item = _rows->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    if (_listed.empty()) {
        auto *none = new QLabel(QStringLiteral("No units match"));
        none->setAlignment(Qt::AlignCenter);
        none->setStyleSheet(QStringLiteral("color: %1;").arg(AppColors::secondaryText().name()));
        _rows->addWidget(none);
    }
    for (const auto &candidate : _listed) {
        const std::optional<QString> blocked = _blockedReason(candidate);
        auto *row = new CandidateRow;
        auto *rowLayout = new QHBoxLayout(row);
        rowLayout->setContentsMargins(6, 4, 2, 4);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *name = new QLabel(candidate.entry->name, row);
        name->setStyleSheet(QStringLiteral("font-size: 16px; color: %1;")
                                .arg((blocked ? AppColors::secondaryText() : AppColors::primaryText()).name()));
        QString subtitleText;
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
        subtitle->setVisible(!subtitleText.isEmpty());
        subtitle->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(AppColors::secondaryText().name()));
        texts->addWidget(name);
        texts->addWidget(subtitle);
        rowLayout->addLayout(texts, 1);
        auto *add = new QToolButton(row);
        const QString id = candidate.entry->id;
        add->setText(_justAdded.contains(id) ? QStringLiteral("✓") : QStringLiteral("+"));
        add->setAutoRaise(true);
        add->setStyleSheet(QStringLiteral("QToolButton { color: %1; font-size: 20px; }")
                               .arg((blocked ? AppColors::secondaryText() : AppColors::primaryText()).name()));
        add->setEnabled(!blocked);
        add->setToolTip(QStringLiteral("Add ") + candidate.entry->name);
        rowLayout->addWidget(add);
        row->setEnabled(!blocked);
        const AddUnitCandidate chosen = candidate;
        connect(add, &QToolButton::clicked, this, [this, chosen, id] {
            _justAdded.insert(id);
            _onAdd(chosen);
            rebuild();
            QPointer<AddUnitSheet> self(this);
            QTimer::singleShot(1000, this, [self, id] {
                if (self) {
                    self->_justAdded.remove(id);
                    self->rebuild();
                }
            });
        });
        row->onTap = [this, chosen, id] {
            if (_docked)
                _justAdded.insert(id);
            _onAdd(chosen);
            if (!_docked) {
                accept();
                return;
            }
            rebuild();
            QPointer<AddUnitSheet> self(this);
            QTimer::singleShot(1000, this, [self, id] {
                if (self) {
                    self->_justAdded.remove(id);
                    self->rebuild();
                }
            });
        };
        _rows->addWidget(row);
    }
}

void AddUnitSheet::setCategorySheet(bool categorySheet)
{
    _categorySheet = categorySheet;
    rebuild();
}

void AddUnitSheet::addExtraTile(const QString &title, const QString &subtitle, std::function<void()> action)
{
    auto *row = new CandidateRow;
    auto *texts = new QVBoxLayout(row);
    texts->setContentsMargins(6, 4, 2, 4);
    auto *name = new QLabel(title, row);
    name->setStyleSheet(QStringLiteral("font-size: 16px; color: %1;").arg(AppColors::primaryText().name()));
    auto *detail = new QLabel(subtitle, row);
    detail->setStyleSheet(QStringLiteral("font-size: 13px; color: %1;").arg(AppColors::secondaryText().name()));
    texts->addWidget(name);
    texts->addWidget(detail);
    row->onTap = [this, action = std::move(action)] {
        accept();
        action();
    };
    _extras->addWidget(row);
}

} // namespace kestrine
