/*
 * Keeps three input entities alive outside the dialog and passes their texts to the backend.
 * open_feedback_dialog_inner creates the entities and open_with builds a dialog over them, whose
 * OK handler runs submit. That reads the texts out and hands them to submit_feedback, which sends
 * them off the UI thread. Its continuation reports the outcome and, on failure, calls open_with
 * again with the same entities, so the path is a loop that ends on success, on cancel or when the
 * window is gone.
 */
#include "workspace/feedback_dialog/feedback_dialog.h"

#include "gui/div.h"
#include "kit/root.h"
#include "kit/select.h"
#include "kit/text_input.h"
#include "workspace/core/unicode_text.h"
#include "workspace/stores/workspace_api.h"

#include <memory>

namespace workspace::feedback_dialog {
namespace {

// Both texts serve as the labels in the select and as its values, and feedback_type compares
// against the second one, so label and comparison change together.
constexpr std::string_view kBugReport = "Bug Report";
constexpr std::string_view kFeatureRequest = "Feature Request";

// The dialog's inputs; they outlive a closed dialog so that a failed send can bring the
// same texts back.
struct FeedbackInputs {
    gui::Entity<kit::SelectState> type;
    gui::Entity<kit::InputState> title;
    gui::Entity<kit::InputState> description;
};

// Declared ahead because the two functions reach each other: open_with leads through submit to
// submit_feedback, which opens the dialog again.
void open_with(const FeedbackInputs& inputs, gui::Window& window, gui::App& app);

void push_outcome(gui::Window& window, gui::App& app, kit::NotificationType type, std::string_view message)
{
    kit::Notification notification;
    notification.type = type;
    notification.message = std::string(message);
    kit::push_notification(window, app, std::move(notification));
}

void submit_feedback(api::ApiClient client, std::string type, std::string title, std::string description,
    gui::WindowId window_id, FeedbackInputs inputs)
{
    // The worker owns its client and strings and gives back only a bool, so it touches no entity
    // or window. The input handles go to the continuation alone, and the reason for a failure is
    // dropped here.
    gui::spawn_blocking([client = std::move(client), type = std::move(type), title = std::move(title),
                            description = std::move(description)] {
        return client.submit_feedback(type, title, description).has_value();
    })
        .then([window_id, inputs = std::move(inputs)](bool sent) {
            gui::App& app = gui::App::current();
            // The window is looked up by id because it may have closed while the request ran; then
            // the outcome is dropped silently.
            gui::Window* window = app.window(window_id);
            if (!window)
                return;
            if (sent) {
                push_outcome(*window, app, kit::NotificationType::Success, kSentMessage);
                return;
            }
            push_outcome(*window, app, kit::NotificationType::Error, kFailedMessage);
            open_with(inputs, *window, app);
        })
        .detach();
}

// The result tells the dialog whether it may close: false keeps it open, true closes it before the
// reply is known.
bool submit(const FeedbackInputs& inputs, gui::Window& window, gui::App& app)
{
    std::string type = feedback_type(inputs.type.read(app).selected_value());
    std::string title = inputs.title.read(app).value();
    std::string description = inputs.description.read(app).value();
    // Trimming serves only this check. The title goes out as typed, so " crash " keeps its spaces,
    // and an empty description is accepted.
    if (trim_unicode_whitespace(title).empty())
        return false;
    submit_feedback(
        WorkspaceApi::get(app), std::move(type), std::move(title), std::move(description), window.id(), inputs);
    return true;
}

void open_with(const FeedbackInputs& inputs, gui::Window& window, gui::App& app)
{
    kit::AlertDialog dialog;
    dialog.title = "Send Feedback";
    dialog.ok_text = "Submit";
    // Both handlers hold copies of the entity handles, since they run after open_with has returned
    // and its reference parameter may be gone.
    dialog.description = [inputs](gui::Window&, gui::App&) -> gui::AnyElement {
        return gui::v_flex()
            .id("feedback-dialog")
            .w_full()
            .gap(gui::rems(0.75f))
            .pt(gui::rems(0.75f))
            .child(kit::select(inputs.type).id("feedback-type").w(gui::relative(1.f)))
            .child(gui::div().w_full().child(kit::text_input(inputs.title).id("feedback-title")))
            .child(gui::div().w_full().child(kit::text_input(inputs.description).id("feedback-description")));
    };
    dialog.on_ok
        = [inputs](const gui::ClickEvent*, gui::Window& window, gui::App& app) { return submit(inputs, window, app); };
    kit::open_alert_dialog(window, app, std::move(dialog));
}

} // namespace

std::string feedback_type(const std::optional<std::string>& selected)
{
    return selected && *selected == kFeatureRequest ? "feature" : "bug";
}

void open_feedback_dialog_inner(gui::Window& window, gui::App& app)
{
    // New entities on each call make a fresh opening start blank; the reopening after a failure
    // skips this function and so keeps the texts.
    auto type = app.new_entity(
        kit::SelectState(kit::select_items({ std::string(kBugReport), std::string(kFeatureRequest) })));
    type.update(app, [](kit::SelectState& state, auto& cx) {
        state.set_selected_value(std::string(kBugReport), cx);
        state.set_placeholder("Select type...", cx);
    });
    auto title = kit::InputState::create(window, app);
    title.update(app, [](kit::InputState& state, auto& cx) { state.set_placeholder("Brief summary...", cx); });
    auto description = kit::InputState::create(window, app);
    description.update(app, [](kit::InputState& state, auto& cx) {
        state.auto_grow(3, 8);
        state.set_placeholder("Describe in detail...", cx);
    });
    open_with(FeedbackInputs { std::move(type), std::move(title), std::move(description) }, window, app);
}

void open_feedback_dialog_on_next_frame(gui::Window& window)
{
    // The callback captures nothing and uses the window and app it is handed, so no reference is
    // held until the next frame.
    window.on_next_frame([](gui::Window& window, gui::App& app) { open_feedback_dialog_inner(window, app); });
}

} // namespace workspace::feedback_dialog
