#pragma once

// Internal to the Qt backend: Qt key events to our keystrokes.

#include <QString>
#include <Qt>

#include "gui/keystroke.h"

namespace gui {

Modifiers modifiers_from_qt(Qt::KeyboardModifiers modifiers);
// The key's name without shift ("[" for shift-[ on a US layout), and the typed text.
Keystroke keystroke_from_qt(int key, Qt::KeyboardModifiers modifiers, const QString& text);

} // namespace gui
