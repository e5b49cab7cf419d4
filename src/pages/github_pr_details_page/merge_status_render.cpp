// The merge panel's status (merge_panel.h): the review row, the checks card and the
// conflicts row, or their skeleton while the first answers are on their way; and the
// Overview's skeleton.

#include <chrono>
#include <cmath>

#include "gui/div.h"
#include "gui/img.h"
#include "gui/remote_image.h"
#include "gui/window.h"
#include "kit/button.h"
#include "kit/icon.h"
#include "kit/skeleton.h"
#include "kit/theme.h"
#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "pages/github_pr_details_page/link_routing.h"
#include "pages/github_pr_details_page/merge_panel.h"
#include "pages/github_pr_details_page/merge_status.h"
#include "pages/github_pr_details_page/overview_style.h"
#include "workspace/core/unicode_text.h"

namespace workspace::github_pr_details_page {
namespace {

using gui::px;
using gui::rems;
using Page = GithubPrDetailsPage;
using PageContext = gui::Context<GithubPrDetailsPage>;
using State = api::GithubPullRequestChecksRollupState;

// With radius 14 and stroke 5 the ring runs from 11.5 to 16.5 px off the centre, so it fits the 36
// px square with 1.5 px to spare. The diameters 23 and 33 in paint are these two edges written
// out, so they have to change together with the radius or the stroke.
constexpr float kDonutSize = 36;
constexpr float kDonutRadius = 14;
constexpr float kDonutStroke = 5;
// About 0.001 rad short of a full turn (6.2831853), so a span that lost a little to float rounding
// still counts as closed.
constexpr float kNearlyFullTurn = 6.2821856f;

// The checks donut: arcs stroked along a circle, their ends rounded with small discs; a
// single arc is a ring.
class ChecksDonut final : public gui::Element {
public:
    // The colours are copied out of the theme by value, so painting, which comes later, holds no
    // reference to it.
    ChecksDonut(std::vector<DonutArc> arcs, OverviewColors colors, const kit::Theme& theme)
        : arcs_(std::move(arcs))
        , colors_(colors)
        , empty_(theme.colors.muted_foreground)
        , background_(theme.colors.background)
    {
        // Scales the alpha the theme chose instead of replacing it: 1.0 becomes 0.3, and an
        // already translucent 0.5 becomes 0.15.
        empty_.a *= 0.3f;
    }

    // Asks for a fixed square and forbids shrinking, because paint takes the centre and the radius
    // from the constants and not from the size it is given. In a squeezed box the ring would spill
    // over.
    gui::LayoutId request_layout(gui::Window& window, gui::App&) override
    {
        gui::Style style;
        style.width = style.height = px(kDonutSize);
        style.shrink = 0;
        return window.request_layout(style, {});
    }

