// Draws the Changes tab in each of its looks, light and dark, to
// build/screenshots/github_pr_details_page/: the tree with status letters, a split and an
// inline diff, an image and one that does not decode, Markdown and SVG previews, a binary
// file, the commit filter open and a content search narrowing the tree.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include "pages/github_pr_details_page/github_pr_details_page.h"
#include "tests/support/page/page_test.h"
#include "workspace/navigation/navigation_history.h"
#include "workspace/navigation/router.h"
#include "workspace/stores/auth_state_store.h"
#include "workspace/stores/workspace_api.h"

namespace workspace::github_pr_details_page {
namespace {

// One file for each kind of look: text diffs, Markdown, a raster image, an SVG and a binary.
// "docs/backoff.md" appears twice on purpose, as a removed file and as the previous name of
// "docs/retry.md".
constexpr std::string_view kGalleryFiles = R"json({"files": [
  {"filename": "src/fetch.rs", "status": "modified"},
  {"filename": "src/retry.rs", "status": "modified"},
  {"filename": "docs/backoff.md", "status": "removed"},
  {"filename": "docs/retry.md", "status": "renamed", "previous_filename": "docs/backoff.md"},
  {"filename": "docs/diagram.png", "status": "added"},
  {"filename": "assets/budget.svg", "status": "added"},
  {"filename": "assets/budget.wasm", "status": "added"},
  {"filename": "README.md", "status": "added"}]})json";

// Served as text in a "content" field, whereas the PNG travels as base64; the preview is rendered
// from this markup.
constexpr std::string_view kBudgetSvg
    = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"240\" height=\"160\" viewBox=\"0 0 240 160\">\n"
      "  <rect x=\"10\" y=\"10\" width=\"220\" height=\"140\" rx=\"16\" fill=\"#2563eb\"/>\n"
      "  <circle cx=\"80\" cy=\"80\" r=\"36\" fill=\"#f59e0b\"/>\n"
      "  <rect x=\"130\" y=\"56\" width=\"72\" height=\"48\" rx=\"8\" fill=\"#ffffff\" opacity=\"0.85\"/>\n"
      "</svg>\n";

// Each test starts from the opened Changes tab, picks a file, switches the view through the page's
// own methods or simulated input, and captures the result. The checks before a capture make sure
// the intended look is on screen.
class ChangesGallery : public test_support::PageTest<GithubPrDetailsPage> {
protected:
    // The responses, token, router, history and signed-in user are in place before the page opens,
    // because showing the pull request starts loading from them.
    void SetUp() override
    {
        backend().respond("GET", "/github/pr/42/files", 200, std::string(kGalleryFiles));
        // dump() escapes the quotes and line breaks of the markup, which would otherwise break the
        // JSON.
        backend().respond("GET", file_target("/github/file", "assets%2Fbudget.svg"), 200,
            nlohmann::json { { "content", std::string(kBudgetSvg) } }.dump());
        WorkspaceApi::get(t).set_bearer_token(std::string(test_support::world::kToken));
        Router::init(t);
        NavigationHistory::install(t);
        User user;
        user.github_login = std::string(test_support::world::kLogin);
        AuthStateStore::set(t, AuthAuthenticated { user });
        open_page({ 1280, 760 });
        // `open_changes` goes straight to the Changes tab of pull request 42, so no test has to
        // click its way there.
        GithubPrDetailsPageHandle::show_with_back_target_and_open_target(
            t, "acme", "widgets", 42, std::nullopt, GithubPrOpenTarget { .open_changes = true });
        settle();
    }

    // Where the head side of `encoded_path` is read.
    static std::string file_target(std::string_view endpoint, std::string_view encoded_path)
    {
        // The path is inserted as it is, so callers pass it already encoded, with "%2F" for a
        // slash.
        return std::string(endpoint) + "?org=acme&repo=widgets&path=" + std::string(encoded_path)
            + "&ref=" + std::string(test_support::world::kHeadSha);
    }

    void select(const std::string& path)
    {
        // Selects through the tab's own method instead of a click, so the row's place in the tree
        // does not matter. The settle() lets the file load before the caller looks at it.
        on_page(
            [&](GithubPrDetailsPage& page, auto& cx) { page.changes_tab().select_visible_tree_path(page, path, cx); });
        settle();
    }

    void capture(const std::string& name) { capture_light_and_dark("github_pr_details_page", "changes-" + name); }
};

TEST_F(ChangesGallery, SplitAndInlineDiffs)
{
    select("src/fetch.rs");
    on_page([](GithubPrDetailsPage& page, auto& cx) { page.changes_tab().toggle_diff_view(cx); });
    settle();
    // The button names the view it would switch to, not the one shown: it reads "Inline" while the
    // split diff is up, and "Split" after the second toggle.
    EXPECT_EQ(text("pr-diff-toggle"), "Inline");
    EXPECT_EQ(text("github-pr-tree-status-src/fetch.rs"), "M");
    capture("split");
    on_page([](GithubPrDetailsPage& page, auto& cx) { page.changes_tab().toggle_diff_view(cx); });
    settle();
    EXPECT_EQ(text("pr-diff-toggle"), "Split");
    capture("inline");
}

