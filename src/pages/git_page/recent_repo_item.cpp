/*
 * Turns a repository path into the two texts a dropdown row shows, and answers filtering and
 * selection for that row. The constructor does the path work once: it splits the text into `name`
 * and `parent` and compares the path with the selected one. `matches` and the two render methods
 * then only read those results. Paths are compared through `repository_identity`, but the item
 * keeps its own path in the spelling it was given.
 */
#include "pages/git_page/recent_repo_item.h"

#include "gui/div.h"
#include "kit/list.h"
#include "kit/theme.h"
#include "platform/unicode/utf8.h"

#include <algorithm>

namespace workspace::git_page {
namespace {

std::string without_line_breaks(std::string text)
{
    std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
    return text;
}

std::string lower(std::string_view text)
{
    std::string out(text);
    // `std::tolower` is undefined for negative values, hence the unsigned char. Folding goes byte
    // by byte, so letters of several UTF-8 bytes are not folded as letters.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return out;
}

} // namespace

std::filesystem::path repository_identity(const std::filesystem::path& path)
{
    // Empty components are what a doubled or trailing separator leaves.
    std::filesystem::path out;
    for (const auto& component : path)
        if (!component.empty())
            out /= component;
    return out;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b)
{
    // Equal spellings are settled without building two new paths. Links and ".." are not resolved.
    return a == b || repository_identity(a) == repository_identity(b);
}

RecentRepoItem::RecentRepoItem(std::filesystem::path repo, const std::optional<std::filesystem::path>& selected_path)
    : path(std::move(repo))
    , selected(selected_path && same_path(path, *selected_path))
{
    std::string text = without_line_breaks(platform::unicode::to_utf8_lossy(path.native()));
    std::string last = path.filename().native();
    // A trailing separator leaves the file name empty: for "/home/a/repo/" the parent path
    // "/home/a/repo" supplies "repo".
    if (last.empty())
        last = path.parent_path().filename().native();
    name = !last.empty() && platform::unicode::is_valid_utf8(last) ? without_line_breaks(last) : text;
    // "/home/a/repo" gives the parent "/home/a/". With a trailing separator the second branch cuts
    // 4 + 1 of 13 characters and leaves the same 8. When `name` is the whole text, `parent` stays
    // empty.
    if (text.size() > name.size() && text.ends_with(name))
        parent = text.substr(0, text.size() - name.size());
    else if (text.size() > name.size() + 1 && text.ends_with(name + "/"))
        parent = text.substr(0, text.size() - name.size() - 1);
}

bool RecentRepoItem::matches(std::string_view query) const
{
    std::string q = lower(kit::trim_query(query));
    if (q.empty())
        return true;
    return lower(name).find(q) != std::string::npos || lower(parent).find(q) != std::string::npos;
}

gui::AnyElement RecentRepoItem::render_item(gui::Window&, gui::App& app) const
{
    const kit::Theme& theme = kit::Theme::of(app);
    return gui::h_flex()
        .max_w(gui::px(310))
        .overflow_hidden()
        .text_size(gui::rems(0.875f))
        .child(gui::div()
                   .min_w(gui::px(0))
                   .flex_shrink()
                   .truncate()
                   .text_color(theme.colors.muted_foreground)
                   .child(parent))
        .child(gui::div().flex_none().whitespace_nowrap().child(name));
}

gui::AnyElement RecentRepoItem::render_selected(gui::Window&, gui::App& app) const
{
    const kit::Theme& theme = kit::Theme::of(app);
    // Here the directory loses its start rather than its end when space is short; the name never
    // shrinks.
    return gui::h_flex()
        .min_w(gui::px(0))
        .overflow_hidden()
        .text_size(gui::rems(0.875f))
        .child(gui::div()
                   .min_w(gui::px(0))
                   .flex_shrink()
                   .text_ellipsis_start()
                   .text_color(theme.colors.muted_foreground)
                   .child(parent))
        .child(gui::div().flex_none().whitespace_nowrap().text_color(theme.colors.foreground).child(name));
}

} // namespace workspace::git_page
