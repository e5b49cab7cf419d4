#pragma once

// The count badge on the program's launcher icon, through the launcher-entry D-Bus signal
// (com.canonical.Unity.LauncherEntry) that docks and task managers listen for. Without a
// session bus nothing happens, and a signal no one listens for is simply dropped.

#include <cstdint>
#include <string_view>

namespace platform::dock_badge {

struct LauncherEntryUpdate {
    std::int64_t count = 0;
    bool count_visible = false;
    bool operator==(const LauncherEntryUpdate&) const = default;
};

// The signal's properties for `count`: shown when above 0, hidden at 0.
LauncherEntryUpdate launcher_entry_update(std::uint64_t count);

// Sends the update for the launcher of `desktop_file_id` ("norla.desktop"). Main thread.
void send_launcher_entry_update(std::string_view desktop_file_id, std::uint64_t count);

} // namespace platform::dock_badge
