#pragma once

// Small drawing helpers the page's forms share: a click that runs on the page while it
// exists, the right-aligned Cancel and confirm buttons under a form, and Ctrl+Enter
// pressing the confirm button. UI thread only.

#include <string>
#include <utility>

#include "gui/div.h"
#include "kit/button.h"
#include "kit/text_input.h"
#include "pages/github_pr_details_page/github_pr_details_page.h"

namespace workspace::github_pr_details_page {

// `f(page, window, cx)` on a click, nothing once the page is gone.
template<typename F> kit::ClickHandler on_page_click(gui::WeakEntity<GithubPrDetailsPage> weak, F f)
{
    return [weak, f](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
        (void)weak.update(
            app, [&](GithubPrDetailsPage& page, gui::Context<GithubPrDetailsPage>& cx) { f(page, window, cx); });
    };
}

// Empties `input`.
inline void clear_input(const gui::Entity<kit::InputState>& input, gui::App& app)
{
    input.update(app, [](kit::InputState& state, gui::Context<kit::InputState>& icx) { state.set_value("", icx); });
}

// A form's small line of text (a hint, a refusal, a failure).
inline gui::AnyElement message_line(std::string text, gui::Hsla color, std::string id = {})
{
    auto line = gui::div().text_size(gui::rems(0.75f)).text_color(color).child(std::move(text));
    if (!id.empty())
        line.id(std::move(id));
    return line;
}

// A form's confirm button as it stands in its row.
struct ConfirmButton {
    std::string id;
    std::string label;
    bool disabled = false;
    bool loading = false;
    kit::ClickHandler on_click;
};

// Ctrl+Enter in the form `box` presses `confirm` while it is enabled.
inline void confirm_on_secondary_enter(gui::Div& box, const ConfirmButton& confirm)
{
    kit::press_on_secondary_enter(box, !confirm.disabled && !confirm.loading, confirm.on_click);
}

// "Cancel" (`cancel_id`, disabled by `cancel_disabled`), then the primary confirm button.
inline gui::AnyElement form_buttons(
    std::string cancel_id, bool cancel_disabled, kit::ClickHandler on_cancel, ConfirmButton confirm)
{
    return gui::h_flex()
        .justify_end()
        .gap(gui::rems(0.5f))
        .child(kit::button(std::move(cancel_id))
                   .small()
                   .label("Cancel")
                   .disabled(cancel_disabled)
                   .on_click(std::move(on_cancel)))
        .child(kit::button(std::move(confirm.id))
                   .small()
                   .primary()
                   .label(std::move(confirm.label))
                   .loading(confirm.loading)
                   .disabled(confirm.disabled)
                   .on_click(std::move(confirm.on_click)));
}

} // namespace workspace::github_pr_details_page
