#include "app/ui/main_window.h"
#include "app/ui/theme.h"
#include "app/ui/vesk_alert.h"

#include <QApplication>

#include <csignal>

int main(int argc, char** argv)
{
    // A peer that goes away mid-write must never end the application.
    std::signal(SIGPIPE, SIG_IGN);

    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Vesk"));
    QApplication::setApplicationName(QStringLiteral("Vesk"));
    vesk::Theme::applyDarkAppearance();
    vesk::installApplicationIcon();

    vesk::MainWindow window;
    window.show();
    return app.exec();
}