    void paint(gui::Bounds bounds, gui::Window& window, gui::App&) override
    {
        const gui::Point centre { bounds.left() + kDonutSize / 2, bounds.top() + kDonutSize / 2 };
        // A lone arc becomes a closed ring without its angles being read: a filled disc in its
        // colour, then a smaller one in the background colour that forms the hole, so the order
        // matters. This is also how an empty summary looks, since donut_arcs(0, 0, 0) returns a
        // single Empty arc.
        if (arcs_.size() == 1) {
            disc(window, centre, 33, color(arcs_[0].color));
            disc(window, centre, 23, background_);
            return;
        }
        for (const DonutArc& arc : arcs_) {
            const gui::Hsla c = color(arc.color);
            // An arc this long almost meets its own start, so it is stroked as two halves that
            // share the middle point. Each half stays an open path well short of a full circle.
            if (arc.end - arc.start >= kNearlyFullTurn) {
                const float middle = (arc.start + arc.end) / 2;
                stroke(window, centre, arc.start, middle, c);
                stroke(window, centre, middle, arc.end, c);
            } else {
                stroke(window, centre, arc.start, arc.end, c);
            }
            // A disc as wide as the stroke turns the flat end into a round one and reaches 2.5 px
            // past it. At radius 14, the 0.25 rad that donut_arcs leaves free at each end of a
            // normal arc makes 7 px between two neighbours, so about 2 px stay visible between
            // their caps.
            disc(window, on_circle(centre, arc.start), kDonutStroke, c);
            disc(window, on_circle(centre, arc.end), kDonutStroke, c);
        }
    }

private:
    // Empty leaves the switch and gets the faded colour, and so would a value added to the enum
    // without a case here.
    gui::Hsla color(DonutColor c) const
    {
        switch (c) {
        case DonutColor::Failure:
            return colors_.danger;
        case DonutColor::Pending:
            return colors_.pending;
        case DonutColor::Success:
            return colors_.success;
        case DonutColor::Empty:
            break;
        }
        return empty_;
    }
    // Angles are in radians and y grows downward, so a growing angle moves clockwise: 0 is the
    // rightmost point and -pi/2 the top.
    static gui::Point on_circle(gui::Point centre, float angle)
    {
        return { centre.x + kDonutRadius * std::cos(angle), centre.y + kDonutRadius * std::sin(angle) };
    }
    // Approximates the arc by straight segments of at most 0.08 rad. A span of 1.07 gives
    // ceil(13.4) = 14 segments and 15 points. The minimum of 2 keeps the division below away from
    // zero and gives even a tiny arc a path with a middle point.
    static void stroke(gui::Window& window, gui::Point centre, float from, float to, gui::Hsla color)
    {
        const int steps = std::max(2, int(std::ceil((to - from) / 0.08f)));
        std::vector<gui::Point> points;
        points.reserve(std::size_t(steps) + 1);
        for (int i = 0; i <= steps; ++i)
            points.push_back(on_circle(centre, from + (to - from) * float(i) / float(steps)));
        window.paint_path(std::move(points), color, kDonutStroke);
    }
    // A square whose corner radius is half its side is a circle. The caller passes a diameter,
    // while the bounds need the top left corner, hence the step back by r.
    static void disc(gui::Window& window, gui::Point centre, float diameter, gui::Hsla color)
    {
        const float r = diameter / 2;
        window.paint_quad({ gui::Bounds { { centre.x - r, centre.y - r }, { diameter, diameter } },
            gui::Corners<float> { r, r, r, r }, color, {}, color });
    }

