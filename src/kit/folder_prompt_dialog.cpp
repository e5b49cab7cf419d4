/*
 * Asks for a folder in an alert dialog with a text input, and hands the answer back as a task.
 * Each change of the text reaches `follow_input`, which has the typed folder's subfolders read in
 * the background, and `render_body` shows those that match. Enter and the OK button both go
 * through `accept`, which checks the path on disk; cancelling answers with nothing. All of these
 * end in `finish`, which completes the promise once. The path functions below the state take the
 * home folder as an argument, so they do not depend on the environment.
 */
#include "kit/folder_prompt_dialog.h"

#include "gui/app.h"
#include "gui/div.h"
#include "gui/task.h"
#include "gui/window.h"
#include "kit/root.h"
#include "kit/text_input.h"
#include "kit/theme.h"
#include "platform/unicode/utf8.h"

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <system_error>

namespace kit {
namespace {

using Answer = std::optional<std::string>;

// Refuses ill-formed UTF-8 and control characters. The cast matters where char is signed: the
// bytes of "é" would be negative there and count as below 0x20.
bool typeable(const std::string& name)
{
    return platform::unicode::is_valid_utf8(name)
        && std::ranges::none_of(name, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
}

// Empty when HOME is not set; the prompt then starts at "/", and "~/x" comes out as "/x".
std::string home_folder()
{
    const char* home = std::getenv("HOME");
    return home ? home : "";
}

// The state of one open prompt: the input, the folder whose names complete it and the
// refusal shown under it. The answer is given once, however the dialog ends.
class FolderPromptState {
public:
    FolderPromptState(gui::Entity<InputState> input, gui::Promise<Answer> answer)
        : input_(std::move(input))
        , answer_(std::move(answer))
    {
    }

    const gui::Entity<InputState>& input() const { return input_; }
    const std::string& refusal() const { return refusal_; }
    const std::string& home() const { return home_; }

    // The suggestions for what is typed now (none while its folder is being read).
    std::vector<std::string> suggestions(gui::App& app) const
    {
        TypedPath typed = split_typed_path(input_.read(app).value(), home_);
        // While a new folder is being read, `names_` still belongs to the previous one and must
        // not complete the new path.
        if (typed.folder != listed_folder_)
            return {};
        return matching_folders(names_, typed.partial);
    }

    void finish(Answer answer)
    {
        // The first answer wins, so a cancel that comes after an accepted folder cannot replace
        // it. The flag is set before the promise completes, which also covers a call made during
        // the completion.
        if (std::exchange(answered_, true))
            return;
        answer_.complete(std::move(answer));
    }

    // Reads the typed folder's names when it is another folder than the last one read.
    void follow_input(gui::Context<FolderPromptState>& cx)
    {
        // The refusal was about the earlier text. The redraw is asked for before the early return
        // below, because the matches change with the partial name even when the folder does not.
        refusal_.clear();
        TypedPath typed = split_typed_path(input_.read(cx).value(), home_);
        cx.notify();
        // Compared with the folder asked for, not the one listed, so going from "/usr/l" to
        // "/usr/lo" during a read does not start a second one.
        if (typed.folder == listing_folder_)
            return;
        listing_folder_ = typed.folder;
        // Only absolute folders are read, so a relative path never lists something under the
        // program's working directory.
        if (typed.folder.empty() || typed.folder.front() != '/') {
            listing_ = {};
            return;
        }
        // Reading a directory can be slow, so it runs off the UI thread with its own copy of the
        // path. The weak handle keeps a pending read from holding on to the state of a closed
        // prompt.
        listing_ = gui::spawn_blocking([folder = typed.folder] { return list_subfolders(folder); })
                       .then(cx.weak_entity(),
                           [folder = typed.folder](FolderPromptState& state, std::vector<std::string> names,
                               gui::Context<FolderPromptState>& cx) {
                               // Folder and names change together, so `suggestions` can tell from
                               // the one whose names the other holds.
                               state.listed_folder_ = folder;
                               state.names_ = std::move(names);
                               cx.notify();
                           });
    }

    // Fills in `name` (a suggestion) as the folder typed, ready for the next name.
    void choose(const std::string& name, gui::Context<FolderPromptState>& cx)
    {
        // With home "/home/me", choosing "Documents" for "~/Do" gives "/home/me/Documents/". The
        // slash at the end makes it the folder to list, with an empty partial name.
        TypedPath typed = split_typed_path(input_.read(cx).value(), home_);
        std::string text = typed.folder + name + "/";
        input_.update(cx, [&](InputState& input, gui::Context<InputState>& icx) { input.set_value(text, icx); });
        // Starts reading the chosen folder. A change event from the input for the same text finds
        // the folder already asked for and starts no further read.
        follow_input(cx);
    }

    // Tab: the one match whole, else as much as all the matches share.
    void complete(gui::Context<FolderPromptState>& cx)
    {
        auto matches = suggestions(cx);
        if (matches.empty())
            return;
        if (matches.size() == 1) {
            choose(matches.front(), cx);
            return;
        }
        // For "/srv/d" with "docs" and "documents" the text becomes "/srv/doc". No slash is added
        // and the folder stays the same, so no new read is needed, only a redraw.
        TypedPath typed = split_typed_path(input_.read(cx).value(), home_);
        std::string text = typed.folder + common_prefix(matches);
        input_.update(cx, [&](InputState& input, gui::Context<InputState>& icx) { input.set_value(text, icx); });
        cx.notify();
    }

    // Whether the typed folder was accepted (the answer given); otherwise says why not.
    bool accept(gui::Context<FolderPromptState>& cx)
    {
        // Checks the disk at this moment instead of using the listed names, so a folder that was
        // never suggested can be accepted too.
        auto folder = accepted_folder(input_.read(cx).value(), home_);
        if (!folder) {
            refusal_ = std::move(folder).error();
            cx.notify();
            return false;
        }
        finish(std::move(*folder));
        return true;
    }

    // Kept with the state, whose methods the input's events call.
    std::vector<gui::Subscription> subscriptions;

private:
    gui::Entity<InputState> input_;
    gui::Promise<Answer> answer_;
    bool answered_ = false;
    std::string home_ = home_folder();
    std::string listing_folder_; // asked for last
    std::string listed_folder_; // whose names `names_` are
    std::vector<std::string> names_;
    gui::Task<void> listing_;
    std::string refusal_;
};

// The active window, else the first one, or null when there are no windows.
gui::Window* prompt_window(gui::App& app)
{
    auto windows = app.windows();
    for (gui::Window* window : windows)
        if (window->is_window_active())
            return window;
    return windows.empty() ? nullptr : windows.front();
}

gui::AnyElement render_body(const gui::Entity<FolderPromptState>& entity, gui::Window&, gui::App& app)
{
    const FolderPromptState& state = entity.read(app);
    const Theme& theme = Theme::of(app);
    // Handlers in the elements take a weak handle, so they do not keep the state alive; the
    // dialog's callbacks do that.
    auto weak = entity.downgrade();
    auto body = gui::v_flex()
                    .id("folder-prompt")
                    .w_full()
                    // The alert's description is muted; the path and its suggestions are not.
                    .text_color(theme.colors.popover_foreground)
                    .gap(gui::rems(0.5f))
                    .pt(gui::rems(0.5f))
                    // Tab completes instead of moving the focus.
                    .capture_key_down([weak](const gui::KeyDownEvent& event, gui::Window& window, gui::App& app) {
                        // Tab with a modifier, such as Shift+Tab, is let through and can still
                        // move the focus.
                        if (event.keystroke.key != "tab" || event.keystroke.modifiers.any())
                            return;
                        // Stopped before looking for matches, so the focus stays in the input even
                        // when there is nothing to complete.
                        window.stop_propagation();
                        (void)weak.update(
                            app, [](FolderPromptState& s, gui::Context<FolderPromptState>& cx) { s.complete(cx); });
                    })
                    .child(gui::div().w_full().child(text_input(state.input()).id("folder-prompt-input")));

    auto suggestions = state.suggestions(app);
    auto list = gui::v_flex().id("folder-prompt-suggestions").w_full().text_size(gui::rems(0.875f));
    // Limits only what is drawn; Tab still works from all the matches.
    const std::size_t shown = std::min(suggestions.size(), kShownSuggestions);
    // Each click handler copies its name, because `suggestions` ends with this call.
    for (std::size_t i = 0; i < shown; ++i)
        list.child(gui::div()
                       .id(gui::ElementId("folder-prompt-suggestion", std::int64_t(i)))
                       .w_full()
                       .p_x(gui::rems(0.5f))
                       .p_y(gui::rems(0.125f))
                       .rounded(gui::px(theme.radius))
                       .cursor_pointer()
                       .hover([accent = theme.colors.accent](gui::Style& s) { s.bg(accent); })
                       .on_click([weak, name = suggestions[i]](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                           (void)weak.update(app,
                               [&](FolderPromptState& s, gui::Context<FolderPromptState>& cx) { s.choose(name, cx); });
                       })
                       .child(suggestions[i] + "/"));
    // Counts the matches left out: three beyond the limit read "3 more".
    if (suggestions.size() > shown)
        list.child(gui::div()
                       .p_x(gui::rems(0.5f))
                       .text_color(theme.colors.muted_foreground)
                       .child(std::to_string(suggestions.size() - shown) + " more"));
    body.child(std::move(list));
    if (!state.refusal().empty())
        body.child(gui::div()
                       .id("folder-prompt-refusal")
                       .text_size(gui::rems(0.875f))
                       .text_color(theme.colors.danger)
                       .child(state.refusal()));
    return body;
}

} // namespace

// `limit` bounds the entries read, not the folders found, so files use it up as well. A folder
// that cannot be opened gives an empty list.
std::vector<std::string> list_subfolders(const std::filesystem::path& folder, std::size_t limit)
{
    std::vector<std::string> names;
    std::error_code error;
    std::filesystem::directory_iterator it(folder, std::filesystem::directory_options::skip_permission_denied, error);
    // Stepping with an error code does not throw; a failure ends the loop and the names found so
    // far are kept.
    for (std::size_t read = 0; !error && it != std::filesystem::directory_iterator() && read < limit;
         it.increment(error), ++read) {
        // Separate from `error`, so an entry whose type cannot be read is skipped without ending
        // the loop. The check follows links, so a link to a folder counts as one.
        std::error_code type_error;
        if (!it->is_directory(type_error))
            continue;
        std::string name = it->path().filename().string();
        if (typeable(name))
            names.push_back(std::move(name));
    }
    // Directory order is unspecified. This is byte order, which puts "Zoo" before "apps".
    std::ranges::sort(names);
    return names;
}

// Gives "/usr/" and "lo" for "/usr/lo". With home "/home/me", "~" gives "/home/me/" and an empty
// partial name.
TypedPath split_typed_path(std::string_view typed, std::string_view home)
{
    std::string text(typed);
    // Only a lone "~" or a leading "~/" stands for home; "~name/x" stays as typed and is later
    // refused as not a full path.
    if (text == "~" || text.starts_with("~/"))
        text = std::string(home) + (text == "~" ? "/" : text.substr(1));
    const auto slash = text.rfind('/');
    if (slash == std::string::npos)
        return { "", text };
    // The folder keeps its slash, so folder and partial name joined give the whole text again.
    return { text.substr(0, slash + 1), text.substr(slash + 1) };
}

std::vector<std::string> matching_folders(const std::vector<std::string>& names, std::string_view partial)
{
    // Names starting with a dot are offered only once the typed name starts with one.
    const bool hidden = partial.starts_with('.');
    std::vector<std::string> out;
    for (const auto& name : names)
        if (name.starts_with(partial) && (hidden || !name.starts_with('.')))
            out.push_back(name);
    return out;
}

std::string common_prefix(const std::vector<std::string>& names)
{
    if (names.empty())
        return {};
    std::string_view prefix = names.front();
    // Each name can only shorten the prefix: "docs", "documents" and "downloads" take it from
    // "docs" to "doc" to "do".
    for (const auto& name : names) {
        auto [a, b] = std::ranges::mismatch(prefix, name);
        prefix = prefix.substr(0, std::size_t(a - prefix.begin()));
    }
    // Never cut a character in two.
    while (!prefix.empty() && !platform::unicode::is_valid_utf8(prefix))
        prefix.remove_suffix(1);
    // "é" and "è" share only their first byte, 0xC3, which the loop has removed, so the result for
    // them is empty.
    return std::string(prefix);
}

std::expected<std::string, std::string> accepted_folder(std::string_view typed, std::string_view home)
{
    TypedPath split = split_typed_path(typed, home);
    // Joined again after the split to get the typed path with "~" replaced.
    std::string path = split.folder + split.partial;
    if (path.empty())
        return std::unexpected("Type the path of a folder.");
    if (path.front() != '/')
        return std::unexpected("Type a full path, starting with / or ~.");
    // Turns "/usr//" into "/usr" but leaves the root "/" as it is.
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    std::error_code error;
    // Taken once and used for both checks, with an error code so that a failure becomes a refusal
    // and not an exception.
    const auto status = std::filesystem::status(path, error);
    if (!std::filesystem::exists(status))
        return std::unexpected("No folder at " + path + ".");
    if (!std::filesystem::is_directory(status))
        return std::unexpected(path + " is not a folder.");
    return path;
}

gui::Task<std::optional<std::string>> DialogFolderPrompt::prompt_for_folder(std::string prompt)
{
    gui::Promise<Answer> answer;
    gui::Task<Answer> task = answer.task();
    gui::App& app = gui::App::current();
    gui::Window* window = prompt_window(app);
    // Without a window or a kit root there is nowhere to show a dialog, so the task is answered
    // with nothing at once and its caller is not left waiting.
    if (!window || !root_of(*window, app)) {
        answer.complete(std::nullopt);
        return task;
    }
    auto input = InputState::create(*window, app);
    auto entity = app.new_entity<FolderPromptState>(
        [&](gui::Context<FolderPromptState>&) { return FolderPromptState(input, answer); });
    entity.update(app, [&](FolderPromptState& state, gui::Context<FolderPromptState>& cx) {
        input.update(cx, [&](InputState& i, gui::Context<InputState>& icx) {
            // The slash at the end makes home itself the folder to list, so its subfolders are
            // offered before anything is typed.
            i.set_value(state.home().empty() ? "/" : state.home() + "/", icx);
            i.set_placeholder("/path/to/folder", icx);
        });
        state.subscriptions.push_back(cx.subscribe(input,
            [](FolderPromptState& s, const gui::Entity<InputState>&, const InputChanged&,
                gui::Context<FolderPromptState>& cx) { s.follow_input(cx); }));
        state.subscriptions.push_back(cx.subscribe(input,
            [](FolderPromptState& s, const gui::Entity<InputState>&, const InputPressEnter&,
                gui::Context<FolderPromptState>& cx) {
                // A refused path leaves the dialog open with the reason shown. An accepted one is
                // answered before the dialog closes, so a cancel caused by the closing changes
                // nothing.
                if (!s.accept(cx))
                    return;
                gui::App& app = cx;
                if (gui::Window* window = prompt_window(app))
                    if (auto root = root_of(*window, app))
                        root->update(
                            app, [&](Root& r, gui::Context<Root>& rcx) { r.close_dialog(*window, rcx, true); });
            }));
        // The starting text was set before the subscriptions were made, so the first read is
        // started here.
        state.follow_input(cx);
    });

    AlertDialog dialog;
    dialog.title = std::move(prompt);
    dialog.width = gui::px(520);
    dialog.description = [entity](gui::Window& window, gui::App& app) { return render_body(entity, window, app); };
    // Passes on what `accept` returned, false meaning that the path was refused and the reason is
    // to be shown.
    dialog.on_ok = [entity](const gui::ClickEvent*, gui::Window&, gui::App& app) {
        return entity.update(
            app, [](FolderPromptState& s, gui::Context<FolderPromptState>& cx) { return s.accept(cx); });
    };
    // The dialog holds the state; closing it any other way answers nothing.
    dialog.on_cancel = [entity](gui::Window&, gui::App& app) {
        entity.update(app, [](FolderPromptState& s, gui::Context<FolderPromptState>&) { s.finish(std::nullopt); });
    };
    open_alert_dialog(*window, app, std::move(dialog));
    // The input is drawn as part of the dialog just opened, so the focus is given on the next
    // frame.
    window->on_next_frame([input](gui::Window& window, gui::App& app) { input.read(app).focus(window); });
    return task;
}

} // namespace kit
