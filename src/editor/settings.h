#pragma once

// Process-wide editor settings that other parts of the program switch.

namespace editor::settings {

// Whether indentation guides are coloured by level; read whenever the editor paints.
void set_indent_rainbow_enabled(bool enabled);
[[nodiscard]] bool indent_rainbow_enabled();

} // namespace editor::settings
