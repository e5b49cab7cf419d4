/*
 * Turns a Qt key code, modifier set and typed text into a keystroke with a layout-neutral key
 * name. Named keys are looked up first; other keys fall back to their ASCII code with shift
 * undone, then to the typed text. The typed character is kept apart from the name, so shift-a has
 * the key "a" and the text "A".
 */
#include "gui/platform/key_mapping.h"

#include <cctype>

namespace gui {

Modifiers modifiers_from_qt(Qt::KeyboardModifiers m)
{
    Modifiers result;
    result.control = m & Qt::ControlModifier;
    result.alt = (m & Qt::AltModifier) && !(m & Qt::GroupSwitchModifier); // AltGr types text
    result.shift = m & Qt::ShiftModifier;
    result.platform = m & Qt::MetaModifier;
    return result;
}

namespace {

// Shifted characters of a US layout and their unshifted keys; used when the key code is
// the shifted symbol.
char unshifted(char c)
{
    static constexpr std::pair<char, char> pairs[] = {
        { '!', '1' },
        { '@', '2' },
        { '#', '3' },
        { '$', '4' },
        { '%', '5' },
        { '^', '6' },
        { '&', '7' },
        { '*', '8' },
        { '(', '9' },
        { ')', '0' },
        { '_', '-' },
        { '+', '=' },
        { '{', '[' },
        { '}', ']' },
        { '|', '\\' },
        { ':', ';' },
        { '"', '\'' },
        { '<', ',' },
        { '>', '.' },
        { '?', '/' },
        { '~', '`' },
    };
    for (auto [from, to] : pairs)
        if (c == from)
            return to;
    // Letters, digits and other characters outside the table pass through unchanged.
    return c;
}

std::string special_key(int key)
{
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return "enter";
    case Qt::Key_Escape:
        return "escape";
    case Qt::Key_Tab:
    // Qt reports shift-tab as Backtab; both get one name, and shift is told by the modifiers.
    case Qt::Key_Backtab:
        return "tab";
    case Qt::Key_Backspace:
        return "backspace";
    case Qt::Key_Delete:
        return "delete";
    case Qt::Key_Insert:
        return "insert";
    case Qt::Key_Home:
        return "home";
    case Qt::Key_End:
        return "end";
    case Qt::Key_PageUp:
        return "pageup";
    case Qt::Key_PageDown:
        return "pagedown";
    case Qt::Key_Left:
        return "left";
    case Qt::Key_Right:
        return "right";
    case Qt::Key_Up:
        return "up";
    case Qt::Key_Down:
        return "down";
    case Qt::Key_Space:
        return "space";
    case Qt::Key_Shift:
        return "shift";
    case Qt::Key_Control:
        return "control";
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
        return "alt";
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
        return "platform";
    default:
        break;
    }
    // Qt numbers the function keys consecutively, so F12 gives 11 + 1 = 12.
    if (key >= Qt::Key_F1 && key <= Qt::Key_F24)
        return "f" + std::to_string(key - Qt::Key_F1 + 1);
    // An empty name tells keystroke_from_qt to derive one from the code or the text.
    return {};
}

} // namespace

Keystroke keystroke_from_qt(int key, Qt::KeyboardModifiers modifiers, const QString& text)
{
    Keystroke stroke;
    stroke.modifiers = modifiers_from_qt(modifiers);
    stroke.key = special_key(key);
    if (stroke.key.empty()) {
        // Qt codes for printable ASCII keys equal the characters, with letters in upper case:
        // Key_A is 0x41 and becomes "a", Key_BraceLeft is 0x7b and becomes "[". The bounds also
        // keep larger codes from being cut down to a char. A key beyond ASCII is named by its
        // lowercased text, or stays unnamed if it has none.
        if (key >= 0x20 && key < 0x7f)
            stroke.key = std::string(1, unshifted(char(std::tolower(key))));
        else if (!text.isEmpty())
            stroke.key = text.toLower().toStdString();
    }
    // Text only for printable input; control characters come from ctrl combinations.
    if (!text.isEmpty() && text.at(0).isPrint())
        stroke.key_char = text.toStdString();
    else if (stroke.key == "space")
        stroke.key_char = " ";
    return stroke;
}

} // namespace gui
