#pragma once

#include <QWidget>

namespace kestrine {

// The "Controls" help: the keyboard, side-panel and mouse hints, built anew on each display.
class ControlsHelp final : public QWidget
{
public:
    explicit ControlsHelp(QWidget *parent = nullptr);

    // Narrower panels put each action below its keys.
    static constexpr int kSideBySideMinWidth = 520;

protected:
    void showEvent(QShowEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuild();

    bool _sideBySide = false;
    bool _wide = false;
    bool _built = false;
};

} // namespace kestrine
