#pragma once

#include <QWidget>

namespace kestrine {

class NavigatorView;

// The window's content: the root navigator, whose first page "/" is the tab shell, and the
// window's message bar. Alt+Left and Escape pop a page pushed over the shell.
class RootView final : public QWidget
{
    Q_OBJECT
public:
    explicit RootView(QWidget *parent = nullptr);

    [[nodiscard]] NavigatorView *rootNavigator() const { return _navigator; }

private:
    NavigatorView *_navigator;
};

// Provides the shell's own pages: "/" (the tab shell) and "/build-root" (the home screen wrapper).
void installShellPages();

} // namespace kestrine
