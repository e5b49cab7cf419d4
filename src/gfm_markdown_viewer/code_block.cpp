/*
 * Turns a fenced code block into a scrollable, selectable element with a copy button that appears
 * on hover. The raw code is first made into display text, with its last line end removed and its
 * tabs expanded, and highlighting, width estimate and selection all work on that text. Styled runs
 * come from the syntax cache if it has the block; otherwise they are computed on the spot when
 * there is no cache, or the block shows plain while a highlight is scheduled.
 */
#include "gfm_markdown_viewer/code_block.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>

#include "gfm_markdown_viewer/render_blocks.h"
#include "gfm_markdown_viewer/selectable_text.h"
#include "gfm_markdown_viewer/syntax_cache.h"
#include "gfm_markdown_viewer/text_util.h"
#include "gui/div.h"
#include "kit/copy_button.h"
#include "kit/theme.h"

namespace gfm_markdown_viewer {

namespace {

// A missing language counts as plain text, but an unlisted name does not. The whole name must
// match, ignoring ASCII case: "TXT" is plain, "txt2" is not.
bool is_plain_text_language(const std::optional<std::string>& language)
{
    if (!language)
        return true;
    std::string lower = ascii_lower(code_block_language_name(language));
    for (std::string_view plain : { "text", "txt", "plain", "plaintext", "log", "console", "output" })
        if (lower == plain)
            return true;
    return false;
}

std::string_view trim_trailing_breaks(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

// The parser can leave the closing tag of a details block inside a code block that was
// never closed; a block of plain text loses that last line.
std::string_view without_swallowed_details_close(std::string_view code)
{
    // Trailing blanks go first so that the last break found precedes the last line with content:
    // "a\n</details>\n" is trimmed to "a\n</details>" and yields "a". When nothing is removed the
    // untrimmed `code` is returned, so its trailing blank lines survive. A block that is only the
    // tag has no break and keeps it.
    std::string_view trimmed = trim_trailing_breaks(code);
    std::size_t last_break = trimmed.rfind('\n');
    if (last_break == std::string_view::npos)
        return code;
    if (!equals_ignoring_ascii_case(trim_unicode(trimmed.substr(last_break + 1)), "</details>"))
        return code;
    return trim_trailing_breaks(trimmed.substr(0, last_break));
}

std::string expand_tabs(std::string_view text)
{
    if (text.find('\t') == std::string_view::npos)
        return std::string(text);
    std::string out;
    out.reserve(text.size() + 16);
    std::size_t column = 0;
    for (std::size_t i = 0; i < text.size();) {
        char c = text[i];
        if (c == '\n' || c == '\r') {
            out.push_back(c);
            column = 0;
            ++i;
        } else if (c == '\t') {
            // Fills up to the next multiple of four columns: in "ab\tc" the tab sits at column 2
            // and becomes two spaces, and a tab at column 4 becomes four.
            std::size_t spaces = 4 - column % 4;
            out.append(spaces, ' ');
            column += spaces;
            ++i;
        } else {
            // A decoded character counts as one column whatever its byte length, so a tab after
            // "é" gives three spaces, not two.
            std::size_t length = decode_utf8(text, i).length;
            out.append(text.substr(i, length));
            ++column;
            i += length;
        }
    }
    return out;
}

} // namespace

std::string prepare_code_display_text(std::string_view code, const std::optional<std::string>& language)
{
    // Only one line end is removed, so "a\n\n" still shows an empty second line. "\r\n" is tested
    // first, since the "\n" branch would leave its "\r" behind.
    if (code.ends_with("\r\n"))
        code.remove_suffix(2);
    else if (code.ends_with('\n'))
        code.remove_suffix(1);
    if (is_plain_text_language(language))
        code = without_swallowed_details_close(code);
    return expand_tabs(code);
}

// Estimates pixels without shaping the text: 8 for each character of the longest line, plus 26,
// which equals the 12 + 12 side padding and 2 left padding set in `render_code_block`. For
// "ab\nabcd" that is 4 * 8 + 26 = 58. A change to those paddings belongs here too.
float estimate_code_content_width(std::string_view text)
{
    std::size_t widest = 0;
    std::size_t start = 0;
    // `<=` lets an empty text, or the empty line after a final break, pass through once; the
    // missing next break then ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        std::string_view line
            = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.ends_with('\r'))
            line.remove_suffix(1);
        widest = std::max(widest, count_chars(line));
        if (end == std::string_view::npos)
            break;
        start = end + 1;
    }
    return float(widest) * 8 + 26;
}

