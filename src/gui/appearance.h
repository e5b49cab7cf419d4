#pragma once

namespace gui {

// The desktop's light or dark mode.
enum class Appearance { Light, Dark };

} // namespace gui
