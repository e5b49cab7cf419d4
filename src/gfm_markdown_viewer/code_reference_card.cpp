/*
 * Builds the card of a blob line reference: a clickable header above a scrolling box of numbered
 * code rows. Each build asks for the runs of its text, first from the process-wide list of recent
 * highlights, then from a highlight held in the window's keyed state, and draws plain lines while
 * neither has them. Finished work fills both places and notifies, so a later build finds the
 * colours. The list has no lock: the highlight itself runs on the pool, but its result is stored
 * on the UI thread.
 */
#include "gfm_markdown_viewer/code_reference_card.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <deque>

#include "gfm_markdown_viewer/height_estimation.h"
#include "gfm_markdown_viewer/render_blocks.h"
#include "gfm_markdown_viewer/selectable_text.h"
#include "gfm_markdown_viewer/syntax_cache.h"
#include "gfm_markdown_viewer/text_util.h"
#include "gui/div.h"
#include "gui/task.h"
#include "gui/window.h"
#include "kit/theme.h"
#include "platform/base/ui_thread.h"
#include "platform/hash/stable_hasher.h"

namespace gfm_markdown_viewer {

namespace {

// In bytes. A larger file is not highlighted whole; `card_lines` then highlights the referenced
// lines alone.
constexpr std::size_t kMaxCachedContent = 150'000;
constexpr std::size_t kRecentHighlights = 16;
constexpr std::size_t kKeyPiece = 4096;

using SharedRuns = std::shared_ptr<const std::vector<InlineSpan>>;

// The last texts highlighted for cards, oldest first: a card shown again, in this window
// or another, is coloured at once. Main thread.
std::deque<std::pair<std::uint64_t, SharedRuns>>& recent_highlights()
{
    static std::deque<std::pair<std::uint64_t, SharedRuns>> recent;
    return recent;
}

// The returned pointer shares ownership, so the runs outlive their entry's removal from the list.
// Null means not found, while an empty vector is a finished highlight without colours.
SharedRuns recent_runs(std::uint64_t key)
{
    for (const auto& [k, runs] : recent_highlights())
        if (k == key)
            return runs;
    return nullptr;
}

void remember_runs(std::uint64_t key, SharedRuns runs)
{
    auto& recent = recent_highlights();
    // Making room before adding keeps the list at 16 entries or fewer. Age counts from insertion:
    // finding an entry does not move it, so one in frequent use still leaves in its turn.
    if (recent.size() >= kRecentHighlights)
        recent.pop_front();
    recent.emplace_back(key, std::move(runs));
}

// One window's highlight of one text, shared by the cards showing it: the runs once they
// arrived, the work on the background pool until then. The window drops it after a frame
// without such a card, which cancels the work or drops its result.
struct CardHighlight {
    SharedRuns runs;
    gui::Task<void> task;
};

// The language of the file: its extension, else its name.
std::optional<std::string> card_language(std::string_view path)
{
    // `src/main.cpp` gives `cpp`, `Makefile` gives `Makefile` and `.gitignore` gives `gitignore`.
    // A name ending in a dot is returned whole, and a path ending in a slash gives none.
    std::string_view name = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
    name = trim_unicode(name);
    if (name.empty())
        return std::nullopt;
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos && dot + 1 < name.size())
        return std::string(name.substr(dot + 1));
    return std::string(name);
}

std::uint64_t content_key(const std::optional<std::string>& language, std::string_view content)
{
    platform::hash::StableHasher hasher;
    // The flag keeps a missing language apart from an empty one.
    hasher.write_u64(language ? 1 : 0);
    if (language)
        hasher.write_text(*language);
    hasher.write_u64(content.size());
    if (content.size() <= kKeyPiece) {
        hasher.write_text(content);
        return hasher.finish();
    }
    // The head cut moves back and the tail cut moves forward to a character boundary, so neither
    // piece holds part of a character. For 10,000 bytes of ASCII the pieces are bytes 0 to 4096
    // and 5904 to 10,000.
    std::size_t head = kKeyPiece;
    while (head > 0 && !is_char_boundary(content, head))
        --head;
    std::size_t tail = content.size() - kKeyPiece;
    while (tail < content.size() && !is_char_boundary(content, tail))
        ++tail;
    hasher.write_text(content.substr(0, head));
    hasher.write_text(content.substr(tail));
    return hasher.finish();
}

// Finding the grammar can compile its queries, and a hostile text keeps the highlighter
// busy until its budget runs out (3 s): both belong on the pool. None highlights plain.
SharedRuns highlight_off_ui_thread(const std::optional<std::string>& language, std::string_view text)
{
    norla::expect_off_ui_thread("code reference card highlight");
    // A missing result becomes an empty vector, not a null pointer. Callers read null as not
    // arrived yet, so a text that cannot be coloured still counts as done and is not highlighted
    // again from the list.
    return std::make_shared<const std::vector<InlineSpan>>(
        highlight_code_now(code_block_language_config(language), text).value_or(std::vector<InlineSpan> {}));
}

// The runs of `text` when known, else none, starting the highlight for the window being
// built unless it is under way.
SharedRuns card_runs(const std::optional<std::string>& language, std::string_view text, gui::App& app)
{
    // Null makes the caller draw plain lines; with no language or no text there is nothing to
    // start.
    if (!language || text.empty())
        return nullptr;
    const std::uint64_t key = content_key(language, text);
    if (SharedRuns runs = recent_runs(key))
        return runs;
    // The work is owned by a window's state, so outside a window's build only runs already known
    // can be returned.
    gui::Window* window = gui::App::building_window();
    if (!window)
        return nullptr;
    // The content key is part of the state's name, so cards with the same language and text in one
    // window meet at one highlight, and a changed text gets a new one.
    auto state = window->use_keyed_state<CardHighlight>(
        fmt::format("gfm-code-reference-highlight/{:016x}", key), [&](gui::Context<CardHighlight>& cx) {
            // The task takes its own copies of the language and text, because the views given here
            // may be gone by the time the pool runs it. The continuation holds the state weakly,
            // so the work does not keep a dropped highlight alive.
            auto work = gui::spawn_background(
                [language, owned = std::string(text)] { return highlight_off_ui_thread(language, owned); })
                            .then(cx.weak_entity(),
                                [key](CardHighlight& highlight, SharedRuns runs, gui::Context<CardHighlight>& cx) {
                                    // Stored in the list before the pointer is moved into the
                                    // state, so both share one vector. A card in another window
                                    // can then use it without starting work of its own.
                                    remember_runs(key, runs);
                                    highlight.runs = std::move(runs);
                                    // The work is done, so its handle is released; the
                                    // notification is what gets the plain lines redrawn in colour.
                                    highlight.task = {};
                                    cx.notify();
                                });
            return CardHighlight { nullptr, std::move(work) };
        });
    // Null on the build that creates the state, since the work has only just been queued.
    return state.read(app).runs;
}

// Each line becomes one code span over all its bytes, so it has the code style but no colours. An
// empty line gets no span, as there are no bytes to cover.
std::vector<LineSpans> plain_lines(const std::vector<std::string>& lines)
{
    std::vector<LineSpans> out;
    out.reserve(lines.size());
    for (const std::string& line : lines) {
        LineSpans plain { std::make_shared<const std::string>(line), {} };
        if (!line.empty())
            plain.spans.push_back({ 0, line.size(), nullptr, std::nullopt, { .code = true } });
        out.push_back(std::move(plain));
    }
    return out;
}

// Names the reference, not its text: the ids built from it stay the same between frames and when
// the colours arrive.
std::uint64_t card_hash(const GithubCodeReferencePreview& preview)
{
    platform::hash::StableHasher hasher;
    hasher.write_text(preview.url);
    hasher.write_u64(preview.start_line);
    hasher.write_u64(preview.end_line);
    return hasher.finish();
}

// The referenced lines, plain until the highlight of the whole file (up to 150,000 bytes,
// so that lines inside a multi-line string or comment are coloured as such) or of the
// lines alone arrived.
std::vector<LineSpans> card_lines(const GithubCodeReferencePreview& preview, gui::App& app)
{
    const auto language = card_language(preview.path);
    std::vector<std::size_t> indices;
    if (preview.content && preview.content->size() <= kMaxCachedContent) {
        std::size_t first = preview.start_line > 0 ? std::size_t(preview.start_line - 1) : 0;
        for (std::size_t k = 0; k < preview.lines.size(); ++k)
            indices.push_back(first + k);
        if (SharedRuns runs = card_runs(language, *preview.content, app))
            return split_spans_per_line(preview.lines, *preview.content, *runs, indices);
        return plain_lines(preview.lines);
    }
    // Without a usable whole file the lines are joined by single breaks and highlighted as a text
    // of their own, so the indices start at 0 whatever the start line is.
    std::string joined;
    for (std::size_t k = 0; k < preview.lines.size(); ++k) {
        if (k > 0)
            joined += '\n';
        joined += preview.lines[k];
        indices.push_back(k);
    }
    if (SharedRuns runs = card_runs(language, joined, app))
        return split_spans_per_line(preview.lines, joined, *runs, indices);
    return plain_lines(preview.lines);
}

} // namespace

