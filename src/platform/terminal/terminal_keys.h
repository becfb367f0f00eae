#pragma once
// What a key press sends to the program: the one mapping from keyboard keys (Qt key codes,
// the text the key produced and the modifiers held) to the model's key and character input.
// Plain values only, so it needs no widgets and can be used without a key event.
#include "platform/terminal/terminal_model.h"

#include <QString>
#include <Qt>

namespace vesk {

// TerminalModifier flags for Qt's keyboard modifiers (Shift, Alt, Control).
int terminalModifiers(Qt::KeyboardModifiers modifiers);

// The terminal key for a Qt key code, or false when the key is not one of them.
bool terminalKeyFor(int qtKey, TerminalKey* out);

// Sends the input for one key press to `model` (through its output() signal). Returns false
// when the key gives the program nothing (a lone modifier, a key without text).
bool sendKeyPress(TerminalModel& model, int qtKey, const QString& text, Qt::KeyboardModifiers modifiers);

} // namespace vesk