gui::AnyElement render_code_block(
    const Block::CodeBlock& block, const MarkdownRenderOptions& options, gui::App& app, RenderIds& ids)
{
    const kit::Theme& theme = kit::Theme::of(app);
    std::optional<HighlightedCode> code;
    if (options.syntax_cache)
        code = options.syntax_cache->get(block);
    if (!code) {
        auto text = std::make_shared<const std::string>(prepare_code_display_text(block.code, block.language));
        std::vector<InlineSpan> runs;
        if (!text->empty()) {
            // Finding a language's grammar compiles its queries the first time (tens of
            // milliseconds): with a cache that happens on the background pool, which
            // stores a block without a grammar plain.
            if (options.syntax_cache && !code_block_language_name(block.language).empty()) {
                // The highlighter receives the prepared text, not `block.code`, so its run offsets
                // fit what is displayed.
                options.syntax_cache->schedule_highlight(block, text);
                // Plain until the highlight lands: built again every frame until then, so
                // that no view or part keeps the plain block once the highlight is there.
                if (gui::Window* window = gui::App::building_window())
                    window->request_animation_frame();
            } else if (!options.syntax_cache)
                if (auto highlighted = highlight_code_now(code_block_language_config(block.language), *text))
                    runs = std::move(*highlighted);
            // Whatever left the runs empty, one code-styled run covers the whole text. An empty
            // text gets no run.
            if (runs.empty()) {
                SpanStyle style;
                style.code = true;
                runs.push_back({ 0, text->size(), nullptr, std::nullopt, style });
            }
        }
        code = HighlightedCode { std::move(text), std::move(runs), {} };
    }

    float width = std::ceil(estimate_code_content_width(*code->text));
    // Taken once per block, whether or not it is highlighted, and shared by the hover group, the
    // selectable text, the scroll area and the copy button.
    std::uint64_t id = ids.take_text_id();
    std::string group = fmt::format("markdown-code-block-hover-{}", id);
    SelectableText text(code->text, std::move(code->runs), std::move(code->links), options.state, id,
        { true, true, false }, options.text_registry);

    gui::Div scroll = gui::div().id(fmt::format("markdown-code-block-scroll-{}", id)).w_full().min_w(gui::px(0));
    // At full height only sideways scrolling is needed; otherwise the block stops at 400 px and
    // scrolls both ways.
    if (options.full_height_code_blocks)
        scroll.overflow_x_scroll();
    else
        scroll.max_h(gui::px(400)).overflow_scroll();

    // The copy button is a sibling of the scroll area, placed against the outer box, so it stays
    // in its corner while the code scrolls. It is given `block.code`, so a copy keeps the tabs and
    // the final line end that the display text drops. The estimated width is a minimum on the
    // inner box, which makes long lines overflow and scroll instead of being squeezed.
    return gui::div()
        .group(group)
        .relative_position()
        .w_full()
        .min_w(gui::px(0))
        .bg(theme.colors.muted)
        .rounded(gui::rems(0.375f))
        .overflow_hidden()
        .child(std::move(scroll).child(gui::div()
                                           .min_w(gui::px(width))
                                           .p_y(gui::px(8))
                                           .p_x(gui::px(12))
                                           .whitespace_nowrap()
                                           .child(gui::div()
                                                      .pl(gui::px(2))
                                                      .font_family(theme.mono_font_family)
                                                      .text_size(gui::px(theme.mono_font_size))
                                                      .text_color(theme.colors.foreground)
                                                      .child(std::move(text)))))
        .child(gui::div()
                   .absolute()
                   .top(gui::rems(0.5f))
                   .right(gui::rems(0.5f))
                   .opacity(0)
                   .group_hover(group, [](gui::Style& s) { s.opacity = 1; })
                   .child(kit::copy_button(gui::ElementId("markdown-code-block-copy", std::int64_t(id)), block.code)));
}

} // namespace gfm_markdown_viewer
