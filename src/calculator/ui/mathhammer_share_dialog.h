#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class QFrame;
class QHBoxLayout;
class QLabel;
class QToolButton;
class QVBoxLayout;

namespace kestrine {

// A dialog around one share card of the calculator: the card centred in a scroll, then the icon
// buttons. Only "Close" closes it; a tap beside it or Escape leaves it open.
class MathhammerShareDialog : public QDialog
{
public:
    explicit MathhammerShareDialog(QWidget *context);

    // The captured card and its column.
    [[nodiscard]] QFrame *card() const { return _card; }
    [[nodiscard]] QVBoxLayout *column() const { return _column; }
    QToolButton *addAction(const QString &glyph, const QString &tooltip, std::function<void()> action);
    void addCloseAction();
    // Gives the card the height its content needs at its width; call once the card is filled.
    void fitCard();
    // Captures the card and copies it; "Export Failed" when nothing comes back. The dialog stays open.
    void exportImage();

    // Plain text in a card's palette.
    [[nodiscard]] static QLabel *cardText(const QString &text, int size, bool bold, bool secondary, QWidget *parent);
    // A rounded box of a card: a modifier chip.
    [[nodiscard]] static QLabel *cardChip(const QString &text, QWidget *parent);
    // Sits 4 units from the window's sides and 24 from its top and bottom.
    void placeOver(QWidget *context);

protected:
    void reject() override;

private:
    QFrame *_card;
    QVBoxLayout *_column;
    QHBoxLayout *_actions;
};

} // namespace kestrine
