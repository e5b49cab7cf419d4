#pragma once

// "Send Feedback": the dialog that sends a bug report or a feature request to the backend.
// Submit needs a title that is not blank; it closes the dialog and sends in the background,
// reporting the outcome in a short notification. When sending fails the dialog opens again
// with what the user typed, so nothing is lost and Submit can be pressed again. UI thread.

#include "gui/app.h"
#include "gui/window.h"

#include <string>
#include <string_view>

namespace workspace::feedback_dialog {

inline constexpr std::string_view kSentMessage = "Feedback submitted successfully. Thank you!";
inline constexpr std::string_view kFailedMessage = "Failed to submit feedback";

// Opens the dialog with empty inputs and "Bug Report" selected.
void open_feedback_dialog_inner(gui::Window& window, gui::App& app);

// The palettes' entry: opens the dialog on the window's next frame, after the palette has
// closed.
void open_feedback_dialog_on_next_frame(gui::Window& window);

// "feature" for exactly "Feature Request", otherwise "bug".
[[nodiscard]] std::string feedback_type(const std::optional<std::string>& selected);

} // namespace workspace::feedback_dialog
