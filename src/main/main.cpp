#include "startup/ui/application_start.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const std::unique_ptr<QMainWindow> window = kestrine::createMainWindow();
    kestrine::startApplication(*window);
    const int status = QApplication::exec();
    kestrine::finishApplication();
    return status;
}
