/*
 * Shows the user's global Git config in an editor, with a header for its name, folder, unsaved
 * mark and Save button. Creation first settles on a path, then makes sure a file exists there, and
 * only then opens the editor. If the file cannot be prepared, the page has no editor and carries
 * an error text, and render chooses its view by that. Edits reach the header through a
 * subscription to the editor's events, which redraws the page.
 */
#include "pages/git_config_page/git_config_page.h"

#include "git/global_config.h"
#include "gui/div.h"
#include "gui/img.h"
#include "kit/button.h"
#include "kit/icon.h"
#include "kit/theme.h"
#include "platform/unicode/utf8.h"
#include "ui/file_icon.h"
#include "workspace/actions/actions.h"
#include "workspace/navigation/navigation_history.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace workspace::git_config_page {
namespace {

namespace fs = std::filesystem;
using editor::Editor;

constexpr float kHeaderHeight = 45;

std::optional<std::string> home_directory()
{
    // An empty HOME counts as unset, since joining it with ".gitconfig" would give a path relative
    // to the working directory.
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::string(home);
    long size = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf returns -1 when the system names no limit, and then 16384 bytes are used.
    std::vector<char> buffer(size > 0 ? std::size_t(size) : 16384);
    passwd entry {};
    passwd* found = nullptr;
    // getpwuid_r also returns 0 when the user has no entry and leaves `found` null, so both are
    // tested. The strings of the entry lie in `buffer`, which is why the folder is copied into a
    // new string before returning.
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
        && *found->pw_dir)
        return std::string(found->pw_dir);
    return std::nullopt;
}

// The last component of the editor's path, ".gitconfig" when there is none to show.
std::string file_name_text(const std::string& path)
{
    // A path that ends in a slash has an empty last component, and a name that is not valid UTF-8
    // cannot be shown as text; both fall back to ".gitconfig".
    std::string name = fs::path(path).filename().string();
    if (name.empty() || !platform::unicode::is_valid_utf8(name))
        return ".gitconfig";
    return name;
}

// "/home/a/.gitconfig" gives "/home/a". A bare ".gitconfig" has no parent and gives an empty
// string, as does a folder name that is not valid UTF-8, and the header then leaves the folder
// out.
std::string directory_text(const std::string& path)
{
    std::string parent = fs::path(path).parent_path().string();
    return platform::unicode::is_valid_utf8(parent) ? parent : std::string();
}

// Looks up an icon by file name in the current theme and uses the plain file icon when there is no
// usable name or no match.
gui::AnyElement file_icon(const std::string& path, const kit::Theme& theme)
{
    std::string name = fs::path(path).filename().string();
    if (!name.empty() && platform::unicode::is_valid_utf8(name))
        if (auto icon = ui::icons::file_icon_path_for_name_with_theme(name, theme))
            return gui::img(gui::AssetImage { std::string(*icon) }).size(gui::px(16)).flex_none();
    return kit::icon("file").size(gui::rems(0.75f));
}

gui::AnyElement close_button()
{
    return kit::icon_button("git-config-close", "close")
        .small()
        .tooltip("Close")
        .on_click([](const gui::ClickEvent&, gui::Window&, gui::App& app) { NavigationHistory::navigate_back(app); });
}

// Returns the Div itself and not a finished element, so that the editor view and the error view
// can each add their own children to the same bar.
gui::Div header_bar(const kit::Theme& theme)
{
    return gui::h_flex()
        .flex_none()
        .h(gui::px(kHeaderHeight))
        .p_x(gui::rems(0.75f))
        .items_center()
        .justify_between()
        .border_b()
        .border_color(theme.colors.border);
}

// The page's outermost element: the whole area, with the close action.
gui::Div page_root()
{
    return gui::div()
        .id("page-git-config")
        .size_full()
        .on_action<CloseWorkspacePage>(
            [](const CloseWorkspacePage&, gui::Window&, gui::App& app) { NavigationHistory::navigate_back(app); });
}

} // namespace

