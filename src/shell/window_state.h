#pragma once
// The window's own UI state that views touch: the studios' open flags, the armed tile, the
// drawing tool and the undo history. The composition root builds one per window and hands it
// to the window, its layers and rails, the installers and the cards. Main thread only.
#include "shell/drawing_tool.h"
#include "shell/overlays.h"
#include "shell/spawner.h"
#include "shell/window_undo.h"

namespace vesk {

struct WindowState {
    Overlays overlays;
    Spawner spawner;
    Chrome::DrawingTool drawingTool;
    WindowUndo undo;
};

} // namespace vesk
