#pragma once

// The focused element's side of platform text input (typing and input methods).
// Ranges are in UTF-16 code units of the element's text, as input methods count them.
// A composition is a series of `replace_and_mark_text_in_range` calls on the marked
// range, ended by `replace_text_in_range` (commit) or `unmark_text` (cancel: the
// marked text stays as typed).

#include <cstddef>
#include <optional>
#include <string>

#include "gui/geometry.h"

namespace gui {

struct Utf16Range {
    std::size_t start = 0;
    std::size_t end = 0;
    std::size_t length() const { return end - start; }
    bool empty() const { return start == end; }
    bool operator==(const Utf16Range&) const = default;
};

struct Utf16Selection {
    Utf16Range range;
    bool reversed = false; // the caret sits at `range.start`
    bool operator==(const Utf16Selection&) const = default;
};

class InputHandler {
public:
    virtual ~InputHandler() = default;
    virtual std::optional<Utf16Selection> selected_text_range() = 0;
    virtual std::optional<Utf16Range> marked_text_range() = 0;
    // The text in `range`; `adjusted` receives the range actually returned when the
    // handler clamps it.
    virtual std::optional<std::string> text_for_range(Utf16Range range, std::optional<Utf16Range>* adjusted) = 0;
    // Replaces `range` (the marked range, else the selection, when absent) with `text`.
    virtual void replace_text_in_range(std::optional<Utf16Range> range, const std::string& text) = 0;
    // As above and marks the new text as a composition; `selected` is the caret or
    // selection inside the new text.
    virtual void replace_and_mark_text_in_range(
        std::optional<Utf16Range> range, const std::string& text, std::optional<Utf16Range> selected)
        = 0;
    virtual void unmark_text() = 0;
    // Window bounds of `range`, for placing the candidate window.
    virtual std::optional<Bounds> bounds_for_range(Utf16Range range) = 0;
    virtual std::optional<std::size_t> character_index_for_point(Point point)
    {
        (void)point;
        return std::nullopt;
    }
    virtual bool accepts_text_input() { return true; }
};

} // namespace gui
