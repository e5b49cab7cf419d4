/*
 * Turns pull request and label records into the elements of a list row. Most choices follow from
 * one display state, worked out from the record first and then handed to the functions that pick
 * the icon, colour, chip and phrase. The row body joins these with the author and up to four label
 * chips. Label chips take a separate path: the label's colour is parsed, tinted for the theme and
 * corrected for contrast, with a plain secondary tag when that gives no colours. Nothing is kept
 * between calls, so a row changes only with its record, the theme and the clock.
 */
#include "pages/github_shared/pull_request_rows.h"

#include "kit/icon.h"
#include "ui/color_contrast.h"
#include "ui/color_mix.h"
#include "ui/text_match.h"
#include "ui/ui_icon_name.h"
#include "workspace/common/date_format.h"

namespace workspace::github_shared {

namespace {

using ui::icons::UiIconName;

// The hue goes in as degrees and is scaled to the 0 to 1 range that `gui::hsla` is given, so 270
// becomes 0.75. Alpha is fixed at 1.
gui::Hsla hsl(float degrees, float saturation, float lightness)
{
    return gui::hsla(degrees / 360, saturation, lightness, 1);
}

// Asked for on top of a least contrast, so that colours rounded to 8-bit pixels keep it.
constexpr float kPixelRoundingMargin = 0.05f;

// Missing, empty and all-white-space text count alike. A false result therefore also means that
// the optional holds a value, which `state_phrase` relies on when it dereferences.
bool is_blank(const std::optional<std::string>& text)
{
    return !text || ui::trim_unicode(*text).empty();
}

} // namespace

gui::AnyElement row_meta_text(std::string text, const kit::Theme& theme)
{
    // Keeps its full width when the line is short of room, so that the shrinking falls to the
    // tail.
    return gui::div().flex_none().text_color(theme.colors.muted_foreground).child(std::move(text));
}

gui::AnyElement row_meta_tail(std::string text, const kit::Theme& theme)
{
    // A flex item does not shrink below its content by default. The zero minimum width lifts that,
    // and without it `truncate` would have nothing to cut.
    return gui::div().min_w(gui::px(0)).truncate().text_color(theme.colors.muted_foreground).child(std::move(text));
}

gui::AnyElement row_comment_count(std::uint64_t count, const kit::Theme& theme)
{
    const auto& c = theme.colors;
    return gui::h_flex()
        .flex_none()
        .items_center()
        .gap(gui::rems(0.25f))
        .text_size(gui::rems(0.75f))
        .text_color(c.muted_foreground)
        .child(kit::icon(std::string(ui::icons::path(UiIconName::MessageCircle)))
                   .size(gui::rems(0.75f))
                   .color(c.muted_foreground))
        .child(std::to_string(count));
}

gui::Div row_meta_line(std::uint64_t number, const kit::Theme& theme)
{
    // Returned as a `Div`, not as a finished element, because the caller goes on adding children
    // after the number.
    return gui::h_flex()
        .items_center()
        .gap(gui::rems(0.25f))
        .min_w(gui::px(0))
        .overflow_hidden()
        .whitespace_nowrap()
        .text_size(gui::rems(0.75f))
        .text_color(theme.colors.muted_foreground)
        .child(row_meta_text("#" + std::to_string(number), theme));
}

std::optional<gui::AnyElement> row_label_chips(
    const std::vector<api::GithubPullRequestLabel>& labels, const kit::Theme& theme)
{
    // None, rather than an empty strip, so that the body gets no blank 1.5rem line and no extra
    // gap.
    if (labels.empty())
        return std::nullopt;
    std::vector<gui::AnyElement> chips;
    // Six labels give the first four chips. Unlike `label_chip_row`, nothing here stands for the
    // two left out.
    add_label_chips(chips, labels, theme, 4);
    return gui::AnyElement(gui::h_flex()
                               .h(gui::rems(1.5f))
                               .items_center()
                               .gap(gui::rems(0.25f))
                               .min_w(gui::px(0))
                               .overflow_hidden()
                               .children(std::move(chips)));
}

PullRequestListState pull_request_list_state(const api::GithubPullRequest& pr)
{
    // The order of the tests decides the result. A merged pull request that is no longer open
    // would read Closed if the state were looked at first, and a draft shows as Draft whether it
    // is open or closed.
    if (pr.merged_at)
        return PullRequestListState::Merged;
    if (pr.draft)
        return PullRequestListState::Draft;
    return pr.state == api::GithubPullRequestState::Open ? PullRequestListState::Open : PullRequestListState::Closed;
}

std::string_view state_text(PullRequestListState state)
{
    // There is no default case, so a compiler that checks enum switches can point out a state
    // added later. The return after the switch covers values outside the enum.
    switch (state) {
    case PullRequestListState::Open:
        return "Open";
    case PullRequestListState::Closed:
        return "Closed";
    case PullRequestListState::Merged:
        return "Merged";
    case PullRequestListState::Draft:
        return "Draft";
    }
    return "";
}

std::string_view state_icon(PullRequestListState state)
{
    switch (state) {
    case PullRequestListState::Open:
        return ui::icons::path(UiIconName::GitPullRequest);
    case PullRequestListState::Closed:
        return ui::icons::path(UiIconName::GitPullRequestClosed);
    case PullRequestListState::Merged:
        return ui::icons::path(UiIconName::GitMerge);
    case PullRequestListState::Draft:
        return ui::icons::path(UiIconName::GitPullRequestDraft);
    }
    return "";
}

gui::Hsla state_color(PullRequestListState state, const kit::Theme& theme)
{
    // Each state has a separate shade for either mode. Only Closed in the light theme, and the
    // fallback at the end, come from the theme's own colours.
    const bool dark = theme.is_dark();
    switch (state) {
    case PullRequestListState::Open:
        return dark ? hsl(135, 0.75f, 0.55f) : hsl(140, 0.70f, 0.40f);
    case PullRequestListState::Closed:
        return dark ? hsl(0, 0.75f, 0.58f) : theme.colors.danger;
    case PullRequestListState::Merged:
        return dark ? hsl(270, 0.60f, 0.58f) : hsl(265, 0.60f, 0.45f);
    case PullRequestListState::Draft:
        return dark ? hsl(0, 0, 0.55f) : hsl(0, 0, 0.40f);
    }
    return theme.colors.foreground;
}

ui::status_tag::StatusTag pull_request_status_tag(PullRequestListState state, const kit::Theme& theme)
{
    return std::move(ui::status_tag::StatusTag(state_color(state, theme), kit::ControlSize::Small)
                         .child(std::string(state_text(state))));
}

std::optional<kit::TagColors> label_chip_colors(const std::optional<std::string>& color, const kit::Theme& theme)
{
    // A colour is at most "#" and eight digits; anything longer is not looked through.
    constexpr std::size_t kLongestColor = 64;
    // The tests run from cheap to costly and depend on their order: the value must exist before
    // its size is read, and the size is checked before the text is scanned for white space.
    if (!color || color->size() > kLongestColor || is_blank(color))
        return std::nullopt;
    std::string hex(ui::trim_unicode(*color));
    // Both spellings are accepted: "d73a4a" becomes "#d73a4a" before parsing, and a text that
    // already has the sign is left alone.
    if (!hex.starts_with('#'))
        hex.insert(0, "#");
    auto parsed = gui::parse_hex_color(hex);
    if (!parsed)
        return std::nullopt;
    const auto& c = theme.colors;
    // A translucent label is seen over the page; contrast is measured on what is seen.
    const gui::Hsla label = ui::over(*parsed, c.background);
    kit::TagColors chip;
    // Each mix starts from the label's colour, and the number is the share of it that is kept:
    // small for the fill so that it stays near the page, larger for text and outline. The three
    // values are fill, text and outline in that order.
    if (theme.is_dark()) {
        chip = { ui::mix_oklab(label, c.background, 0.22f), ui::mix_oklab(label, c.foreground, 0.55f),
            ui::mix_oklab(label, c.border, 0.45f) };
    } else {
        // Light labels need more of the text colour to stay readable on their pale fill.
        float text_weight = label.l > 0.62f ? 0.20f : 0.65f;
        // A label of lightness 0.70 keeps only 0.20 of itself in the text and takes the rest from
        // the foreground; one of 0.40 keeps 0.65.
        chip = { ui::mix_oklab(label, c.background, 0.14f), ui::mix_oklab(label, c.foreground, text_weight),
            ui::mix_oklab(label, c.border, 0.60f) };
    }
    // The mixes suit most colours. A dark label in the dark theme or a pale one in the light
    // leaves its text too faint, and a label near the page's colour draws a fill the eye
    // cannot tell from the page, leaving the outline alone to show the chip: those move in
    // lightness only, keeping the label's hue.
    chip.text = ui::with_contrast(chip.text, chip.background, kLabelTextContrast + kPixelRoundingMargin);
    // The label's own colour is tested here, not the mixed outline. A label at 2.1 against the
    // page has its outline raised to 3.05, while one at 5 keeps the mixed outline as it is.
    if (ui::contrast_ratio(label, c.background) < kLabelOutlineContrast)
        chip.border = ui::with_contrast(chip.border, c.background, kLabelOutlineContrast + kPixelRoundingMargin);
    return chip;
}

gui::AnyElement github_label_tag(const api::GithubPullRequestLabel& label, const kit::Theme& theme)
{
    auto chip = kit::tag(label.name).small().rounded(gui::rems(1));
    if (auto colors = label_chip_colors(label.color, theme))
        return std::move(chip).custom(*colors);
    return std::move(chip).style(kit::TagStyle::Secondary);
}

void add_label_chips(std::vector<gui::AnyElement>& into, const std::vector<api::GithubPullRequestLabel>& labels,
    const kit::Theme& theme, std::optional<std::size_t> limit)
{
    // Without a limit all labels count. The minimum keeps the loop inside the list, so a limit of
    // 4 on two labels gives two chips.
    std::size_t count = std::min(labels.size(), limit.value_or(labels.size()));
    for (std::size_t i = 0; i < count; ++i)
        into.push_back(github_label_tag(labels[i], theme));
}

gui::AnyElement more_chip(std::string_view id_prefix, std::size_t count)
{
    return kit::tag("+" + std::to_string(count))
        .id(std::string(id_prefix) + "more")
        .small()
        .rounded(gui::rems(1))
        .style(kit::TagStyle::Secondary);
}

gui::Div label_chip_row(std::string_view id, const std::vector<api::GithubPullRequestLabel>& labels,
    const kit::Theme& theme, std::size_t limit)
{
    auto row = gui::h_flex().id(std::string(id)).flex_wrap().items_center().gap(gui::rems(0.375f));
    std::vector<gui::AnyElement> chips;
    add_label_chips(chips, labels, theme, limit);
    row.children(std::move(chips));
    // With 23 labels and a limit of 20 this adds "+3". The test also guards the unsigned
    // subtraction, which would wrap for a list shorter than the limit. For the id "labels" the
    // chip's id becomes "labels-more".
    if (labels.size() > limit)
        row.child(more_chip(std::string(id) + "-", labels.size() - limit));
    return row;
}

std::string pull_request_author_display_name(const api::GithubPullRequestAuthor& author)
{
    std::string_view login = ui::trim_unicode(author.login);
    std::string_view candidate = login;
    // "build-[bot]" first loses its suffix and then the dash, giving "build". A login of just
    // "[bot]" leaves nothing, so the function falls back to the trimmed login.
    if (candidate.size() >= 5 && candidate.ends_with("[bot]"))
        candidate.remove_suffix(5);
    while (!candidate.empty() && (candidate.back() == ' ' || candidate.back() == '-' || candidate.back() == '_'))
        candidate.remove_suffix(1);
    if (!candidate.empty())
        return std::string(candidate);
    return login.empty() ? "unknown" : std::string(login);
}

bool is_bot_author(const api::GithubPullRequestAuthor& author)
{
    if (author.is_bot)
        return true;
    // Lowered by hand for ASCII letters only, so the result does not depend on the locale and
    // other bytes pass unchanged.
    std::string lower;
    for (char c : ui::trim_unicode(author.login))
        lower.push_back(c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c);
    return lower.size() >= 5 && lower.ends_with("[bot]");
}

gui::AnyElement pull_request_author_inline(const api::GithubPullRequestAuthor& author, const kit::Theme& theme)
{
    std::string name = pull_request_author_display_name(author);
    auto row = gui::h_flex().flex_none().items_center().gap(gui::rems(0.25f));
    auto label = gui::div().text_color(theme.colors.foreground).child(name);
    if (is_bot_author(author))
        return std::move(row).child(std::move(label)).child(kit::tag("bot").small().rounded(gui::rems(1)));
    return std::move(row).child(kit::avatar(name).xsmall().image(author.avatar_url)).child(std::move(label));
}

std::string state_phrase(
    const api::GithubPullRequest& pr, PullRequestListState state, std::chrono::system_clock::time_point now)
{
    std::string prefix = "opened ";
    // Open and Draft keep these defaults; only the two finished states replace both the wording
    // and the time.
    std::optional<std::string> time = pr.created_at;
    if (state == PullRequestListState::Merged) {
        prefix = "was merged ";
        time = pr.merged_at;
    } else if (state == PullRequestListState::Closed) {
        prefix = "was closed ";
        time = pr.closed_at;
    }
    // `time` is dereferenced only when it is not blank, and so holds a value. Both choices outlive
    // the reference.
    const std::string& shown = is_blank(time) ? pr.updated_at : *time;
    return prefix + format_relative_time_at(shown, now);
}

gui::AnyElement pull_request_list_row_body(const api::GithubPullRequest& pr, bool show_author, const kit::Theme& theme)
{
    // Read once, so that the state phrase and the update time are measured from the same instant.
    const auto now = std::chrono::system_clock::now();
    const PullRequestListState state = pull_request_list_state(pr);
    const gui::Hsla color = state_color(state, theme);

    auto title = gui::h_flex()
                     .flex_1()
                     .min_w(gui::px(0))
                     .items_center()
                     .gap(gui::rems(0.5f))
                     .child(kit::icon(std::string(state_icon(state))).size(gui::rems(0.75f)).color(color))
                     .child(gui::div().flex_1().min_w(gui::px(0)).truncate().child(pr.title));
    auto first = gui::h_flex().items_center().gap(gui::rems(0.5f)).child(std::move(title));
    if (pr.comments_count > 0)
        first.child(row_comment_count(pr.comments_count, theme));
    first.child(pull_request_status_tag(state, theme));

    auto second = row_meta_line(pr.number, theme);
    std::string phrase = state_phrase(pr, state, now);
    // Merged and closed rows read "by ana was merged 3 days ago"; open and draft rows read "opened
    // 3 days ago by ana".
    const bool author_first = state == PullRequestListState::Merged || state == PullRequestListState::Closed;
    if (!show_author) {
        second.child(row_meta_text(phrase, theme));
    } else if (author_first) {
        second.child(row_meta_text("by", theme))
            .child(pull_request_author_inline(pr.author, theme))
            .child(row_meta_text(phrase, theme));
    } else {
        second.child(row_meta_text(phrase, theme))
            .child(row_meta_text("by", theme))
            .child(pull_request_author_inline(pr.author, theme));
    }
    // The tail comes last and is the one piece of this line that may shrink, so a narrow row loses
    // the end of the update time before anything else.
    second.child(row_meta_text("\u2022", theme))
        .child(row_meta_tail("updated " + format_relative_time_at(pr.updated_at, now), theme));

    auto body = gui::v_flex().gap(gui::rems(0.25f)).min_w(gui::px(0)).child(std::move(first)).child(std::move(second));
    if (auto labels = row_label_chips(pr.labels, theme))
        body.child(std::move(*labels));
    return body;
}

} // namespace workspace::github_shared
