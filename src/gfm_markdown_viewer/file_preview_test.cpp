// Markdown file previews: read and parsed once per version of the text, long texts off
// the UI thread.

#include <gtest/gtest.h>

#include <string>

#include "gfm_markdown_viewer/file_preview.h"
#include "gfm_markdown_viewer/parse.h"
#include "gfm_markdown_viewer/parsed_cache.h"
#include "gfm_markdown_viewer/render.h"
#include "gui/div.h"
#include "tests/support/kit/kit_test_window.h"

namespace gfm_markdown_viewer {
namespace {

// A text over `kBackgroundParseBytes` that starts with `opening`.
std::string long_text(const std::string& opening)
{
    std::string text = opening + "\n\n";
    while (text.size() <= kBackgroundParseBytes)
        text += "Another paragraph of " + opening + ", with *emphasis*.\n\n";
    return text;
}

// One preview in a kit window, of `text` as `version` names it, once a text is given.
struct Previewed {
    gui::test::TestApp t;
    std::optional<std::string> text;
    MarkdownFileVersion version { 1, 1 };
    int reads = 0;
    MarkdownRenderState state;
    std::optional<gui::test::TestWindow> window;

    Previewed()
    {
        window = kit::test::open_kit_window(t, [this](gui::Window& w, gui::App& app) -> gui::AnyElement {
            if (!text)
                return gui::div().id("doc");
            auto options = MarkdownRenderOptions::with_on_link(std::nullopt).with_state(state);
            auto preview = render_markdown_file_preview(
                version,
                [this] {
                    ++reads;
                    return *text;
                },
                options, w, app);
            return gui::div().id("doc").size_full().child(
                preview ? std::move(*preview) : gui::AnyElement(gui::div().child(std::string("too large"))));
        });
        window->window().set_view_caching(false);
    }

    void open(std::string markdown) { text = std::move(markdown); }
    // Another version of the text, of the same origin unless told.
    void edit(std::string markdown, bool same_origin = true)
    {
        text = std::move(markdown);
        version = { same_origin ? version.origin : version.origin + 1, version.version + 1 };
    }
    // One frame, without letting finished parses land (which `shown` does).
    std::string frame()
    {
        window->window().refresh();
        window->window().draw();
        const gui::ElementRecord* doc = window->window().find_record("doc");
        return doc ? doc->text : "";
    }
    // What shows once every parse landed (one landing may start the next).
    std::string shown()
    {
        std::string text;
        for (int i = 0; i < 3; ++i) {
            t.run_until_parked();
            text = frame();
        }
        return text;
    }
};

TEST(MarkdownFilePreview, AnUnchangedTextIsReadAndParsedOnce)
{
    Previewed p;
    const std::uint64_t parses = markdown_parses_on_this_thread();
    p.open("# Preview heading\n\nA short file no other test shows.");
    EXPECT_TRUE(p.frame().starts_with("Preview heading")) << p.frame();
    for (int i = 0; i < 3; ++i)
        p.frame();
    EXPECT_EQ(p.reads, 1);
    EXPECT_EQ(markdown_parses_on_this_thread(), parses + 1);
    // A short edit shows in its own frame.
    p.edit("# Edited heading");
    EXPECT_EQ(p.frame(), "Edited heading");
    EXPECT_EQ(p.reads, 2);
}

TEST(MarkdownFilePreview, ALongTextIsParsedOffTheUiThread)
{
    Previewed p;
    const std::uint64_t parses = markdown_parses_on_this_thread();
    p.open(long_text("The first long file"));
    EXPECT_EQ(p.frame(), "Loading\xE2\x80\xA6");
    EXPECT_TRUE(p.shown().starts_with("The first long file"));

    // An edit keeps the previous version on screen until its own parse lands; versions
    // that come meanwhile wait for the running parse and are read once it lands.
    p.edit(long_text("The first edit"));
    EXPECT_TRUE(p.frame().starts_with("The first long file"));
    p.edit(long_text("The second edit"));
    EXPECT_TRUE(p.frame().starts_with("The first long file"));
    p.edit(long_text("The third edit"));
    EXPECT_TRUE(p.frame().starts_with("The first long file"));
    EXPECT_EQ(p.reads, 2);
    EXPECT_TRUE(p.shown().starts_with("The third edit"));
    EXPECT_EQ(p.reads, 3);
    EXPECT_FALSE(find_parsed_markdown(long_text("The second edit")));

    // Another file's text never stands for this one's.
    p.edit(long_text("Another long file"), false);
    EXPECT_EQ(p.frame(), "Loading\xE2\x80\xA6");
    EXPECT_TRUE(p.shown().starts_with("Another long file"));
    EXPECT_EQ(markdown_parses_on_this_thread(), parses);
}

TEST(MarkdownFilePreview, TextsOverTheCapAreNotRendered)
{
    Previewed p;
    p.open(std::string(kMaxPreviewedMarkdownBytes, 'a'));
    EXPECT_TRUE(p.shown().starts_with("aaaa"));
    p.edit(std::string(kMaxPreviewedMarkdownBytes + 1, 'a'));
    EXPECT_EQ(p.frame(), "too large");
    p.edit("# Small again");
    EXPECT_EQ(p.frame(), "Small again");
}

} // namespace
} // namespace gfm_markdown_viewer
