#pragma once

// Text elements. A string child is a `Text` in the inherited text style. Text wraps at
// word boundaries unless the style says `whitespace_nowrap`/`truncate`; truncated text is
// one line cut with "…" (its minimum width is zero, so it shrinks in rows). A one-line
// text stays one line whatever it holds (see `fold_to_one_line`) and lays out at most
// `kOneLineMaxBytes` of it, so it costs the same whatever its length. `runs` give parts
// of the text their own font, colour, background, underline or strikethrough.

#include <cstddef>
#include <string>
#include <vector>

#include "gui/element.h"
#include "gui/style.h"
#include "gui/text_system.h"

namespace gui {

class Text final : public Element {
public:
    explicit Text(std::string text)
        : text_(std::move(text))
    {
    }
    // Runs covering the text (their lengths add up to its byte size).
    Text&& runs(std::vector<TextRun> runs)
    {
        runs_ = std::move(runs);
        return std::move(*this);
    }

    LayoutId request_layout(Window& window, App& app) override;
    void prepaint(Bounds bounds, Window& window, App& app) override;
    void paint(Bounds bounds, Window& window, App& app) override;

private:
    std::vector<TextRun> effective_runs() const;

    std::string text_;
    std::vector<TextRun> runs_;
    TextStyle style_;
    float line_height_ = 0;
    Bounds bounds_;
};

// The most bytes of its text a one-line text lays out: more than the widest window shows
// at the smallest type. 16,384 px (twice the widest screens) at 8 px type, whose narrowest
// letters are a quarter of an em, is 8,192 letters; letters that narrow take one or two
// bytes. A longer text is cut there with "…", as no window would show the rest.
inline constexpr std::size_t kOneLineMaxBytes = 16 * 1024;

// Cuts `text` to at most `max_bytes` (at least the ellipsis's 3) at a grapheme cluster
// boundary, "…" standing for what was cut: at its end, or at its start for
// `TextOverflow::EllipsisStart`. Reads only the bytes it keeps and a few around the cut.
// Returns false, having changed nothing, when the text fits.
bool cut_with_ellipsis(std::string& text, std::size_t max_bytes, TextOverflow cut = TextOverflow::EllipsisEnd);
// The same keeping `runs` (byte lengths over `text`) on their characters; the ellipsis
// takes the style of the cut byte next to it.
bool cut_with_ellipsis(
    std::string& text, std::vector<TextRun>& runs, std::size_t max_bytes, TextOverflow cut = TextOverflow::EllipsisEnd);

// What a one-line text draws of `text`: each line break (LF, CR, CR LF, VT, FF, NEL,
// U+2028, U+2029) and each tab as one space; every other C0 or C1 control, DEL and the
// bidirectional embedding, override and isolate controls (U+202A–U+202E, U+2066–U+2069)
// as U+FFFD, so that no name reads as another. `runs` (byte lengths over `text`) keep
// covering the same characters. Returns false, having copied nothing, when there is
// nothing to replace.
bool fold_to_one_line(std::string& text, std::vector<TextRun>& runs);

inline Text text(std::string s)
{
    return Text(std::move(s));
}
inline Text styled_text(std::string s, std::vector<TextRun> runs)
{
    return Text(std::move(s)).runs(std::move(runs));
}

} // namespace gui
