#include "export/ui/deep_link_channel.h"
#include "startup/ui/application_start.h"

#include <QApplication>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    // A link given to a second Kestrine goes to the running one.
    if (kestrine::DeepLinkChannel::forwardToRunningInstance(
            kestrine::DeepLinkChannel::linksIn(QApplication::arguments().mid(1))))
        return 0;
    const std::unique_ptr<QMainWindow> window = kestrine::createMainWindow();
    kestrine::startApplication(*window);
    const int status = QApplication::exec();
    kestrine::finishApplication();
    return status;
}
