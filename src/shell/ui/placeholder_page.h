#pragma once

#include <QWidget>

class QLabel;

namespace kestrine {

// The page of a route whose screen is not built yet: a bar with a back button and the route's
// name, what the route was asked to show (when it names something), and a line saying so.
class PlaceholderPage final : public QWidget
{
    Q_OBJECT
public:
    explicit PlaceholderPage(const QString &routeName, QWidget *parent = nullptr, const QString &subject = {});

    [[nodiscard]] QString routeName() const { return _routeName; }
    [[nodiscard]] QString subject() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void restyle();

    QString _routeName;
    QWidget *_bar;
    QWidget *_back;
    QLabel *_title;
    QLabel *_subject;
    QLabel *_note;
};

} // namespace kestrine
