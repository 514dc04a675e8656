#pragma once

#include <QObject>

namespace kestrine {

// Whether focus is being shown for the keyboard (the last input was a key) or for the pointer.
class FocusHighlight final : public QObject
{
    Q_OBJECT

public:
    enum class Mode { keyboard, pointer };

    static FocusHighlight &instance();
    [[nodiscard]] Mode mode() const { return _mode; }

Q_SIGNALS:
    void modeChanged();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    FocusHighlight();
    void setMode(Mode mode);

    Mode _mode = Mode::pointer;
};

} // namespace kestrine
