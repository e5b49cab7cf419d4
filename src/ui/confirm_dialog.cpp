/*
 * Fills the kit's alert dialog from settings gathered by chained setters, with a default for each
 * label or style not given. Opening a dialog uses it up, since `build` moves the title, message
 * and callback out.
 */
#include "ui/confirm_dialog.h"

namespace ui::confirm_dialog {

// The closure hands out a copy of its text, so it can run again on each frame.
ConfirmDialog::ConfirmDialog(std::string title, std::string message)
    : title_(std::move(title))
    , message_([message = std::move(message)](gui::Window&, gui::App&) -> gui::AnyElement { return message; })
{
}

kit::AlertDialog ConfirmDialog::build(kit::AlertDialog dialog) &&
{
    dialog.ok_text = confirm_label_.value_or("OK");
    dialog.cancel_text = cancel_label_.value_or("Cancel");
    dialog.confirm_style = confirm_style_.value_or(kit::ConfirmStyle::Primary);
    dialog.show_cancel = true;
    // Without a handler, `on_ok` stays as the passed `dialog` had it.
    if (on_confirm_)
        dialog.on_ok = std::move(on_confirm_);
    dialog.title = std::move(title_);
    dialog.description = std::move(message_);
    dialog.close_button = true;
    dialog.overlay_closable = true;
    return dialog;
}

ConfirmDialog delete_comment_dialog()
{
    return ConfirmDialog("Delete comment?", std::string("This comment will be permanently deleted."))
        .confirm_label("Delete")
        .cancel_label("Cancel")
        .confirm_style(kit::ConfirmStyle::Danger);
}

void open_confirm_dialog(gui::Window& window, gui::App& app, ConfirmDialog dialog)
{
    kit::open_alert_dialog(window, app, std::move(dialog).build(kit::AlertDialog {}));
}

} // namespace ui::confirm_dialog
