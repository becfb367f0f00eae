#include "app/ui/main_window.h"

#include "app/ui/theme.h"

#include <QPalette>

namespace vesk {

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    setWindowTitle(QStringLiteral("Vesk"));
    setMinimumSize(minimumWidth, minimumHeight);
    resize(defaultWidth, defaultHeight);
    QPalette p = palette();
    p.setColor(QPalette::Window, Theme::canvas());
    setPalette(p);
    setAutoFillBackground(true);
}

} // namespace vesk
