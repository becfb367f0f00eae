#include "ui_kit/window_chrome.h"

#include "ui_kit/theme.h"

#include <QPalette>
#include <QTimer>

#include <utility>

namespace vesk {

WindowChrome::WindowChrome(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(0, 0);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    QTimer::singleShot(0, this, &WindowChrome::setUpOwnWindow);
}

void WindowChrome::setUpOwnWindow()
{
    // An anchor that was never placed in a window has nothing to set up, and it does not retry.
    QWidget* top = window();
    if (top == this)
        return;
    setUp(top, m_installer);
}

void WindowChrome::setUp(QWidget* window, const CloseGuardInstaller& installer)
{
    if (!window)
        return;
    // The canvas colour shows wherever no content draws, also while the window is resized.
    QPalette p = window->palette();
    p.setColor(QPalette::Window, Theme::canvas());
    window->setPalette(p);
    window->setAutoFillBackground(true);
    if (installer)
        installer(window);
}

} // namespace vesk

#include "moc_window_chrome.cpp"
