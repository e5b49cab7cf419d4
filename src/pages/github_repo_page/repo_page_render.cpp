// The page's frame: the header (back button, title) with the tab bar and its counts, and
// the active tab's body; the Overview with the repository's facts and the README.

#include "pages/github_repo_page/github_repo_page.h"

#include "gfm_markdown_viewer/render.h"
#include "gui/div.h"
#include "kit/button.h"
#include "kit/icon.h"
#include "kit/scroll_column.h"
#include "kit/spinner.h"
#include "kit/tabs.h"
#include "kit/tag.h"
#include "pages/github_repo_page/overview_facts.h"
#include "pages/github_repo_page/readme_links.h"
#include "pages/github_shared/asset_url.h"
#include "ui/open_link.h"
#include "workspace/actions/actions.h"
#include "workspace/common/date_format.h"
#include "workspace/core/unicode_text.h"
#include "workspace/navigation/navigation_history.h"

namespace workspace::github_repo_page {
namespace {

using gui::px;
using gui::rems;
using Page = GithubRepoPage;
using PageContext = GithubRepoPage::Context;

// In pixels, unlike most sizes here, which are in rems and so follow the root font size. The
// Overview and the README share it through content_column.
constexpr float kContentWidth = 900;

// One plain line of text for the error and empty states of both tabs. Normal white space lets a
// long error message wrap instead of running out of the column.
gui::AnyElement note(std::string id, std::string text, gui::Hsla color)
{
    return gui::div()
        .id(std::move(id))
        .text_size(rems(0.875f))
        .text_color(color)
        .whitespace_normal()
        .child(std::move(text));
}

// The loading counterpart of note: the same text size, but always muted and with a spinner in
// front.
gui::AnyElement waiting(std::string id, std::string text, const kit::Theme& theme)
{
    return gui::h_flex()
        .id(std::move(id))
        .items_center()
        .gap(rems(0.5f))
        .text_size(rems(0.875f))
        .text_color(theme.colors.muted_foreground)
        .child(kit::spinner().color(theme.colors.muted_foreground))
        .child(std::move(text));
}

// A column at most kContentWidth wide, centred in the width it is given.
gui::AnyElement content_column(gui::AnyElement child)
{
    // The outer row takes the full width and centres; the inner column fills it up to the limit.
    // At a width of 600 the column is 600 wide, while at 1400 it stays at 900 with 250 free on
    // each side.
    return gui::h_flex().w_full().justify_center().child(
        gui::v_flex().w_full().max_w(px(kContentWidth)).p_x(rems(1.5f)).p_y(rems(1.25f)).child(std::move(child)));
}

// Draws the number in full, without shortening: 1234 shows as "1234". Whether a count should
// appear at all is decided by the caller.
gui::AnyElement count_tag(std::string id, std::uint64_t count, const kit::Theme& theme)
{
    return gui::div()
        .id(std::move(id))
        .p_x(rems(0.375f))
        .rounded_full()
        .bg(theme.colors.muted)
        .text_size(rems(0.6875f))
        .text_color(theme.colors.muted_foreground)
        .child(std::to_string(count));
}

// A bordered pill with an icon and ready-made text; the caller joins the label and the number.
gui::AnyElement fact_tag(std::string id, std::string icon, std::string text, const kit::Theme& theme)
{
    return gui::h_flex()
        .id(std::move(id))
        .items_center()
        .gap(rems(0.375f))
        .p_x(rems(0.625f))
        .p_y(rems(0.25f))
        .rounded_full()
        .border()
        .border_color(theme.colors.border)
        .bg(theme.colors.sidebar)
        .text_size(rems(0.8125f))
        .child(kit::icon(std::move(icon)).size(rems(0.875f)).color(theme.colors.muted_foreground))
        .child(std::move(text));
}

gui::AnyElement info_entry(
    std::string id, std::string icon, std::string label, std::string value, const kit::Theme& theme)
{
    // The minimum width keeps short entries from crowding together in the wrapping row. The value
    // may shrink to nothing, since a flex child otherwise keeps the width of its content and a
    // long value would not be cut off.
    return gui::h_flex()
        .id(std::move(id))
        .items_center()
        .gap(rems(0.375f))
        .min_w(px(200))
        .text_size(rems(0.8125f))
        .child(kit::icon(std::move(icon)).size(rems(0.875f)).color(theme.colors.muted_foreground))
        .child(gui::div().text_color(theme.colors.muted_foreground).child(std::move(label)))
        .child(gui::div().min_w(px(0)).truncate().child(std::move(value)));
}

// The repository's own addresses come from its owner: only web addresses are opened.
kit::ClickHandler open_web_address(std::string url)
{
    // The handler owns its copy of the address, because a click comes after the draw that built
    // it, when the details it was read from may have been replaced.
    return [url = std::move(url)](const gui::ClickEvent&, gui::Window&, gui::App& app) {
        const std::string scheme = ascii_lowercase(std::string_view(url).substr(0, url.find(':')));
        if (scheme == "http" || scheme == "https")
            ui::open_link(app, url);
    };
}

} // namespace

gui::AnyElement GithubRepoPage::render(gui::Window& window, PageContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    // Highlighting finishes outside the draw, so each draw asks for results. New ones call for
    // another draw; if work is only pending, the next animation frame asks again. With neither, no
    // frame is requested and an idle page stops redrawing.
    if (highlight_cache->take_new_highlights())
        cx.notify();
    else if (highlight_cache->has_pending())
        window.request_animation_frame();

    gui::AnyElement body;
    // The Overview is the default, so body is set for an index outside the named tabs too.
    switch (active_tab) {
    case kReadmeTab:
        body = render_readme(window, cx);
        break;
    case kCodeTab:
        body = render_code(window, cx);
        break;
    case kPullRequestsTab:
        body = render_pull_requests(window, cx);
        break;
    case kIssuesTab:
        body = render_issues(window, cx);
        break;
    default:
        body = render_overview(window, cx);
        break;
    }

    // The handlers below are kept by the drawn elements, so they hold the page weakly and do not
    // keep it alive. Each one reaches the page again through update, whose result is dropped on
    // purpose.
    auto weak = cx.weak_entity();
    // Makes one handler for both directions by counting forward only. Going back is kTabCount - 1
    // steps forward: with five tabs, from tab 0 that is (0 + 4) % 5 = 4, the last one. Subtracting
    // 1 from an unsigned 0 would wrap around to a huge number instead.
    auto on_tab = [weak](std::size_t step) {
        return [weak, step](gui::Window& window, gui::App& app) {
            (void)weak.update(app, [&](Page& page, PageContext& cx) {
                // Uses the same set_active_tab as a click on the bar, so keys and mouse have the
                // same effects.
                page.set_active_tab((page.active_tab + step) % kTabCount, window, cx);
            });
            // Marks the action as dealt with, so that an element further out does not react to the
            // same key press as well.
            window.stop_propagation();
        };
    };
    // The header keeps its own height and the content takes the rest. The content's minimum height
    // of 0 lets it become smaller than its body, so a long body scrolls inside it and does not
    // push the page past the window. The focus handle tracked here is also given to the scroll
    // columns of the Overview and the README.
    return gui::v_flex()
        .id("page-github-repo")
        .size_full()
        .bg(theme.colors.background)
        .track_focus(focus_handle_)
        .on_action<NextPageTab>(
            [next = on_tab(1)](const NextPageTab&, gui::Window& window, gui::App& app) { next(window, app); })
        .on_action<PreviousPageTab>([previous = on_tab(kTabCount - 1)](const PreviousPageTab&, gui::Window& window,
                                        gui::App& app) { previous(window, app); })
        .on_action<ShowFileSearch>([weak](const ShowFileSearch&, gui::Window& window, gui::App& app) {
            (void)weak.update(app, [&](Page& page, PageContext& cx) { page.show_file_search_action(window, cx); });
            // Stops here for the same reason as the tab actions, whether or not the page could
            // still be updated.
            window.stop_propagation();
        })
        .child(render_header(window, cx))
        .child(gui::v_flex().id("github-repo-content").flex_1().min_h(px(0)).w_full().child(std::move(body)));
}

gui::AnyElement GithubRepoPage::render_header(gui::Window&, PageContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    auto weak = cx.weak_entity();
    auto title = gui::h_flex()
                     .items_center()
                     .gap(rems(0.5f))
                     .p_x(rems(1))
                     .child(kit::icon_button("repo-back", "arrow-left")
                                .ghost()
                                .small()
                                .tooltip("Back")
                                .on_click([](const gui::ClickEvent&, gui::Window&, gui::App& app) {
                                    // Going back belongs to the app's history, not to this page,
                                    // so this handler needs no weak handle.
                                    NavigationHistory::navigate_back(app);
                                }))
                     .child(kit::icon("book-open").size(rems(1)).color(theme.colors.muted_foreground))
                     .child(gui::div()
                                .id("repo-title")
                                .min_w(px(0))
                                .truncate()
                                .text_size(rems(0.9375f))
                                .font_weight(gui::FontWeight::Semibold)
                                .child(repo_page_title(owner, repo)));
    // No count until the lists answered: a list not fetched yet is not empty.
    auto labelled = [&](std::string label, std::string id, std::optional<std::uint64_t> count) {
        // The row is built first and the tag added only when there is a count. A count of 0 is
        // still a value and draws a "0"; only nullopt leaves the label alone.
        auto tab = gui::h_flex().items_center().gap(rems(0.375f)).child(std::move(label));
        if (count)
            tab.child(count_tag(std::move(id), *count, theme));
        return gui::AnyElement(std::move(tab));
    };
    // Tabs are known by position alone: active_tab goes in as the selected index and a click
    // brings an index back to set_active_tab. The order of these calls must therefore match
    // kReadmeTab, kCodeTab, kPullRequestsTab and kIssuesTab, with the Overview first.
    auto tabs
        = kit::tab_bar("github-repo-tabs")
              .tab("Overview")
              .tab("Readme")
              .tab("Code")
              .tab_element(labelled("Pull Requests", "github-repo-pulls-count", pull_request_tab_count()))
              .tab_element(labelled("Issues", "github-repo-issues-count", issue_tab_count()))
              .selected(active_tab)
              .fade_into(theme.colors.sidebar)
              .on_click([weak](std::size_t index, gui::Window& window, gui::App& app) {
                  (void)weak.update(app, [&](Page& page, PageContext& cx) { page.set_active_tab(index, window, cx); });
              });
    // flex_none keeps the header from being squeezed when the body wants more height.
    return gui::v_flex()
        .id("repo-header")
        .flex_none()
        .gap(rems(0.5f))
        .pt(rems(0.75f))
        .bg(theme.colors.sidebar)
        .child(std::move(title))
        .child(std::move(tabs));
}

// ---- the Overview ----

gui::AnyElement GithubRepoPage::render_overview(gui::Window&, PageContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    // All states of this tab go through the same column with the scroll state from
    // columns.overview. That state belongs to the page, so the position outlives the elements,
    // which are built anew on each draw.
    auto frame = [this](gui::AnyElement child) {
        return gui::AnyElement(kit::scroll_column("github-repo-overview-column",
            gui::div().id("github-repo-overview").child(content_column(std::move(child))), columns.overview,
            focus_handle_)
                                   .size_full());
    };
    // The spinner shows only while there is nothing to show. A reload with details already present
    // leaves them on screen. This check also comes before the error, so a retry without details
    // shows the spinner even if an old error is still set.
    if (!repository_details && details_loading)
        return frame(waiting("github-repo-details-loading", "Loading repository details...", theme));
    // An error takes the place of details that are already loaded, as it is checked before them.
    if (details_error)
        return frame(note("github-repo-details-error", *details_error, theme.colors.danger));
    // Reached when nothing is loading, nothing failed and nothing was loaded. Past this check the
    // optional holds a value, which the reference below needs.
    if (!repository_details)
        return frame(note("github-repo-empty", "No repository selected", theme.colors.muted_foreground));
    const api::GithubRepositoryDetails& details = *repository_details;

    // The text column may shrink to nothing, so a long repository name is cut off with the avatar
    // still in view.
    auto identity = gui::h_flex()
                        .items_center()
                        .gap(rems(0.875f))
                        .child(kit::avatar(details.owner.login)
                                   .id("github-repo-avatar")
                                   .image(details.owner.avatar_url)
                                   .size(px(52)))
                        .child(gui::v_flex()
                                   .min_w(px(0))
                                   .gap(rems(0.125f))
                                   .child(gui::div()
                                              .id("github-repo-full-name")
                                              .truncate()
                                              .text_size(rems(1.375f))
                                              .font_weight(gui::FontWeight::Semibold)
                                              .child(details.full_name))
                                   .child(gui::div()
                                              .id("github-repo-owner")
                                              .truncate()
                                              .text_size(rems(0.875f))
                                              .text_color(theme.colors.muted_foreground)
                                              .child(details.owner.login)));

    // Decides the colour, while text_or decides the words. Both treat blank text as missing, so
    // the fallback sentence appears in the muted colour and a real description in the normal one.
    const bool has_description = has_visible_text(details.description);
    auto description = gui::div()
                           .id("github-repo-description")
                           .text_size(rems(0.9375f))
                           .whitespace_normal()
                           .text_color(has_description ? theme.colors.foreground : theme.colors.muted_foreground)
                           .child(text_or(details.description, "No description provided."));

    // Guards both uses of the homepage further down, the button and the info entry; each reads the
    // optional directly and must stay behind this check.
    const bool has_homepage = has_visible_text(details.homepage);
    auto buttons = gui::h_flex()
                       .flex_wrap()
                       .gap(rems(0.5f))
                       .child(kit::button("repo-open-on-github")
                                  .label("Open on GitHub")
                                  .icon("external-link")
                                  .outline()
                                  .small()
                                  .on_click(open_web_address(details.html_url)));
    // Added after the chain, so a repository without a homepage gets no empty button. The label is
    // the trimmed address, and the click goes through the same scheme check as the GitHub button.
    if (has_homepage)
        buttons.child(kit::button("repo-open-homepage")
                          .label(std::string(trim_unicode_whitespace(*details.homepage)))
                          .icon("external-link")
                          .ghost()
                          .small()
                          .on_click(open_web_address(*details.homepage)));

    // Watchers come from subscribers_count because GitHub's own watchers_count repeats the number
    // of stars. GitHub also counts open pull requests as open issues, so this number can be higher
    // than the one on the Issues tab.
    auto facts = gui::h_flex()
                     .flex_wrap()
                     .gap(rems(0.5f))
                     .child(fact_tag("github-repo-stars", "icons/star.svg",
                         "Stars " + std::to_string(details.stargazers_count), theme))
                     .child(fact_tag("github-repo-forks", "icons/git-fork.svg",
                         "Forks " + std::to_string(details.forks_count), theme))
                     .child(fact_tag("github-repo-watchers", "icons/eye.svg",
                         "Watchers " + std::to_string(details.subscribers_count), theme))
                     .child(fact_tag("github-repo-open-issues", "icons/circle-dot.svg",
                         "Open issues " + std::to_string(details.open_issues_count), theme));

    // Missing values are handled entry by entry: a blank language and an absent license both read
    // "Unknown", and an absent push date is passed on as nullopt for the formatter to word. The
    // date is passed as a view into details, which lives through the call. The size arrives in KB,
    // so 5120 shows as "5.0 MB".
    auto entries = gui::h_flex()
                       .flex_wrap()
                       .gap_x(rems(1.5f))
                       .gap_y(rems(0.625f))
                       .child(info_entry("github-repo-language", "icons/languages.svg",
                           "Language:", text_or(details.language, "Unknown"), theme))
                       .child(info_entry("github-repo-license", "icons/scale.svg",
                           "License:", details.license ? details.license->name : std::string("Unknown"), theme))
                       .child(info_entry("github-repo-default-branch", "icons/git-branch.svg",
                           "Default branch:", details.default_branch, theme))
                       .child(info_entry("github-repo-last-push", "icons/calendar.svg", "Last push:",
                           format_long_date_opt(
                               details.pushed_at ? std::optional<std::string_view>(*details.pushed_at) : std::nullopt),
                           theme))
                       .child(info_entry("github-repo-size", "icons/hard-drive.svg",
                           "Size:", repository_size_text(details.size), theme));
    // Comes last in the wrapping row, and only with a visible address, so no bare "Homepage:"
    // label is drawn.
    if (has_homepage)
        entries.child(info_entry("github-repo-homepage", "icons/globe.svg", "Homepage:", *details.homepage, theme));
    // The card wraps the finished entries, so the homepage entry has to be added before this
    // point, where entries is moved away.
    auto info
        = gui::v_flex()
              .id("github-repo-info")
              .gap(rems(0.75f))
              .p(rems(1))
              .rounded(px(theme.radius))
              .border()
              .border_color(theme.colors.border)
              .bg(theme.colors.sidebar)
              .child(gui::div().text_size(rems(0.875f)).font_weight(gui::FontWeight::Semibold).child("Repository info"))
              .child(std::move(entries));

    // The order of these calls is the order on the page from top to bottom. Each part is moved in
    // and must not be used afterwards.
    return frame(gui::v_flex()
                     .id("github-repo-details")
                     .gap(rems(1.125f))
                     .child(std::move(identity))
                     .child(std::move(description))
                     .child(std::move(buttons))
                     .child(std::move(facts))
                     .child(std::move(info)));
}

// ---- the README ----

gfm_markdown_viewer::MarkdownRenderOptions GithubRepoPage::readme_markdown_options(PageContext& cx)
{
    auto weak = cx.weak_entity();
    // The link handler runs long after this method has returned, so it holds the page weakly. The
    // viewer state and the highlight cache are the page's own, shared from draw to draw; a new
    // cache here would lose finished highlights and the pending check in render would not see the
    // work.
    auto options = gfm_markdown_viewer::MarkdownRenderOptions::with_on_link(
        [weak](const std::string& url, gui::Window& window, gui::App& app) {
            // Stays false when the page is gone or does not take the link, and so tells the viewer
            // that nobody dealt with it. Capturing it by reference works because update runs the
            // callback before it returns.
            bool handled = false;
            (void)weak.update(
                app, [&](Page& page, PageContext& cx) { handled = page.handle_readme_gfm_link(url, window, cx); });
            return handled;
        })
                       .with_state(readme.render_state())
                       .with_syntax_cache(highlight_cache)
                       .with_asset_url_resolver(github_shared::make_asset_url_resolver(api_client_))
                       .with_github_issue_reference_context(owner, repo);
    options.full_height_code_blocks = true;
    // The seed must be the same on every draw, or element ids would change under the viewer. It
    // follows the owner, repository and branch, so another branch gets other ids, while a change
    // of ASCII case alone does not.
    options.id_seed = readme_document_key(owner, repo, readme.branch());
    // Relative images start from the README's folder: for acme/widgets on main with docs/README.md
    // the base ends in "acme/widgets/main/docs/". Without a branch there is no base.
    options.image_base_url = readme_image_base_url(owner, repo, readme.branch(), readme.path());
    return options;
}

gui::AnyElement GithubRepoPage::render_readme(gui::Window& window, PageContext& cx)
{
    const kit::Theme& theme = kit::Theme::of(cx);
    gui::AnyElement content;
    // The order matters: loading hides an older README or error, and an error hides older content.
    // Only when neither applies does absent content mean that the branch has no README. The last
    // branch can then read the content without a further check. It draws the parsed document if
    // there is one and otherwise hands over the raw text, with the same options either way.
    if (readme.loading())
        content = waiting("github-repo-readme-loading", "Loading README...", theme);
    else if (readme.error())
        content = note("github-repo-readme-error", *readme.error(), theme.colors.danger);
    else if (!readme.content())
        content = note("github-repo-readme-empty", "No README found for this branch", theme.colors.muted_foreground);
    else
        content = gui::div()
                      .id("github-repo-readme-body")
                      .w_full()
                      .p(rems(1.5f))
                      .rounded(px(theme.radius))
                      .border()
                      .border_color(theme.colors.border)
                      .child(readme.document() ? gfm_markdown_viewer::render_parsed_markdown(
                                 readme.document(), readme_markdown_options(cx), window, cx)
                                               : gfm_markdown_viewer::render_markdown(
                                                   *readme.content(), readme_markdown_options(cx), window, cx));
    // The scroll state comes from readme and not from this draw, so the reading position survives
    // redraws. The loading, error and empty states sit in the same column.
    return kit::scroll_column("github-repo-readme-column",
        gui::div()
            .id("github-repo-readme-scroll")
            .child(gui::v_flex().w_full().child(content_column(std::move(content)))),
        readme.scroll(), focus_handle_)
        .size_full();
}

} // namespace workspace::github_repo_page
