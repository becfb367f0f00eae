/*
 * Turns key presses into calls on libvterm's keyboard encoder. sendKeyPress() looks for a special
 * key first, then for a Ctrl chord, and only then uses the text the key produced; the first that
 * applies wins. Each way ends in TerminalModel::key() or character(), which hand the key to the
 * parser. The encoded bytes come back through the output callback that the model's constructor
 * registers, so nothing is returned here but whether something was sent.
 */
#include "platform/terminal/terminal_keys.h"

#include "platform/terminal/terminal_model_impl.h"

namespace vesk {

// Modifiers other than these three are dropped. key() and character() cast the result straight to
// VTermModifier, so the bit values have to agree with libvterm's.
int terminalModifiers(Qt::KeyboardModifiers m)
{
    int mods = ModNone;
    if (m & Qt::ShiftModifier)
        mods |= ModShift;
    if (m & Qt::AltModifier)
        mods |= ModAlt;
    if (m & Qt::ControlModifier)
        mods |= ModCtrl;
    return mods;
}

// `*out` is written only when the result is true.
bool terminalKeyFor(int key, TerminalKey* out)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: *out = TerminalKey::Enter; return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: *out = TerminalKey::Tab; return true;
    case Qt::Key_Backspace: *out = TerminalKey::Backspace; return true;
    case Qt::Key_Escape: *out = TerminalKey::Escape; return true;
    case Qt::Key_Up: *out = TerminalKey::Up; return true;
    case Qt::Key_Down: *out = TerminalKey::Down; return true;
    case Qt::Key_Left: *out = TerminalKey::Left; return true;
    case Qt::Key_Right: *out = TerminalKey::Right; return true;
    case Qt::Key_Insert: *out = TerminalKey::Insert; return true;
    case Qt::Key_Delete: *out = TerminalKey::Delete; return true;
    case Qt::Key_Home: *out = TerminalKey::Home; return true;
    case Qt::Key_End: *out = TerminalKey::End; return true;
    case Qt::Key_PageUp: *out = TerminalKey::PageUp; return true;
    case Qt::Key_PageDown: *out = TerminalKey::PageDown; return true;
    default: break;
    }
    // Relies on F1 to F12 being consecutive in both enumerations: Key_F5 is 4 past Key_F1 and so
    // becomes F1 + 4.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
        *out = TerminalKey(int(TerminalKey::F1) + (key - Qt::Key_F1));
        return true;
    }
    return false;
}

bool sendKeyPress(TerminalModel& model, int k, const QString& text, Qt::KeyboardModifiers modifiers)
{
    const int mods = terminalModifiers(modifiers);
    TerminalKey key;
    if (terminalKeyFor(k, &key)) {
        // Qt reports Shift+Tab as Backtab; the program wants it as Shift+Tab.
        model.key(key, k == Qt::Key_Backtab ? (mods | ModShift) : mods);
        return true;
    }
    // Shift is taken out of these chords, so Ctrl+Shift+C sends the same as Ctrl+C, a 'c' with
    // ModCtrl; Alt stays. A key outside both ranges falls through to its text.
    if (mods & ModCtrl) {
        // Ctrl with a letter, digit or punctuation: the key itself, not the text Qt made of it.
        if (k >= Qt::Key_A && k <= Qt::Key_Z) {
            model.character(char32_t('a' + (k - Qt::Key_A)), mods & ~ModShift);
            return true;
        }
        // Qt's codes for these keys are their ASCII values, so the code serves as the character.
        if (k >= 0x20 && k < 0x7f) {
            model.character(char32_t(k), mods & ~ModShift);
            return true;
        }
    }
    if (text.isEmpty())
        return false;
    bool sent = false;
    // Goes by whole code points, so a surrogate pair is sent as one character.
    for (const char32_t c : text.toUcs4()) {
        if (c < 0x20 || c == 0x7f)
            continue; // controls come from the key mapping above
        // Shift already shows in the text ("A", not "a"), so passing it on would count it twice.
        // Alt is kept for the encoder.
        model.character(c, mods & ~(ModShift | ModCtrl));
        sent = true;
    }
    return sent;
}

namespace {
VTermKey toVTermKey(TerminalKey key)
{
    switch (key) {
    case TerminalKey::Enter: return VTERM_KEY_ENTER;
    case TerminalKey::Tab: return VTERM_KEY_TAB;
    case TerminalKey::Backspace: return VTERM_KEY_BACKSPACE;
    case TerminalKey::Escape: return VTERM_KEY_ESCAPE;
    case TerminalKey::Up: return VTERM_KEY_UP;
    case TerminalKey::Down: return VTERM_KEY_DOWN;
    case TerminalKey::Left: return VTERM_KEY_LEFT;
    case TerminalKey::Right: return VTERM_KEY_RIGHT;
    case TerminalKey::Insert: return VTERM_KEY_INS;
    case TerminalKey::Delete: return VTERM_KEY_DEL;
    case TerminalKey::Home: return VTERM_KEY_HOME;
    case TerminalKey::End: return VTERM_KEY_END;
    case TerminalKey::PageUp: return VTERM_KEY_PAGEUP;
    case TerminalKey::PageDown: return VTERM_KEY_PAGEDOWN;
    default: break;
    }
    // Whatever has no case above is taken for a function key, numbered from 1: F1 gives 1, F12
    // gives 12. A new TerminalKey that is not a function key therefore needs its own case.
    const int f = int(key) - int(TerminalKey::F1) + 1;
    return VTermKey(VTERM_KEY_FUNCTION(f));
}
} // namespace

void TerminalModel::key(TerminalKey key, int modifiers)
{
    vterm_keyboard_key(d->vt, toVTermKey(key), VTermModifier(modifiers & VTERM_ALL_MODS_MASK));
}

void TerminalModel::character(char32_t c, int modifiers)
{
    vterm_keyboard_unichar(d->vt, uint32_t(c), VTermModifier(modifiers & VTERM_ALL_MODS_MASK));
}

} // namespace vesk
