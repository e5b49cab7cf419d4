#pragma once

// Opening links from content (Markdown, resolved attachments, check pages) in the user's
// browser or mail program. Only http, https and mailto addresses are handed to the
// desktop; anything else — file:, javascript:, our own norla: scheme — is refused, so a
// crafted link cannot start a program or drive the application.

#include <string_view>

namespace gui {
class App;
}

namespace ui {

// Whether `url`'s scheme (case-insensitive) is http, https or mailto.
[[nodiscard]] bool is_openable_link(std::string_view url);

// Opens `url` when `is_openable_link` allows it; returns whether it did.
bool open_link(gui::App& app, std::string_view url);

} // namespace ui