    std::vector<DonutArc> arcs_;
    OverviewColors colors_;
    gui::Hsla empty_;
    gui::Hsla background_;
};

// The three icons share one size, and Dot is a plain filled circle of 10 px instead of an icon
// file. It is also the result for a value without a case, as it stands after the switch.
gui::AnyElement status_icon(StatusIcon icon, const OverviewColors& colors, const kit::Theme& theme)
{
    switch (icon) {
    case StatusIcon::CircleCheck:
        return kit::icon("icons/circle-check.svg").size(rems(1.25f)).color(colors.success);
    case StatusIcon::CircleX:
        return kit::icon("circle-x").size(rems(1.25f)).color(colors.danger);
    case StatusIcon::GitMerge:
        return kit::icon("icons/git-merge.svg").size(rems(1.25f)).color(colors.merged);
    case StatusIcon::Dot:
        break;
    }
    (void)theme;
    return gui::div().size(px(10)).rounded_full().bg(colors.attention);
}

// A status row of the panel whose answer is on its way: icon, title and description bars.
gui::Div status_row_skeleton(bool bordered, float title_width, float description_width, const kit::Theme& theme)
{
    // The padding, the gap and the 36 px circle match status_row, so the text column begins at the
    // same x when the real row takes the place of this one.
    auto row = gui::h_flex().w_full().items_center().gap(rems(0.75f)).p(rems(0.75f));
    if (bordered)
        row.border_t().border_color(theme.colors.border);
    return std::move(row)
        .child(kit::skeleton().size(px(36)).rounded(px(18)))
        .child(gui::v_flex()
                   .gap(rems(0.25f))
                   .child(kit::skeleton().w(px(title_width)).h(px(16)))
                   .child(kit::skeleton().w(px(description_width)).h(px(14))));
}

// The form used inside the two full skeletons, where the rows need no id of their own.
gui::AnyElement skeleton_row(bool bordered, const kit::Theme& theme)
{
    return status_row_skeleton(bordered, 160, 120, theme);
}

// The form for a single row that waits inside the real panel among rows already answered; the id
// tells the review's placeholder from the checks' one.
gui::AnyElement status_skeleton_row(const char* id, bool bordered, const kit::Theme& theme)
{
    return status_row_skeleton(bordered, 140, 220, theme).id(id);
}

gui::AnyElement bar(float width, float height)
{
    return kit::skeleton().w(px(width)).h(px(height));
}

gui::AnyElement muted_text(std::string text, const kit::Theme& theme)
{
    return gui::div().text_size(rems(0.875f)).text_color(theme.colors.muted_foreground).child(std::move(text));
}

// Builds one answered row: the icon centred in a 36 px box, title over description, and an
// optional action at the right edge. Pass bordered for a row that has another above it; the line
// is drawn on top, so the first row must not ask for it.
gui::AnyElement status_row(std::string id, std::string title, std::string description, gui::AnyElement icon,
    bool bordered, std::optional<gui::AnyElement> action, const kit::Theme& theme)
{
    auto row = gui::h_flex().id(std::move(id)).w_full().items_start().justify_between().gap(rems(0.75f)).p(rems(0.75f));
    if (bordered)
        row.border_t().border_color(theme.colors.border);
    // A flex item does not shrink below its content unless its minimum width is lifted. Both this
    // group and the text column inside it need min_w(0), or a long description would push the
    // action out of the row.
    row.child(gui::h_flex()
                  .items_center()
                  .gap(rems(0.75f))
                  .min_w(px(0))
                  .child(gui::h_flex().size(px(36)).flex_none().items_center().justify_center().child(std::move(icon)))
                  .child(gui::v_flex()
                             .min_w(px(0))
                             .child(gui::div().font_weight(gui::FontWeight::Medium).child(std::move(title)))
                             .child(gui::div()
                                        .text_size(rems(0.875f))
                                        .text_color(theme.colors.muted_foreground)
                                        .child(std::move(description)))));
    if (action)
        row.child(std::move(*action));
    return row;
}

// Builds one line of the open checks card: state mark, badge of the reporting app, then name,
// duration and detail. The row data lives only as long as the render call, so whatever the click
// handler needs has to be copied out of it.
gui::AnyElement check_row(const OverviewCheckRow& row, bool last, const kit::Theme& theme)
{
    const OverviewColors colors = OverviewColors::of(theme);
    gui::AnyElement mark;
    // Success and failure get an icon; whatever other state arrives is shown as a hollow ring in
    // the pending colour.
    if (row.state == State::Success)
        mark = kit::icon("icons/circle-check.svg").size(rems(1)).color(colors.success);
    else if (row.state == State::Failure)
        mark = kit::icon("circle-x").size(rems(1)).color(colors.danger);
    else
        mark = gui::div().size(px(8)).rounded_full().border().border_color(colors.pending);

    // A missing text does not match. The search ignores ASCII case and accepts the word anywhere,
    // so a slug such as "My-GitHub-App" counts.
    auto contains_github = [](const std::optional<std::string>& text) {
        return text && ascii_lowercase(*text).find("github") != std::string::npos;
    };
    auto badge = gui::h_flex()
                     .size(px(26))
                     .flex_none()
                     .items_center()
                     .justify_center()
                     .rounded(px(6))
                     .border()
                     .border_color(theme.colors.border)
                     .bg(theme.colors.muted)
                     .overflow_hidden();
    // The badge is chosen in order: the bundled GitHub icon, then the app's avatar, then a letter.
    // An app that matches by slug or name therefore never has its avatar requested, and a blank
    // avatar address falls through to the letter.
    if (contains_github(row.app_slug) || contains_github(row.app_name)) {
        badge.child(kit::icon("github").size(rems(1)));
    } else if (row.app_avatar_url && !trim_unicode_whitespace(*row.app_avatar_url).empty()) {
        badge.child(gui::img(gui::remote_image(*row.app_avatar_url)).size(px(24)));
    } else {
        // The first of app name, slug and check name that is present supplies the letter. Present
        // but empty also counts, and then the badge reads "C".
        const std::string& source = row.app_name ? *row.app_name : row.app_slug ? *row.app_slug : row.name;
        std::string letter = source.empty() ? "C" : ascii_lowercase(source.substr(0, 1));
        // Lowercasing first and raising a to z afterwards gives "deploy" and "Deploy" the same
        // "D". A first character outside that range, as in "3d-lint", is taken from the source as
        // it is.
        if (!letter.empty() && letter[0] >= 'a' && letter[0] <= 'z')
            letter[0] = char(letter[0] - 'a' + 'A');
        else if (!source.empty())
            letter = source.substr(0, 1);
        badge.child(gui::div().font_weight(gui::FontWeight::Medium).text_size(rems(0.75f)).child(std::move(letter)));
    }

    // This group takes the width left over by mark and badge. Name and detail may be cut short,
    // while the duration between them is not marked for truncation.
    auto line = gui::h_flex()
                    .flex_1()
                    .min_w(px(0))
                    .overflow_hidden()
                    .items_center()
                    .gap(rems(0.25f))
                    .text_size(rems(0.875f))
                    .child(gui::div().font_weight(gui::FontWeight::Medium).truncate().child(row.name));
    if (row.duration_label)
        line.child(gui::div().text_color(theme.colors.muted_foreground).child("-"))
            .child(gui::div().text_color(theme.colors.muted_foreground).child(*row.duration_label));
    if (row.detail)
        line.child(gui::div().text_color(theme.colors.muted_foreground).child("•"))
            .child(gui::div().text_color(theme.colors.muted_foreground).truncate().child(*row.detail));

    auto element = gui::h_flex()
                       .id("github-pr-overview-check-row-" + row.id)
                       .w_full()
                       .items_center()
                       .gap(rems(0.75f))
                       .p_x(rems(1))
                       .p_y(rems(0.5f))
                       .child(gui::h_flex().w(px(22)).flex_none().justify_center().child(std::move(mark)))
                       .child(std::move(badge))
                       .child(std::move(line));
    // The line below separates a row from the next one, so the last row goes without. Its alpha is
    // reduced to 65% of the border's to keep it weaker than the card's own edges.
    if (!last) {
        auto border = theme.colors.border;
        border.a *= 0.65f;
        element.border_b().border_color(border);
    }
    // A third party's address: opened only with http or https.
    if (row.url && is_web_link(*row.url)) {
        // Cursor, hover and click are added together, so a row without a usable link does not look
        // clickable. The handler owns its trimmed copy of the address, because it runs after the
        // row it was built from is gone.
        auto hover = theme.colors.list_hover;
        element.cursor_pointer()
            .hover([hover](gui::Style& style) { style.background = hover; })
            .on_click([url = std::string(trim_unicode_whitespace(*row.url))](
                          const gui::ClickEvent&, gui::Window&, gui::App& app) { app.open_url(url); });
    }
    return element;
}

} // namespace

// Needs nothing but the theme, so it can be drawn before the page holds any data. The bar sizes
// are fixed numbers that imitate the finished layout; when that layout changes they have to be
// adjusted by hand, or the content will jump as it arrives.
gui::AnyElement GithubPrDetailsPage::render_overview_skeleton(const kit::Theme& theme)
{
    auto line = [] { return gui::h_flex().items_center().gap(rems(0.5f)); };
    auto column
        = gui::v_flex()
              .id("pr-overview-skeleton")
              .w_full()
              .max_w(px(1100))
              .gap(rems(0.875f))
              .child(line()
                         .child(kit::skeleton().size(px(24)).rounded(px(12)))
                         .child(bar(100, 16))
                         .child(bar(120, 16))
                         .child(bar(110, 16)))
              .child(line()
                         .child(bar(50, 14))
                         .child(bar(80, 16))
                         .child(muted_text("•", theme))
                         .child(bar(55, 14))
                         .child(bar(60, 16))
                         .child(muted_text("•", theme))
                         .child(bar(50, 16)))
              .child(line()
                         .child(bar(40, 14))
                         .child(bar(160, 16))
                         .child(kit::icon("arrow-right").size(rems(0.75f)).color(theme.colors.muted_foreground))
                         .child(bar(40, 14))
                         .child(bar(60, 16))
                         .child(bar(90, 16)))
              .child(gui::h_flex()
                         .gap(rems(2))
                         .child(gui::v_flex().gap(rems(0.25f)).child(bar(80, 14)).child(bar(100, 14)))
                         .child(gui::v_flex().gap(rems(0.25f)).child(bar(75, 14)).child(bar(100, 14))))
              .child(gui::v_flex()
                         .gap(rems(0.5f))
                         .child(kit::skeleton().w(gui::relative(1)).h(px(14)))
                         .child(bar(300, 14))
                         .child(bar(200, 14)))
              .child(gui::v_flex()
                         .w_full()
                         .border()
                         .border_color(theme.colors.border)
                         .rounded(px(8))
                         .child(skeleton_row(false, theme))
                         .child(gui::h_flex()
                                    .w_full()
                                    .items_center()
                                    .gap(rems(0.75f))
                                    .p(rems(0.75f))
                                    .border_t()
                                    .border_color(theme.colors.border)
                                    .child(gui::h_flex().size(px(36)).items_center().justify_center().child(
                                        kit::skeleton().size(px(20)).rounded(px(10))))
                                    .child(gui::v_flex().gap(rems(0.25f)).child(bar(200, 16)).child(bar(260, 14)))));
    // The column is limited to 1100 px, and this full-width wrapper centres it in a wider window.
    return gui::h_flex().w_full().justify_center().p_x(rems(2.5f)).pt(px(30)).child(std::move(column));
}

// Puts the rows together from whatever the record holds at this moment. It returns nullopt when
// there is nothing to show and neither reviews nor readiness are loading, so the caller can leave
// the panel out. record.details is dereferenced unchecked and has to be set before the call.
std::optional<gui::AnyElement> MergePanel::render_status(GithubPrDetailsPage& page, PageContext& cx) const
{
    gui::App& app = cx;
    const PrRecord& record = page.record();
    const kit::Theme& theme = kit::Theme::of(app);
    const OverviewColors colors = OverviewColors::of(theme);
    const api::GithubPullRequestDetails& details = *record.details;
    // The review row concludes from the reviews and the readiness: before both first
    // landed it is a skeleton, not a verdict drawn from an empty list.
    const bool review_pending = (record.reviews_loading && !record.reviews_answered)
        || (record.merge_readiness_loading && !record.merge_readiness);
    // Without a list of reviews only the readiness can speak: requested reviewers alone
    // would read as "Awaiting review" whatever the reviewers said.
    const auto review = review_pending
        ? std::nullopt
        : review_status(
            record.reviews_listed ? page.people().reviewers(page, app) : OverviewReviewers {}, record.merge_readiness);
    const auto conflicts = conflicts_state(details, record.merge_readiness);
    // A summary, a running request or an error each give the checks a row; with none of the three
    // the area is left out.
    const bool checks_area = record.checks || record.checks_loading || record.checks_error;

    // Nothing can be concluded yet. While a request runs, two placeholder rows stand in for the
    // panel; once both are done there is nothing to wait for and the panel disappears. A pending
    // review row cannot be lost here, since it implies that one of the two flags is set.
    if (!checks_area && !review && !conflicts) {
        if (!record.merge_readiness_loading && !record.reviews_loading)
            return std::nullopt;
        return gui::AnyElement(gui::v_flex()
                                   .id("github-pr-overview-status-skeleton")
                                   .border()
                                   .border_color(theme.colors.border)
                                   .rounded(px(8))
                                   .child(skeleton_row(false, theme))
                                   .child(skeleton_row(true, theme)));
    }

    // Clipping keeps the backgrounds of the rows, such as the header's hover colour, inside the
    // rounded corners.
    auto panel = gui::v_flex()
                     .id("github-pr-overview-status")
                     .border()
                     .border_color(theme.colors.border)
                     .rounded(px(8))
                     .overflow_hidden();
    // Records whether a row already stands above, and is handed on as bordered. If the review row
    // is missing, the checks row comes first and draws no line against the panel's own border.
    bool preceded = false;
    if (review_pending) {
        panel.child(status_skeleton_row("github-pr-overview-review-status-loading", false, theme));
        preceded = true;
    } else if (review) {
        panel.child(status_row("github-pr-overview-review-status", review->title, review->description,
            status_icon(review->icon, colors, theme), false, std::nullopt, theme));
        preceded = true;
    }
    if (checks_area) {
        // A summary already held wins over both a reload and its error: the first two branches ask
        // for its absence. As checks_area is true, exactly one of the three branches runs, so
        // preceded may be set after them without a check.
        if (record.checks_loading && !record.checks) {
            panel.child(status_skeleton_row("github-pr-overview-checks-loading", preceded, theme));
        } else if (record.checks_error && !record.checks) {
            panel.child(status_row("github-pr-overview-checks-error", "Checks could not be loaded",
                *record.checks_error, status_icon(StatusIcon::CircleX, colors, theme), preceded, std::nullopt, theme));
        } else if (record.checks) {
            panel.child(render_checks_card(*record.checks, preceded, cx));
        }
        preceded = true;
    }
    if (conflicts) {
        // The clone panel is asked for an action only in the two states that call for work on the
        // branch; in the others the row is text alone.
        std::optional<gui::AnyElement> action;
        if (conflicts->state == ConflictsState::Conflicts || conflicts->state == ConflictsState::OutOfDate)
            action = page.clone_panel().render_conflicts_action(page, *conflicts, cx);
        panel.child(
            status_row("github-pr-overview-conflicts-status", conflicts->text.title, conflicts->text.description,
                status_icon(conflicts->text.icon, colors, theme), preceded, std::move(action), theme));
    }
    return gui::AnyElement(std::move(panel));
}

// Draws the checks card: a header that is there whether the card is open or not, and below it,
// when open, one row for each check. Clicking does not change what was built here; it flips the
// flag on the page's merge panel, and the next render reads it.
gui::AnyElement MergePanel::render_checks_card(
    const api::GithubPullRequestChecksSummary& summary, bool bordered, PageContext& cx) const
{
    gui::App& app = cx;
    const kit::Theme& theme = kit::Theme::of(app);
    const OverviewColors colors = OverviewColors::of(theme);
    // The click handlers hold the page weakly, so a handler kept by the window does not keep the
    // page alive. The flag is read at the time of the click and not captured as drawn, so two
    // quick clicks flip it twice.
    auto weak = cx.weak_entity();
    auto toggle = [weak](gui::App& app) {
        (void)weak.update(app,
            [](Page& page, PageContext& cx) { page.merge().set_checks_expanded(!page.merge().checks_expanded(), cx); });
    };
    const bool open = checks_expanded_;

    // The counts go in the order failed, pending, successful. They are plain numbers, so swapping
    // two would compile and only show as wrong colours. The box is positioned so that the centre
    // mark can lie over the ring.
    auto donut
        = gui::div()
              .relative_position()
              .size(px(kDonutSize))
              .flex_none()
              .child(ChecksDonut(
                  donut_arcs(summary.failed_checks, summary.pending_checks, summary.successful_checks), colors, theme));
    // The mark appears when a single state covers the total: 4 of 4 passed gives a check, 3 of 4
    // gives none. Without the guard an empty summary would compare 0 with 0 and show the check as
    // if everything had passed.
    if (summary.total_checks > 0) {
        std::optional<gui::AnyElement> centre;
        if (summary.successful_checks == summary.total_checks)
            centre = kit::icon("icons/check.svg").size(rems(0.75f)).color(colors.success);
        else if (summary.pending_checks == summary.total_checks)
            centre = gui::div().size(px(6)).rounded_full().bg(colors.pending);
        else if (summary.failed_checks == summary.total_checks)
            centre = kit::icon("x").size(rems(0.75f)).color(colors.danger);
        if (centre)
            donut.child(
                gui::h_flex().absolute().inset(px(0)).items_center().justify_center().child(std::move(*centre)));
    }

    auto hover = theme.colors.muted;
    hover.a *= 0.35f;
    auto header
        = gui::h_flex()
              .id("github-pr-overview-checks-header")
              .w_full()
              .items_center()
              .justify_between()
              .gap(rems(0.75f))
              .p(rems(0.75f))
              .cursor_pointer()
              .hover([hover](gui::Style& style) { style.background = hover; })
              .on_click([toggle](const gui::ClickEvent&, gui::Window&, gui::App& app) { toggle(app); })
              .child(gui::h_flex()
                         .items_center()
                         .gap(rems(0.75f))
                         .min_w(px(0))
                         .child(std::move(donut))
                         .child(gui::v_flex()
                                    .min_w(px(0))
                                    .child(gui::div()
                                               .id("github-pr-overview-checks-title")
                                               .font_weight(gui::FontWeight::Medium)
                                               .truncate()
                                               .child(checks_title(summary)))
                                    .child(gui::div()
                                               .id("github-pr-overview-checks-subtitle")
                                               .text_size(rems(0.875f))
                                               .text_color(theme.colors.muted_foreground)
                                               .truncate()
                                               .child(checks_subtitle(summary)))))
              .child(
                  gui::div()
                      .on_mouse_down(gui::MouseButton::Left,
                          [](const gui::MouseDownEvent&, gui::Window& window, gui::App&) { window.stop_propagation(); })
                      .child(kit::button("github-pr-overview-checks-toggle")
                                 .ghost()
                                 .small()
                                 .label(open ? "Hide" : "Details")
                                 .icon(open ? "chevron-up" : "chevron-down")
                                 .on_click([toggle](const gui::ClickEvent&, gui::Window& window, gui::App& app) {
                                     // The button lies inside the header, which toggles on click
                                     // too. If the click went on to the header, the card would
                                     // flip twice and seem not to react; the wrapper around the
                                     // button holds back the left mouse press for the same reason.
                                     toggle(app);
                                     window.stop_propagation();
                                 })));
    if (bordered)
        header.border_t().border_color(theme.colors.border);

    auto card = gui::v_flex().id("github-pr-overview-checks").w_full().child(std::move(header));
    // A closed card ends here, so its rows are neither collected nor sorted.
    if (!open)
        return card;
    auto body_bg = theme.colors.muted;
    body_bg.a *= 0.45f;
    auto body = gui::v_flex().w_full().border_t().border_color(theme.colors.border).bg(body_bg);
    // The clock is read once for the whole list, so running checks are measured against the same
    // instant. Their durations are as of this render.
    const auto rows = overview_check_rows(summary, std::chrono::system_clock::now());
    // The summary can carry totals without a single entry to list, and then this sentence stands
    // where the rows would be. The loop below does not run in that case.
    if (rows.empty())
        body.child(gui::div()
                       .p_x(rems(1))
                       .p_y(rems(0.75f))
                       .text_size(rems(0.875f))
                       .text_color(theme.colors.muted_foreground)
                       .child("GitHub has not reported individual check details."));
    for (std::size_t i = 0; i < rows.size(); ++i)
        body.child(check_row(rows[i], i + 1 == rows.size(), theme));
    card.child(std::move(body));
    return card;
}

} // namespace workspace::github_pr_details_page
