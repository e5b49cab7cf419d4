#pragma once

// The desktop's light/dark preference as the desktop portal's settings publish it
// ("org.freedesktop.appearance" "color-scheme"), followed as it changes. Qt 6.4 has no
// colour-scheme query of its own, and desktops that switch to dark do not always switch
// the palette Qt sees.

#include <functional>
#include <memory>
#include <optional>

#include "gui/appearance.h"

namespace gui {

class ColorSchemePortal {
public:
    // Starts reading the setting (where a portal answers on the session bus); `changed`
    // runs on the main thread whenever the preference changes.
    explicit ColorSchemePortal(std::function<void()> changed);
    ~ColorSchemePortal();
    // The desktop's preference; nothing when there is no portal or it states none.
    std::optional<Appearance> preference() const;

    class Listener;

private:
    std::unique_ptr<Listener> listener_;
};

} // namespace gui
