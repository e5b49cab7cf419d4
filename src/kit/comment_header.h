#pragma once

// The header of a comment card: on the left the author's avatar and name, cut with "…",
// then muted notes (what the author did, when); on the right the comment's buttons. The
// edit, delete and reply buttons every card offers are made here too, so that they look
// and read alike wherever a comment is shown. UI thread only.

#include <optional>
#include <string>
#include <vector>

#include "gui/div.h"
#include "kit/button.h"
#include "kit/theme.h"

namespace kit {

class CommentHeader {
public:
    CommentHeader(std::string author, std::optional<std::string> avatar_url, const Theme& theme)
        : author_(std::move(author))
        , avatar_url_(std::move(avatar_url))
        , theme_(theme)
    {
    }
    // The id of the author's name.
    CommentHeader&& author_id(gui::ElementId id)
    {
        author_id_ = std::move(id);
        return std::move(*this);
    }
    // The text size of the name and the notes; the surrounding one by default.
    CommentHeader&& text_size(gui::Length size)
    {
        text_size_ = size;
        return std::move(*this);
    }
    // A muted text after the name, in order.
    CommentHeader&& note(std::string text)
    {
        notes_.push_back(std::move(text));
        return std::move(*this);
    }
    // A button on the right, in order.
    CommentHeader&& action(Button button)
    {
        actions_.push_back(std::move(button));
        return std::move(*this);
    }
    // The space between the buttons.
    CommentHeader&& action_gap(gui::Length gap)
    {
        action_gap_ = gap;
        return std::move(*this);
    }
    gui::AnyElement into_element() &&;

private:
    std::string author_;
    std::optional<std::string> avatar_url_;
    const Theme& theme_;
    std::optional<gui::ElementId> author_id_;
    std::optional<gui::Length> text_size_;
    std::vector<std::string> notes_;
    std::vector<Button> actions_;
    gui::Length action_gap_ = gui::rems(0.125f);
};

inline CommentHeader comment_header(std::string author, std::optional<std::string> avatar_url, const Theme& theme)
{
    return CommentHeader(std::move(author), std::move(avatar_url), theme);
}

// A comment card's buttons: small ghost icons with their tooltip. A disabled one keeps its
// place, so the others do not move under the pointer that had just clicked.
[[nodiscard]] Button comment_edit_button(gui::ElementId id, bool disabled, ClickHandler on_click);
[[nodiscard]] Button comment_delete_button(gui::ElementId id, bool disabled, ClickHandler on_click);
[[nodiscard]] Button comment_reply_button(gui::ElementId id, bool disabled, ClickHandler on_click);

} // namespace kit
