#pragma once

#include <QApplication>

namespace kestrine::bench {

// The widget application of the screen benchmarks, on the offscreen platform.
inline QApplication &offscreenApplication()
{
    static int argc = 1;
    static char name[] = "kestrine_screen_bench";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication app(argc, argv);
    return app;
}

} // namespace kestrine::bench
