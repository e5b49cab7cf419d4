#pragma once

// An icon with a menu in the desktop's tray (the StatusNotifierItem service that most
// Linux desktops run). Where the desktop has no tray, there is no item and nothing shows.
// Main thread only.

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::status_item {

struct MenuEntry {
    enum class Kind { Action, Separator };
    Kind kind = Kind::Action;
    std::string label;
    bool enabled = true;
    std::function<void()> on_choose; // main thread
};

class StatusItem {
public:
    virtual ~StatusItem() = default;
    // Replaces the whole menu.
    virtual void set_menu(std::vector<MenuEntry> entries) = 0;
    // Text the desktop shows on hovering the icon.
    virtual void set_tool_tip(const std::string& text) = 0;
};

// A new tray item with the icon decoded from `icon_bytes` (PNG or SVG; an image that does
// not decode leaves the icon empty). `on_activate` runs when the icon itself is clicked.
// None when the desktop shows no tray or no application object exists.
std::unique_ptr<StatusItem> create_status_item(std::string_view icon_bytes, std::function<void()> on_activate);

} // namespace platform::status_item
