#pragma once

#include "reference/reference_search_result.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

#include <qcoro/qcorotask.h>

class QLineEdit;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kestrine {

class ClockTimerHandle;
class ReferenceSearchLink;
class ReferenceSearchScope;

// The reference search above a page's content: with the field focused and empty the recent
// results of the shown game, with two or more characters the hits in sections by kind, else the
// page's own content. Inside a side pane's host scope it shows only the content and runs every
// search in the host's bar.
class ReferenceSearchableBody final : public QWidget
{
    Q_OBJECT

public:
    static constexpr int kDebounceMs = 400;

    enum class Shown { content, recents, results };

    ReferenceSearchableBody(QWidget *child, QString initialQuery = {}, QString priorityFaction = {},
                            std::shared_ptr<ReferenceSearchLink> link = nullptr, int maxWidth = 760,
                            QWidget *parent = nullptr);
    ~ReferenceSearchableBody() override;

    // Puts the text into the field and searches it at once, with the faction ranked first.
    void setSearch(const QString &text, const QString &priorityFaction = {});
    // The faction ranked first in searches typed into the bar.
    void setPriorityFaction(const QString &faction) { _priorityFaction = faction; }

    [[nodiscard]] QLineEdit *field() const { return _field; }
    [[nodiscard]] Shown shown() const;
    [[nodiscard]] bool isSearching() const { return _searching; }
    [[nodiscard]] bool isHosted() const { return _hosted; }
    [[nodiscard]] const QList<ReferenceSearchResult> &results() const { return _results; }
    [[nodiscard]] QWidget *resultsView() const;
    [[nodiscard]] QWidget *recentsView() const;

    // Records the result among the recents and opens its page (or its dialog).
    static void openResult(QWidget *context, const ReferenceSearchResult &result);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onTextChanged();
    void startSearch(const QString &query);
    QCoro::Task<> runSearch(QString query, int generation);
    QCoro::Task<> openRecent(ReferenceItemType type, QString name, std::optional<QString> faction);
    void refresh();
    void showResults();
    void showRecents();
    void cancelTimer();

    QWidget *_child;
    QString _initialQuery;
    QString _priorityFaction;
    std::shared_ptr<ReferenceSearchLink> _link;
    int _maxWidth;
    QWidget *_bar;
    QLineEdit *_field;
    QToolButton *_clear;
    QStackedWidget *_stack;
    QWidget *_resultsPage;
    QVBoxLayout *_resultsLayout;
    QWidget *_recentsPage;
    QVBoxLayout *_recentsLayout;
    QList<ReferenceSearchResult> _results;
    std::shared_ptr<ClockTimerHandle> _timer;
    int _generation = 0;
    bool _searching = false;
    bool _started = false;
    bool _hosted = false;
    QPointer<ReferenceSearchScope> _host;
};

// The section title of a kind, in the reference tab's terms.
[[nodiscard]] QString referenceSectionTitle(ReferenceItemType type);

} // namespace kestrine