std::string resolve_git_config_path()
{
    // Git's own lookup comes first, so the page opens a config that is already in use. Failing
    // that, the path is .gitconfig in the home folder, and without a home folder the bare name,
    // which is relative to the working directory.
    if (auto found = git::find_global_config_path())
        return *found;
    if (auto home = home_directory())
        return (fs::path(*home) / ".gitconfig").string();
    return ".gitconfig";
}

// Returns nullopt when the editor may go on to open the path, and otherwise the message to show.
// The file created here is empty, and an existing one is not changed.
std::optional<std::string> prepare_git_config_file(const std::string& path)
{
    struct stat info { };
    // stat follows links, so a link with a readable target counts as present. A dangling link
    // fails here and reaches the open below, where O_EXCL refuses it with EEXIST.
    if (::stat(path.c_str(), &info) == 0)
        return std::nullopt;
    fs::path parent = fs::path(path).parent_path();
    // A bare ".gitconfig" has an empty parent, for which there is nothing to create. The
    // error_code form reports a failure as a value, so it can become the page's message instead of
    // an exception.
    if (!parent.empty()) {
        std::error_code error;
        fs::create_directories(parent, error);
        if (error)
            return "Failed to create Git config directory " + parent.string() + ": " + error.message();
    }
    // Exclusive: whatever is at the path by now (a file written meanwhile, a link whose
    // target could not be read) is kept, never truncated.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0666);
    if (fd < 0) {
        // Something is at the path after all, so this counts as success and the editor deals with
        // what it finds there.
        if (errno == EEXIST)
            return std::nullopt;
        return "Failed to create " + path + ": " + std::strerror(errno);
    }
    ::close(fd);
    return std::nullopt;
}

gui::Entity<GitConfigPage> GitConfigPage::create(gui::Window&, gui::App& app)
{
    return create_for_path(resolve_git_config_path(), app);
}

gui::Entity<GitConfigPage> GitConfigPage::create_for_path(std::string path, gui::App& app)
{
    // This decides the page's form for good: either load_error is set and there is no editor, or
    // the reverse. The file has to be prepared before the editor is made for its path.
    std::optional<std::string> load_error = prepare_git_config_file(path);
    std::optional<gui::Entity<Editor>> editor;
    if (!load_error) {
        // The folder stands in for a repository root; a bare relative name has none. The
        // page exists from the start, mostly hidden. A linked config (kept with the user's
        // dotfiles) is edited where it lives.
        editor = Editor::new_with_paths(
            fs::path(path).parent_path().string(), path, app, Editor::UntilShown::Wait, editor::LinkHandling::Follow);
    }
    // The page shares the editor's focus handle, so focusing the page puts the keyboard in the
    // text. The error view has no editor and needs a handle of its own, which render attaches to
    // its root.
    gui::FocusHandle focus = editor ? gui::FocusHandle(editor->read(app).focus_handle()) : gui::FocusHandle::create();
    // load_error is moved away here, so from this point on `editor` is what tells the two cases
    // apart.
    auto page = app.new_entity<GitConfigPage>(
        [&](gui::Context<GitConfigPage>&) { return GitConfigPage(editor, std::move(load_error), std::move(focus)); });
    // Subscribing needs the page's own context, so it happens once the page exists, and the
    // subscription is kept in the page. The handler looks at no particular event: each one redraws
    // the page, which keeps the unsaved mark and the Save button in step with dirty().
    if (editor)
        page.update(app, [&](GitConfigPage& self, gui::Context<GitConfigPage>& cx) {
            self.editor_events_ = cx.subscribe(*editor,
                [](GitConfigPage&, const gui::Entity<Editor>&, const editor::EditorEvent&,
                    gui::Context<GitConfigPage>& cx) { cx.notify(); });
        });
    return page;
}

