#pragma once

// Text elements. A string child is a `Text` in the inherited text style. Text wraps at
// word boundaries unless the style says `whitespace_nowrap`/`truncate`; truncated text is
// one line cut with "…" (its minimum width is zero, so it shrinks in rows). A one-line
// text stays one line whatever it holds (see `fold_to_one_line`). `runs` give parts of the
// text their own font, colour, background, underline or strikethrough.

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

// What a one-line text draws of `text`: each line break (LF, CR, CR LF, VT, FF, NEL,
// U+2028, U+2029) and each tab as one space, every other C0 or C1 control and DEL as
// U+FFFD. `runs` (byte lengths over `text`) keep covering the same characters. Returns
// false, having copied nothing, when there is nothing to replace.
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