TEST_F(ChangesGallery, ThreadsAndACommentBoxOnARange)
{
    select("src/fetch.rs");
    // A load shows the diff inline.
    settle();
    // Fatal, because a capture without both threads would not show what this test is for.
    ASSERT_EQ(state().changes_tab().state().visible_review_comment_ids.size(), 2u);
    state().changes_tab().diff_editor().update(t, [&](editor::Editor& e, auto&) {
        // Two shown lines after the thread's line, dragged over as a user would.
        std::vector<std::uint64_t> rows;
        // Lines without a display row are skipped, so the three rows collected are ones a pointer
        // could reach, even if their line numbers are not consecutive.
        for (std::uint64_t line = 14; line < e.document().len_lines() && rows.size() < 3; ++line)
            if (auto row = e.display_row_for_line(line))
                rows.push_back(*row);
        // Inside the lambda a fatal check leaves only the lambda. The check on `create_input`
        // after it is what ends the test when no comment box was opened.
        ASSERT_EQ(rows.size(), 3u);
        // The drag must run in this order: start on the first row, extend to the last, then
        // finish, which opens the comment box for the range.
        e.start_review_comment_create_drag(rows.front());
        e.update_review_comment_create_drag_from_display_line(true, rows.back());
        e.finish_review_comment_create_drag(window->window());
    });
    ASSERT_TRUE(state().changes_tab().diff_editor().read(t).review_comments().create_input);
    state().changes_tab().diff_editor().read(t).review_comments().create_input->update(t,
        [](kit::InputState& s, auto& cx) { s.set_value("Could these three lines share the budget check above?", cx); });
    settle();
    capture("threads-and-range-box");
}

// Three bytes become four digits, and a shorter last group is padded with "=". For "ab", n is 2
// and the chunk 0x616200, which splits into 24, 22 and 8: "YWI=". Empty input gives an empty
// string.
std::string base64(std::string_view bytes)
{
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, bytes.size() - i);
        std::uint32_t chunk = 0;
        // The cast to an unsigned byte matters for PNG data: where char is signed, 0x89 would be
        // extended with one bits and spoil the digits before it.
        for (std::size_t k = 0; k < 3; ++k)
            chunk = chunk << 8 | (k < n ? std::uint8_t(bytes[i + k]) : 0u);
        for (std::size_t k = 0; k < 4; ++k)
            out += k <= n ? kDigits[(chunk >> (18 - 6 * k)) & 63] : '=';
    }
    return out;
}

// A diagram drawn from an SVG and stored as PNG bytes, as the backend would send them.
std::string diagram_png(const std::filesystem::path& dir)
{
    // Drawing the picture here avoids keeping a binary file beside the tests. The image is saved
    // to `dir`, read back as raw bytes and removed again.
    auto image
        = gui::Image::render_svg("<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"360\" height=\"200\">"
                                 "<rect width=\"360\" height=\"200\" rx=\"12\" fill=\"#f8fafc\"/>"
                                 "<rect x=\"24\" y=\"70\" width=\"90\" height=\"60\" rx=\"8\" fill=\"#3b82f6\"/>"
                                 "<rect x=\"246\" y=\"70\" width=\"90\" height=\"60\" rx=\"8\" fill=\"#10b981\"/>"
                                 "<path d=\"M114 100 H246\" stroke=\"#475569\" stroke-width=\"4\"/>"
                                 "<circle cx=\"180\" cy=\"100\" r=\"22\" fill=\"#f59e0b\"/></svg>",
            1.0f);
    EXPECT_TRUE(image);
    const auto path = dir / "diagram.png";
    EXPECT_TRUE(image->save_png(path.string()));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

TEST_F(ChangesGallery, Previews)
{
    const std::string png = diagram_png(scratch.path());
    // Called twice for the same address, so that the second set of bytes takes the place of the
    // first.
    auto serve_diagram = [&](const std::string& bytes) {
        backend().respond("GET", file_target("/github/file/asset", "docs%2Fdiagram.png"), 200,
            nlohmann::json { { "contentBase64", base64(bytes) } }.dump());
    };
    serve_diagram(png);
    select("docs/diagram.png");
    EXPECT_TRUE(window->find("github-pr-image-preview").has_value());
    capture("image");

    // Bytes named like an image that do not decode: the page's own words, not the decoder's.
    // Read again after a refresh empties the caches.
    serve_diagram("not a png");
    // Another file is selected before the refresh, so that choosing the diagram again happens with
    // the caches already emptied.
    select("src/fetch.rs");
    on_page([](GithubPrDetailsPage& page, auto& cx) { page.refresh_current_page(cx); });
    settle();
    select("docs/diagram.png");
    EXPECT_EQ(text("github-pr-image-preview"), "Unable to render image preview");
    capture("image-undecodable");

    select("docs/retry.md");
    // A Markdown file opens as a diff; the toggle switches to the rendered text.
    on_page([](GithubPrDetailsPage& page, auto& cx) { page.changes_tab().toggle_markdown_preview(cx); });
    settle();
    EXPECT_TRUE(window->find("github-pr-markdown-preview-text").has_value());
    capture("markdown-preview");

    select("assets/budget.svg");
    settle();
    // Fatal, because the next line reads the preview's state. That state must be Rendered, or the
    // capture could show a preview still pending or failed.
    ASSERT_TRUE(state().changes_tab().state().svg_preview);
    EXPECT_EQ(state().changes_tab().state().svg_preview->state, GithubPrRenderedPreview::State::Rendered);
    capture("svg-preview");

    // SetUp registers no contents for this file, and the binary mark is expected all the same.
    select("assets/budget.wasm");
    EXPECT_TRUE(window->find("github-pr-binary-preview").has_value());
    capture("binary");
}

TEST_F(ChangesGallery, CommitFilterAndContentSearch)
{
    select("src/retry.rs");
    click("github-pr-commit-select");
    settle();
    capture("commit-filter-open");
    // Closes the open commit list, so that the click and the typed text below go to the search
    // field.
    window->simulate_keystrokes("escape");
    settle();

    window->simulate_click("github-pr-tree-search");
    window->simulate_text("budget");
    settle();
    // Of the eight files served, two are left by the search.
    EXPECT_EQ(text("github-pr-files-count"), "2");
    capture("content-search");
}

} // namespace
} // namespace workspace::github_pr_details_page
