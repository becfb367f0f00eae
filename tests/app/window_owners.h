#pragma once
// The window's own state for one window test, built as the composition root builds it and handed
// to the window: no studio open, nothing armed to spawn, and no first-run card covering the
// window.
#include "app/feedback.h"
#include "app/welcome.h"
#include "shell/window_state.h"

namespace vesk::test {

struct WindowOwners {
    WindowState state;
    Welcome welcome;
    Feedback feedback;

    WindowOwners()
    {
        if (welcome.isOpen())
            welcome.close();
    }
};

} // namespace vesk::test
