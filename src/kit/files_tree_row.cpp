/*
 * Lays out a row from left to right: indent, folder or file markers, name, trailing elements.
 * `into_element` moves the icon and the trailing elements out, and reads the entry and theme by
 * reference, so both must still be alive when it runs.
 */
#include "kit/files_tree_row.h"

#include "kit/icon.h"
#include "platform/unicode/utf8.h"

namespace kit {

std::string files_tree_row_label(std::string_view name)
{
    std::string text = platform::unicode::to_utf8_lossy(name);
    std::erase_if(text, [](char c) { return c == '\n' || c == '\r'; });
    return text;
}

gui::AnyElement FilesTreeRow::into_element() &&
{
    const gui::Hsla muted = theme_.colors.muted_foreground;
    // At depth 2 the left padding is 12 + 15 * 2 = 42 px.
    auto line = gui::h_flex()
                    .w_full()
                    .min_w(gui::px(0))
                    .h(gui::px(26))
                    .items_center()
                    .gap(gui::rems(0.375f))
                    .pl(gui::px(12 + 15 * float(entry_.depth)))
                    .pr(gui::px(8))
                    .text_size(gui::rems(0.8125f));
    if (entry_.has_children()) {
        const bool open = entry_.is_expanded();
        line.child(icon(open ? "chevron-down" : "chevron-right").size(gui::rems(0.75f)).color(muted))
            .child(icon(open ? "folder-open" : "folder").size(gui::rems(0.875f)).color(muted));
    } else {
        // As wide as the chevron of 0.75 rem when a rem is 16 px, so files line up with folders.
        line.child(gui::div().w(gui::px(12)).flex_none());
        if (file_icon_)
            line.child(std::move(*file_icon_));
    }
    line.child(gui::div().flex_1().min_w(gui::px(0)).truncate().child(files_tree_row_label(entry_.label())));
    for (auto& element : trailing_)
        line.child(std::move(element));
    return line;
}

} // namespace kit
