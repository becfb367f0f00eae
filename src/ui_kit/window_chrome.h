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
    // The close guard is installed through this hook (set once at start-up); unset, the
    // window closes the ordinary way.
    using CloseGuardInstaller = std::function<void(QWidget* window)>;
    static void setCloseGuardInstaller(CloseGuardInstaller installer);

    // Schedules the set-up on the event loop, after the anchor has been placed in its window.
    explicit WindowChrome(QWidget* parent = nullptr);

    // Applies the chrome to `window` now.
    static void setUp(QWidget* window);

private:
    void setUpOwnWindow();
};

} // namespace vesk
