#include "ui_kit/window_chrome.h"

#include "ui_kit/theme.h"

#include <QPalette>
#include <QTimer>

#include <utility>

namespace vesk {

namespace {
WindowChrome::CloseGuardInstaller& installer()
{
    static WindowChrome::CloseGuardInstaller hook;
    return hook;
}
} // namespace

void WindowChrome::setCloseGuardInstaller(CloseGuardInstaller hook) { installer() = std::move(hook); }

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
    setUp(top);
}

void WindowChrome::setUp(QWidget* window)
{
    if (!window)
        return;
    // The canvas colour shows wherever no content draws, also while the window is resized.
    QPalette p = window->palette();
    p.setColor(QPalette::Window, Theme::canvas());
    window->setPalette(p);
    window->setAutoFillBackground(true);
    if (installer())
        installer()(window);
}

} // namespace vesk