gui::AnyElement GitConfigPage::render(gui::Window&, gui::Context<GitConfigPage>& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    // Only this branch tracks focus_ on the root; with an editor the handle is the editor's own.
    if (!editor_)
        return page_root().track_focus(focus_).child(
            gui::v_flex().size_full().bg(theme.colors.background).child(render_error(cx)));
    const Editor& editor = editor_->read(cx);
    // The header keeps its fixed height and the editor takes the rest. The zero minimum sizes let
    // the editor's row become smaller than its content, so long lines or files do not push the
    // page beyond the window.
    return page_root().child(gui::v_flex()
                                 .size_full()
                                 .bg(theme.colors.background)
                                 .child(render_editor_header(editor, cx))
                                 .child(gui::h_flex()
                                            .id("git-config-editor")
                                            .flex_1()
                                            .min_w(gui::px(0))
                                            .min_h(gui::px(0))
                                            .overflow_hidden()
                                            .child(gui::view(*editor_))));
}

// Called only when there is an editor, since it dereferences editor_ for the Save button. Path and
// dirty state are read afresh on each render.
gui::AnyElement GitConfigPage::render_editor_header(const Editor& editor, gui::Context<GitConfigPage>& cx) const
{
    const kit::Theme& theme = kit::Theme::of(cx);
    const std::string& path = editor.file_path();
    auto name = gui::h_flex()
                    .items_center()
                    .gap(gui::rems(0.5f))
                    .min_w(gui::px(0))
                    .child(gui::div()
                               .id("git-config-file-name")
                               .min_w(gui::px(0))
                               .truncate()
                               .text_size(gui::rems(0.875f))
                               .text_color(theme.colors.foreground)
                               .child(file_name_text(path)));
    // The dot does not shrink, while the name beside it is cut short when space runs out, so a
    // long name cannot hide the unsaved mark.
    if (editor.dirty())
        name.child(gui::div()
                       .id("git-config-unsaved")
                       .flex_none()
                       .size(gui::rems(0.5f))
                       .rounded_full()
                       .bg(theme.colors.foreground));
    auto left = gui::h_flex()
                    .flex_1()
                    .min_w(gui::px(0))
                    .items_center()
                    .gap(gui::rems(0.5f))
                    .child(file_icon(path, theme))
                    .child(std::move(name));
    if (std::string directory = directory_text(path); !directory.empty())
        left.child(gui::div()
                       .id("git-config-directory")
                       .flex_1()
                       .min_w(gui::px(0))
                       .truncate()
                       .text_size(gui::rems(0.875f))
                       .text_color(theme.colors.muted_foreground)
                       .child("- " + directory));
    // The click handler outlives this render, so it takes a copy of the entity handle and not the
    // `editor` reference.
    gui::Entity<Editor> entity = *editor_;
    auto right = gui::h_flex()
                     .flex_none()
                     .items_center()
                     .gap(gui::rems(0.5f))
                     .child(kit::button("git-config-save")
                                .label("Save")
                                .small()
                                .disabled(!editor.dirty())
                                .on_click([entity](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                                    entity.update(app, [](Editor& e, gui::Context<Editor>& cx) { e.save(cx); });
                                }))
                     .child(close_button());
    return header_bar(theme).gap(gui::rems(0.5f)).child(std::move(left)).child(std::move(right));
}

// Takes the place of the whole page when no editor could be made. The header keeps its close
// button, so the user can still leave, and the message is the one prepare_git_config_file
// returned, with a fixed text if there is none.
gui::AnyElement GitConfigPage::render_error(gui::Context<GitConfigPage>& cx) const
{
    const kit::Theme& theme = kit::Theme::of(cx);
    // On a dark theme a lighter red replaces the theme's danger colour.
    gui::Hsla red = theme.is_dark() ? gui::hsla(0, 0.75f, 0.58f, 1) : theme.colors.danger;
    return gui::v_flex()
        .size_full()
        .child(
            header_bar(theme)
                .child(gui::div().text_size(gui::rems(0.875f)).text_color(theme.colors.foreground).child("Git Config"))
                .child(close_button()))
        .child(gui::h_flex()
                   .id("git-config-error")
                   .flex_1()
                   .min_h(gui::px(0))
                   .items_center()
                   .justify_center()
                   .p(gui::rems(1))
                   .text_color(red)
                   .child(load_error_.value_or("Unable to load ~/.gitconfig")));
}

} // namespace workspace::git_config_page
