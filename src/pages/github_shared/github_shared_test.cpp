/*
 * Checks the pull-request row helpers, the text helpers and the attachment-link resolver against
 * fixed inputs. Most tests walk a table of cases and print the case's name or input when one
 * fails. Times are measured against the constant `kNow`, and `pr` builds requests whose timestamps
 * lie a known distance before it, so the expected phrases do not depend on the real clock. Colour
 * tests recompute the expected mixes with the same `ui` functions or check contrast limits. The
 * row test draws in a test window, and the link test talks to a fake HTTP server while it pumps
 * the app's event loop.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "gui/test/test_app.h"
#include "pages/github_shared/asset_url.h"
#include "pages/github_shared/pull_request_rows.h"
#include "pages/github_shared/text_helpers.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/kit/kit_test_window.h"
#include "ui/color_contrast.h"
#include "ui/color_mix.h"

namespace workspace::github_shared {
namespace {

using api::GithubPullRequest;
using api::GithubPullRequestState;
using namespace std::chrono_literals;

// 2024-03-10T12:00:00Z
const std::chrono::system_clock::time_point kNow = std::chrono::sys_days { std::chrono::year(2024) / 3 / 10 } + 12h;

// Both end times are stored as given, even when missing or blank, since the tests depend on how
// those are read. The update time lies 3 hours before `kNow`, and it is what a phrase falls back
// to when the merge or close time cannot be used.
GithubPullRequest pr(GithubPullRequestState state, bool draft, std::optional<std::string> merged_at,
    std::optional<std::string> closed_at = std::nullopt)
{
    GithubPullRequest p;
    p.number = 42;
    p.title = "Add the palette";
    p.state = state;
    p.draft = draft;
    p.merged_at = std::move(merged_at);
    p.closed_at = std::move(closed_at);
    p.created_at = "2024-03-07T12:00:00Z"; // 3 days before
    p.updated_at = "2024-03-10T09:00:00Z"; // 3 hours before
    return p;
}

// A merge time that is present decides first, even a blank one and even on a draft; then the draft
// flag; then open or closed.
TEST(GithubShared, StateAndPhraseFollowMergedThenDraftThenTheState)
{
    struct Case {
        GithubPullRequest pr;
        PullRequestListState state;
        std::string phrase;
    };
    // The first merge lies exactly 24 hours before `kNow`, hence "yesterday". The blank merge time
    // and the missing close time both fall back to the update time, 3 hours before. A close time
    // of 11:58 is 2 minutes before noon, and open or draft requests count from their creation, 3
    // days before.
    const Case cases[] = {
        { pr(GithubPullRequestState::Closed, true, "2024-03-09T12:00:00Z"), PullRequestListState::Merged,
            "was merged yesterday" },
        { pr(GithubPullRequestState::Closed, false, "  "), PullRequestListState::Merged, "was merged 3 hours ago" },
        { pr(GithubPullRequestState::Closed, false, std::nullopt), PullRequestListState::Closed,
            "was closed 3 hours ago" },
        { pr(GithubPullRequestState::Closed, false, std::nullopt, "2024-03-10T11:58:00Z"), PullRequestListState::Closed,
            "was closed 2 minutes ago" },
        { pr(GithubPullRequestState::Open, true, std::nullopt), PullRequestListState::Draft, "opened 3 days ago" },
        { pr(GithubPullRequestState::Open, false, std::nullopt), PullRequestListState::Open, "opened 3 days ago" },
    };
    for (const auto& c : cases) {
        auto state = pull_request_list_state(c.pr);
        EXPECT_EQ(state, c.state) << c.phrase;
        EXPECT_EQ(state_phrase(c.pr, state, kNow), c.phrase);
    }
}

TEST(GithubShared, OklabMixKeepsItsEndsAndIgnoresTransparentColour)
{
    // Compares channel by channel in RGB, because the mix returns HSL and the conversions round.
    // The tolerance of 0.005 is a little more than one step of an 8-bit channel, 1/255 or about
    // 0.0039.
    auto near = [](gui::Hsla a, gui::Rgba b) {
        gui::Rgba ra = a.to_rgba();
        return std::abs(ra.r - b.r) < 0.005f && std::abs(ra.g - b.g) < 0.005f && std::abs(ra.b - b.b) < 0.005f
            && std::abs(ra.a - b.a) < 0.005f;
    };
    // Halfway between white and black in OKLab is L 0.5, sRGB 99/255.
    EXPECT_TRUE(near(ui::mix_oklab(gui::white(), gui::black(), 0.5f), { 99 / 255.f, 99 / 255.f, 99 / 255.f, 1 }));
    // The weight belongs to the first colour: 1 returns it unchanged and 0 returns the second.
    EXPECT_TRUE(near(ui::mix_oklab(gui::rgb(0x2563eb), gui::black(), 1.f), gui::rgb(0x2563eb).to_rgba()));
    EXPECT_TRUE(near(ui::mix_oklab(gui::rgb(0x2563eb), gui::black(), 0.f), gui::black().to_rgba()));
    // Premultiplied: mixing with transparent black fades red without darkening it.
    EXPECT_TRUE(near(ui::mix_oklab(gui::rgb(0xff0000), gui::transparent_black(), 0.5f), { 1, 0, 0, 0.5f }));
}

TEST(GithubShared, LabelChipColoursFollowTheModeAndTheLabelsLightness)
{
    const kit::Theme light = kit::Theme::for_mode(kit::ThemeMode::Light);
    const kit::Theme dark = kit::Theme::for_mode(kit::ThemeMode::Dark);
    struct Case {
        std::string color;
        const kit::Theme* theme;
        // A background weight of 0.22 means 22% label colour and 78% of the theme's page colour.
        // Text is mixed with the theme's foreground and the border with its border colour.
        float background, text, border; // weights of the label colour
        bool outline_kept = true; // false: too pale for the page, the outline is darkened
    };
    // In the light theme the text weight falls from 0.65 to 0.20 for the pale colour of lightness
    // 0.79, while the grey at 0.62 keeps 0.65. Both have their outline darkened, so the two rules
    // do not share one limit.
    const Case cases[] = {
        { "d73a4a", &dark, 0.22f, 0.55f, 0.45f },
        { "d73a4a", &light, 0.14f, 0.65f, 0.60f },
        { "#a2eeef", &light, 0.14f, 0.20f, 0.60f, false }, // lightness about 0.79
        { "#9e9e9e", &light, 0.14f, 0.65f, 0.60f, false }, // lightness 0.62 is not above it
        { "#0075caff", &light, 0.14f, 0.65f, 0.60f },
        { "#0e8a16", &light, 0.14f, 0.65f, 0.60f },
    };
    for (const auto& c : cases) {
        // The table spells colours with and without "#", so the sign is added here where it is
        // missing before the colour is parsed for the expected mixes.
        auto label = gui::parse_hex_color(c.color.starts_with('#') ? c.color : "#" + c.color);
        ASSERT_TRUE(label);
        auto colors = label_chip_colors(c.color, *c.theme);
        ASSERT_TRUE(colors) << c.color;
        const auto& t = c.theme->colors;
        EXPECT_EQ(colors->background, ui::mix_oklab(*label, t.background, c.background)) << c.color;
        EXPECT_EQ(colors->text, ui::mix_oklab(*label, t.foreground, c.text)) << c.color;
        // For a pale label this only asks that the border differs from the plain mix; the contrast
        // test below checks that the darkened outline can be seen.
        EXPECT_EQ(colors->border == ui::mix_oklab(*label, t.border, c.border), c.outline_kept) << c.color;
    }
    // `value()` throws when a colour is refused, so a spelling that should be accepted cannot pass
    // unnoticed as two empty results.
    auto text_of = [&](std::string color) { return label_chip_colors(color, light).value().text; };
    EXPECT_EQ(text_of("ff0000"), text_of("#ff0000"));
    EXPECT_EQ(text_of(" ff0000\n"), text_of("#ff0000"));
    // A missing, blank or named colour, three digits, digits that are not hex and a doubled "#"
    // give no chip. The last entry ends in a valid colour after 100,000 spaces and is refused too,
    // although a single space around a colour is accepted above.
    for (std::optional<std::string> bad :
        { std::optional<std::string>(), std::optional<std::string>("  "), std::optional<std::string>("red"),
            std::optional<std::string>("#f00"), std::optional<std::string>("#gggggg"),
            std::optional<std::string>("##ff0000"), std::optional<std::string>(std::string(100'000, ' ') + "#ff0000") })
        EXPECT_FALSE(label_chip_colors(bad, light)) << bad.value_or("(none)");
}

TEST(GithubShared, LabelChipsKeepTheirTextAndOutlineReadableInBothThemes)
{
    const kit::Theme light = kit::Theme::for_mode(kit::ThemeMode::Light);
    const kit::Theme dark = kit::Theme::for_mode(kit::ThemeMode::Dark);
    // The hue is the angle, in radians, of the colour in the a/b plane of OKLab. For greys both
    // parts are close to zero and the angle says nothing, which is why the cases carry
    // `chromatic`.
    auto hue = [](gui::Hsla color) {
        const ui::Oklab lab = ui::to_oklab(color.to_rgba());
        return std::atan2(lab.b, lab.a);
    };
    struct Case {
        const char* name;
        std::string color;
        bool chromatic; // a hue of its own to keep
    };
    const Case cases[] = {
        { "black", "#000000", false },
        { "near-black", "#111111", false },
        { "dark blue", "#00008b", true },
        { "white", "#ffffff", false },
        { "yellow", "#ffff00", true },
        { "label yellow", "#fbca04", true },
        { "mid grey", "#808080", false },
        { "the large world's label-0001", "#000000", false },
        { "the large world's label-0029", "#114f5c", true },
        { "transparent", "#11223300", false },
    };
    for (const Case& c : cases) {
        for (const kit::Theme* theme : { &light, &dark }) {
            const std::string what = std::string(c.name) + (theme->is_dark() ? " (dark)" : " (light)");
            auto chip = label_chip_colors(c.color, *theme);
            ASSERT_TRUE(chip) << what;
            const gui::Hsla page = theme->colors.background;
            // The text is held against the chip's own fill, which lies behind it, and not against
            // the page.
            EXPECT_GE(ui::contrast_ratio(chip->text, chip->background), kLabelTextContrast) << what;
            // Laid over the page first, so that alpha counts: the transparent case turns into the
            // page colour itself, with a contrast of 1, and has to rely on its outline.
            const gui::Hsla label = ui::over(*gui::parse_hex_color(c.color), page);
            // Where the fill can hardly be told from the page, the outline draws the chip.
            if (ui::contrast_ratio(label, page) < kLabelOutlineContrast) {
                EXPECT_GE(ui::contrast_ratio(chip->border, page), kLabelOutlineContrast) << what << ": outline";
            }
            if (c.chromatic) {
                // 0.05 radians is just under 3 degrees, so the text may become lighter or darker
                // but not change into another colour.
                EXPECT_NEAR(hue(chip->text), hue(label), 0.05f) << what << ": still the label's hue";
            }
        }
    }
}

TEST(GithubShared, AuthorNamesAndBots)
{
    struct Case {
        std::string login;
        bool is_bot;
        std::string name;
        bool shown_as_bot;
    };
    // The suffix is cut from the name only when spelled "[bot]", but any case of it marks a bot:
    // "Foo[BOT]" keeps its whole name and still counts. Trailing "-" and "_" go as well, after the
    // suffix, so "renovate-bot_[bot]" becomes "renovate-bot". A cut that would leave nothing is
    // not made, as "[bot]" and "__" show. Outer blanks go before the suffix does, so the tab in
    // "ci\t[bot]" stays. A blank login reads "unknown".
    const Case cases[] = {
        { "dependabot[bot]", false, "dependabot", true },
        { "Foo[BOT]", false, "Foo[BOT]", true },
        { "[bot]", false, "[bot]", true },
        { "__", false, "__", false },
        { "   ", false, "unknown", false },
        { "", true, "unknown", true },
        { "team-a-", false, "team-a", false },
        { "  mona  ", false, "mona", false },
        { "renovate-bot_[bot]", false, "renovate-bot", true },
        { "ci\t[bot]", false, "ci\t", true },
    };
    for (const auto& c : cases) {
        api::GithubPullRequestAuthor author { c.login, std::nullopt, c.is_bot };
        EXPECT_EQ(pull_request_author_display_name(author), c.name) << c.login;
        EXPECT_EQ(is_bot_author(author), c.shown_as_bot) << c.login;
    }
}

TEST(GithubShared, ARowKeepsItsHeightAndItsTitleWhateverTheLoginHolds)
{
    gui::test::TestApp t;
    // The builder captures this by reference, so assigning a new login and redrawing changes the
    // row without opening another window.
    std::string login = "mira-dev";
    auto window = kit::test::open_kit_window(t, [&](gui::Window&, gui::App& app) -> gui::AnyElement {
        GithubPullRequest p = pr(GithubPullRequestState::Open, false, std::nullopt);
        p.author.login = login;
        p.title = "Add the palette to the window";
        return gui::div().id("row").w(gui::px(420)).child(pull_request_list_row_body(p, true, kit::Theme::of(app)));
    });
    // Measured with a plain login first, as the height that the odd ones must keep.
    const float height = window.find("row")->bounds.size.height;
    // Each login holds a line break or control character between "mira" and "dev". The literal
    // with \x01 is split in two because a hex escape takes every hex digit that follows, and "de"
    // would become part of it.
    for (std::string odd : { "mira\ndev", "mira\r\ndev", "mira\u2028dev",
             "mira\x01"
             "dev" }) {
        login = odd;
        // Marks the window for rebuilding; the draw that follows then runs the builder again with
        // the new login.
        window.window().refresh();
        window.draw();
        EXPECT_FLOAT_EQ(window.find("row")->bounds.size.height, height) << odd;
        const std::string shown = window.find("row")->text;
        EXPECT_NE(shown.find("Add the palette to the window"), std::string::npos) << shown;
        // Looks for single bytes only. U+2028 takes three bytes in UTF-8 and is covered by the
        // height check.
        EXPECT_EQ(shown.find_first_of("\r\n\x01"), std::string::npos) << shown;
    }
}

TEST(GithubShared, TextHelpers)
{
    using Lines = std::vector<std::string>;
    EXPECT_EQ(line_snippets_from_content("a\nb\nc", 3, 2), Lines({ "b", "c" }));
    // An end past the last line is cut to it, while a start past it, or a line number of 0, gives
    // no result at all.
    EXPECT_EQ(line_snippets_from_content("a\nb\nc", 2, 9), Lines({ "b", "c" }));
    EXPECT_EQ(line_snippets_from_content("a\nb\nc", 4, 5), std::nullopt);
    EXPECT_EQ(line_snippets_from_content("a\nb\nc", 0, 2), std::nullopt);
    // The text after a final newline counts as a line, here an empty second one.
    EXPECT_EQ(line_snippets_from_content("a\n", 2, 2), Lines({ "" }));
    EXPECT_EQ(line_snippets_from_content("a\r\nb", 1, 1), Lines({ "a\r" }));
    // The largest end value must be limited to the line count without wrapping round.
    EXPECT_EQ(line_snippets_from_content("x", 1, UINT64_MAX), Lines({ "x" }));

    // The new text is trimmed before it is compared, so a difference in outer blanks alone is no
    // update.
    EXPECT_EQ(next_trimmed_text_update("  same  ", "same"), std::nullopt);
    EXPECT_EQ(next_trimmed_text_update(" new text\n", "old"), "new text");

    EXPECT_TRUE(is_unauthorized_error_message("401: UnAuthorized request"));
    EXPECT_FALSE(is_unauthorized_error_message("forbidden"));
}

TEST(GithubShared, AttachmentLinksResolveThroughTheBackendOffTheUiThread)
{
    test_support::FakeHttpServer backend;
    // The answer depends on the query: an id with "evil" resolves to a `file:` URL, "gone" gets a
    // 404, and anything else an https address.
    backend.set_fallback([](const test_support::RecordedRequest& r) -> test_support::CannedResponse {
        if (r.query.find("evil") != std::string::npos)
            return { 200, R"({"url":"file:///etc/passwd"})" };
        if (r.query.find("gone") != std::string::npos)
            return { 404, R"({"error":"not found"})" };
        return { 200, R"({"url":"https://objects.example/asset.png?sig=1"})" };
    });
    auto client = api::ApiClient::with_base_url(backend.base_url());
    ASSERT_TRUE(client);
    gui::test::TestApp t;

    // A link that is not a GitHub attachment is left to the caller: the result is false and the
    // backend is not asked.
    EXPECT_FALSE(try_open_github_asset_url("https://example.com/a.png", *client, t.app()));
    EXPECT_TRUE(backend.requests().empty());

    const std::string base = "https://github.com/user-attachments/assets/";
    // True means the link has been taken over, not that it resolved; the ids that will be refused
    // return true as well.
    for (std::string id : { "ok", "evil", "gone" })
        EXPECT_TRUE(try_open_github_asset_url(base + id, *client, t.app()));
    // The answers come in from other threads, so the loop alternates between running the app's
    // pending work and short sleeps. It stops at three opened links or after 200 turns, about a
    // second of sleep, so a lost answer fails the checks instead of hanging the test.
    for (int i = 0; i < 200 && t.platform().opened_urls.size() < 3; ++i) {
        t.run_until_parked();
        std::this_thread::sleep_for(5ms);
    }
    std::vector<std::string> opened = t.platform().opened_urls;
    // The three requests may finish in any order, so the links are sorted before they are
    // compared.
    std::sort(opened.begin(), opened.end());
    // When the backend refuses, or answers with a URL that is not a web address, the original
    // GitHub link is opened instead.
    EXPECT_EQ(
        opened, (std::vector<std::string> { base + "evil", base + "gone", "https://objects.example/asset.png?sig=1" }));
    EXPECT_EQ(backend.requests_to("/github/asset/resolve").size(), 3u);

    // The viewer's own resolver type, as its render options take it.
    gfm_markdown_viewer::AssetUrlResolver resolver = make_asset_url_resolver(*client);
    // Unlike the opening call, the resolver hands back its answer directly, and for a refused link
    // it returns nothing rather than the original address.
    EXPECT_EQ(resolver(base + "ok"), "https://objects.example/asset.png?sig=1");
    EXPECT_EQ(resolver(base + "gone"), std::nullopt);
}

} // namespace
} // namespace workspace::github_shared
