#pragma once

#include <QPushButton>
#include <QString>

#include <functional>

namespace kestrine {

// One keyword as a chip. A tap runs onTap when given; otherwise it searches the keyword in the
// nearest reference page, or opens the reference tab's search.
class KeywordChip final : public QPushButton
{
    Q_OBJECT

public:
    KeywordChip(QString keyword, QString priorityFaction = {}, std::function<void()> onTap = {},
                QWidget *parent = nullptr);

    [[nodiscard]] const QString &keyword() const { return _keyword; }

private:
    void onClicked();

    QString _keyword;
    QString _priorityFaction;
    std::function<void()> _onTap;
};

} // namespace kestrine
