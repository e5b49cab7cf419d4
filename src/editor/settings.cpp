/*
 * Keeps a process-wide flag in an atomic, so threads can set and read it without a lock.
 */
#include "editor/settings.h"

#include <atomic>

namespace editor::settings {
namespace {
std::atomic<bool> INDENT_RAINBOW_ENABLED = false;
}

void set_indent_rainbow_enabled(bool enabled)
{
    INDENT_RAINBOW_ENABLED = enabled;
}

bool indent_rainbow_enabled()
{
    return INDENT_RAINBOW_ENABLED;
}

} // namespace editor::settings
