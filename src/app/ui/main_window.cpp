#include "app/ui/main_window.h"

#include "app/ui/theme.h"
#include "app/ui/window_chrome.h"

#include <QPalette>

namespace vesk {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Vesk"));
    setMinimumSize(minimumWidth, minimumHeight);
    resize(defaultWidth, defaultHeight);
    // Set at once so the first frame is already the canvas colour; the chrome applies the rest.
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::canvas());
    setPalette(p);
    setAutoFillBackground(true);
    new WindowChrome(this);
}

} // namespace vesk
