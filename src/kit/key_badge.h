#pragma once

// A key cap showing a keystroke the way the desktop writes it ("Ctrl+Shift+K").

#include "gui/div.h"
#include "gui/keystroke.h"

namespace kit {

class KeyBadge {
public:
    explicit KeyBadge(gui::Keystroke keystroke)
        : keystroke_(std::move(keystroke))
    {
    }
    // Draws it for use on a filled (primary) background.
    KeyBadge&& inverted(bool on = true)
    {
        inverted_ = on;
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;

private:
    gui::Keystroke keystroke_;
    bool inverted_ = false;
};

inline KeyBadge key_badge(gui::Keystroke keystroke)
{
    return KeyBadge(std::move(keystroke));
}

} // namespace kit
