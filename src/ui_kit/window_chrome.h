#pragma once
// An invisible anchor placed in the main window's content. Once it sits in its window it gives
// that window the application's chrome: the canvas colour behind everything, no moving by the
// background, and the close guard that makes closing the window quit the application.
#include <QWidget>

#include <functional>

namespace vesk {

class WindowChrome : public QWidget {
    Q_OBJECT
public:
    // Installs the close guard on the window (set by the window's owner before the set-up);
    // unset, the window closes the ordinary way.
    using CloseGuardInstaller = std::function<void(QWidget* window)>;
    void setCloseGuardInstaller(CloseGuardInstaller installer) { m_installer = std::move(installer); }

    // Schedules the set-up on the event loop, after the anchor has been placed in its window.
    explicit WindowChrome(QWidget* parent = nullptr);

    // Applies the chrome to `window` now, with the close guard `installer` installs (if any).
    static void setUp(QWidget* window, const CloseGuardInstaller& installer = {});

private:
    void setUpOwnWindow();

    CloseGuardInstaller m_installer;
};

} // namespace vesk
