#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kestrine"));
    QApplication::setApplicationVersion(QStringLiteral(KESTRINE_VERSION));

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Kestrine"));
    window.resize(1200, 800);
    window.show();
    return QApplication::exec();
}