std::string short_github_reference(std::string_view ref)
{
    ref = trim_unicode(ref);
    // The cast is needed because `isxdigit` is undefined for negative values, which bytes above
    // 127 can be as plain `char`. An empty ref also passes, but the length test below keeps it
    // whole.
    bool hex = std::all_of(ref.begin(), ref.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (ref.size() > 7 && hex)
        return std::string(ref.substr(0, 7));
    if (ref.size() > 24) {
        // Moving back to a boundary keeps a multi-byte character from being split: if one covers
        // bytes 23 and 24, the cut falls at 23.
        std::size_t cut = 24;
        while (cut > 0 && !is_char_boundary(ref, cut))
            --cut;
        return std::string(ref.substr(0, cut)) + "...";
    }
    return std::string(ref);
}

gui::AnyElement render_github_code_reference_preview_card(const GithubCodeReferencePreview& preview, gui::App& app)
{
    const kit::Theme& theme = kit::Theme::of(app);
    std::uint64_t hash = card_hash(preview);
    std::string range = preview.start_line == preview.end_line
        ? fmt::format("Line {}", preview.start_line)
        : fmt::format("Lines {}-{}", preview.start_line, preview.end_line);

    std::vector<LineSpans> lines = card_lines(preview, app);
    // A preview without lines still shows one empty row, numbered with the start line.
    if (lines.empty())
        lines.push_back({ std::make_shared<const std::string>(), {} });
    MarkdownRenderState state;
    gui::Div rows = gui::v_flex().gap(gui::px(2));
    for (std::size_t k = 0; k < lines.size(); ++k) {
        // Consecutive rows get consecutive ids. The product may wrap, which is well defined for
        // unsigned values and gives the same id on every frame.
        std::uint64_t id = hash * 1'000'003ULL + preview.start_line + k;
        rows.child(gui::h_flex()
                       .gap(gui::rems(0.5f))
                       .child(gui::div()
                                  .text_size(gui::rems(0.75f))
                                  .font_weight(gui::FontWeight::Medium)
                                  .text_color(theme.colors.muted_foreground)
                                  .child(std::to_string(preview.start_line + k)))
                       .child(gui::div()
                                  .font_family(theme.mono_font_family)
                                  .text_size(gui::rems(0.875f))
                                  .whitespace_nowrap()
                                  .text_color(theme.colors.foreground)
                                  .child(SelectableText(lines[k].text, std::move(lines[k].spans), {}, state, id,
                                      { false, true, false }, nullptr))));
    }

    // Copied because the click handler is kept by the element and may run after `preview` is gone.
    std::string url = preview.url;
    // Only the header opens the link, so pressing in the code can select text. The code box grows
    // to 400 px and then scrolls; its inner minimum width, with wrapping off, lets long lines
    // scroll sideways.
    return gui::v_flex()
        .m_y(gui::px(8))
        .border(gui::px(1))
        .border_color(theme.colors.border)
        .rounded(gui::rems(0.375f))
        .overflow_hidden()
        .child(gui::v_flex()
                   .bg(theme.colors.accent.opacity(0.3f))
                   .border_b(gui::px(1))
                   .border_color(theme.colors.border)
                   .p_y(gui::px(8))
                   .p_x(gui::px(12))
                   .cursor_pointer()
                   .on_mouse_down(gui::MouseButton::Left,
                       [url](const gui::MouseDownEvent&, gui::Window& window, gui::App& app) {
                           // Keeps the press from also reaching handlers of the elements around
                           // the card.
                           window.stop_propagation();
                           // The URL comes with the preview data, so it is checked before being
                           // passed to the desktop; a refused one makes the click do nothing.
                           if (is_openable_link(url))
                               app.open_url(url);
                       })
                   .child(gui::div()
                              .text_size(gui::rems(0.875f))
                              .font_weight(gui::FontWeight::Medium)
                              .text_color(markdown_link_color(app))
                              .child(preview.repository + "/" + preview.path))
                   .child(gui::div()
                              .text_size(gui::rems(0.75f))
                              .text_color(theme.colors.muted_foreground)
                              .child(range + " in " + short_github_reference(preview.ref))))
        .child(gui::div()
                   .id(fmt::format("markdown-code-reference-preview-scroll-{}", hash))
                   .w_full()
                   .min_w(gui::px(0))
                   .p_y(gui::px(8))
                   .p_x(gui::px(12))
                   .max_h(gui::px(400))
                   .overflow_scroll()
                   .child(gui::div()
                              .min_w(gui::px(estimate_code_reference_preview_min_content_width_px(preview)))
                              .whitespace_nowrap()
                              .text_size(gui::rems(0.875f))
                              .text_color(theme.colors.foreground)
                              .child(std::move(rows))));
}

} // namespace gfm_markdown_viewer
