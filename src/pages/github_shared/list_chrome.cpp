/*
 * Builds the elements that surround the GitHub lists from the arguments and the current theme.
 * Each call reads the theme from the app anew and keeps nothing, so callers rebuild these elements
 * to follow a theme change or a section being folded. The pull-request placeholder is the issue
 * placeholder at a fixed row height, and both draw their rows through one shared helper.
 */
#include "pages/github_shared/list_chrome.h"

#include "kit/icon.h"
#include "kit/skeleton.h"
#include "kit/theme.h"

namespace workspace::github_shared {

namespace {

constexpr int kSkeletonRows = 6;

// Imitates the two text lines of a row: a title bar with a pill at the far right, then two shorter
// bars. The bars have fixed widths and `height` sets only the outer box, in which the lines are
// centred. The radius of 9999 px is far beyond half the pill's height, which rounds its ends
// fully.
gui::AnyElement skeleton_row(float height, float radius)
{
    return gui::v_flex()
        .w_full()
        .h(gui::px(height))
        .p_x(gui::rems(0.5f))
        .gap(gui::rems(0.25f))
        .justify_center()
        .child(gui::h_flex()
                   .items_center()
                   .justify_between()
                   .gap(gui::rems(0.5f))
                   .child(kit::skeleton().w(gui::px(220)).h(gui::px(14)).rounded(gui::px(radius)))
                   .child(kit::skeleton().w(gui::px(50)).h(gui::px(18)).rounded(gui::px(9999))))
        .child(gui::h_flex()
                   .items_center()
                   .gap(gui::rems(0.25f))
                   .child(kit::skeleton().w(gui::px(200)).h(gui::px(12)).rounded(gui::px(radius)))
                   .child(kit::skeleton().w(gui::px(60)).h(gui::px(12)).rounded(gui::px(radius))));
}

} // namespace

// Joins copies of both parts, so the result does not depend on the storage behind the views.
std::string repo_label(std::string_view owner, std::string_view repo)
{
    std::string label(owner);
    label += '/';
    label += repo;
    return label;
}

gui::AnyElement empty_list_state(std::string id, std::string text, gui::App& app)
{
    const auto& colors = kit::Theme::of(app).colors;
    return gui::v_flex()
        .id(std::move(id))
        .size_full()
        .items_center()
        .justify_center()
        .gap(gui::rems(0.5f))
        .text_color(colors.muted_foreground)
        .child(kit::icon("icons/inbox.svg").size(gui::rems(1.5f)).color(colors.muted_foreground))
        .child(gui::div().text_size(gui::rems(0.875f)).child(std::move(text)));
}

gui::AnyElement repo_section_header(std::string name, bool collapsed, gui::App& app)
{
    const kit::Theme& theme = kit::Theme::of(app);
    gui::Hsla accent = theme.colors.sidebar_accent;
    // The name takes the remaining width, and its minimum width of 0 lets it shrink below its
    // text; without that a long name would push the row wider instead of being cut.
    return gui::h_flex()
        .items_center()
        .h(gui::rems(1.5f))
        .p_x(gui::rems(0.5f))
        .gap(gui::rems(0.5f))
        .rounded(gui::px(theme.radius))
        .bg(accent.opacity(0.5f))
        .text_size(gui::rems(0.875f))
        .text_color(theme.colors.muted_foreground)
        .child(kit::icon(collapsed ? "chevron-right" : "chevron-down").size(gui::rems(0.75f)))
        .child(kit::icon("folder").size(gui::rems(0.75f)))
        .child(gui::div().flex_1().min_w(gui::px(0)).truncate().child(std::move(name)));
}

gui::AnyElement issue_list_loading_skeleton(gui::App& app, float row_height)
{
    float radius = kit::Theme::of(app).radius;
    auto list = gui::v_flex().id("github-list-loading").w_full().p(gui::rems(0.5f));
    for (int i = 0; i < kSkeletonRows; ++i)
        list.child(skeleton_row(row_height, radius));
    return list;
}

gui::AnyElement pull_request_list_loading_skeleton(gui::App& app)
{
    // 56 px is the height the gallery gives a pull-request row without labels.
    return issue_list_loading_skeleton(app, 56);
}

} // namespace workspace::github_shared
