#pragma once

// The one way the application asks the user to confirm an action: a title, a message
// and confirm and cancel buttons, made into the kit's alert dialog by `build`. The
// confirm callback returns whether the dialog closes. Cancel, the corner close button and
// a click on the dimmed overlay close the dialog without running it.

#include <functional>
#include <optional>
#include <string>

#include "kit/root.h"

namespace ui::confirm_dialog {

using ConfirmHandler = std::function<bool(const gui::ClickEvent*, gui::Window&, gui::App&)>;

class ConfirmDialog {
public:
    // `message` is built every frame while the dialog is open.
    ConfirmDialog(std::string title, kit::ElementBuilder message)
        : title_(std::move(title))
        , message_(std::move(message))
    {
    }
    // A plain text message.
    ConfirmDialog(std::string title, std::string message);

    ConfirmDialog&& confirm_label(std::string text)
    {
        confirm_label_ = std::move(text);
        return std::move(*this);
    }
    ConfirmDialog&& cancel_label(std::string text)
    {
        cancel_label_ = std::move(text);
        return std::move(*this);
    }
    // Hosts use `Danger` for destructive actions; primary by default.
    ConfirmDialog&& confirm_style(kit::ConfirmStyle style)
    {
        confirm_style_ = style;
        return std::move(*this);
    }
    // Replaces any earlier callback.
    ConfirmDialog&& on_confirm(ConfirmHandler handler)
    {
        on_confirm_ = std::move(handler);
        return std::move(*this);
    }

    // `dialog` with the texts ("OK" and "Cancel" unless given), the confirm style, the
    // cancel button, the callback, and the close button and overlay closing switched on.
    kit::AlertDialog build(kit::AlertDialog dialog) &&;

private:
    std::string title_;
    kit::ElementBuilder message_;
    std::optional<std::string> confirm_label_;
    std::optional<std::string> cancel_label_;
    std::optional<kit::ConfirmStyle> confirm_style_;
    ConfirmHandler on_confirm_;
};

// "Delete comment?" with its Danger "Delete" and "Cancel", for any comment's delete; the
// caller adds what a confirmation does.
[[nodiscard]] ConfirmDialog delete_comment_dialog();

// Builds `dialog` and opens it on `window`'s root.
void open_confirm_dialog(gui::Window& window, gui::App& app, ConfirmDialog dialog);

} // namespace ui::confirm_dialog
