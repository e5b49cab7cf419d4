/*
 * Builds the header row of a comment card and the buttons that go in it. `into_element` makes two
 * groups, the author with the notes and the actions, and pushes them to opposite ends of a row. It
 * moves the stored parts out, so it can run once per header, and it reads the theme through a
 * reference that must still be valid then.
 */
#include "kit/comment_header.h"

#include "kit/tag.h"

namespace kit {
namespace {

// The three public makers go through here, so a change of size or style reaches all of them.
Button comment_button(gui::ElementId id, std::string icon, std::string tooltip, bool disabled, ClickHandler on_click)
{
    return icon_button(std::move(id), std::move(icon))
        .ghost()
        .xsmall()
        .disabled(disabled)
        .tooltip(std::move(tooltip))
        .on_click(std::move(on_click));
}

} // namespace

gui::AnyElement CommentHeader::into_element() &&
{
    auto author = gui::div();
    if (author_id_)
        author.id(std::move(*author_id_));
    author.font_weight(gui::FontWeight::Medium).truncate().child(author_);
    // The zero minimum width lets this side shrink below its content, which the name needs to be
    // truncated.
    auto who = gui::h_flex().items_center().gap(gui::rems(0.5f)).min_w(gui::px(0));
    if (text_size_)
        who.text_size(*text_size_);
    // The name is copied, not moved, because both the label and the avatar need it.
    who.child(Avatar(author_).image(std::move(avatar_url_)).size(gui::px(20))).child(std::move(author));
    for (auto& note : notes_)
        who.child(gui::div().text_color(theme_.colors.muted_foreground).child(std::move(note)));
    auto buttons = gui::h_flex().items_center().gap(action_gap_);
    for (auto& button : actions_)
        buttons.child(std::move(button));
    return gui::h_flex()
        .items_center()
        .justify_between()
        .gap(gui::rems(0.5f))
        .child(std::move(who))
        .child(std::move(buttons));
}

Button comment_edit_button(gui::ElementId id, bool disabled, ClickHandler on_click)
{
    return comment_button(std::move(id), "icons/square-pen.svg", "Edit comment", disabled, std::move(on_click));
}

Button comment_delete_button(gui::ElementId id, bool disabled, ClickHandler on_click)
{
    return comment_button(std::move(id), "delete", "Delete comment", disabled, std::move(on_click));
}

Button comment_reply_button(gui::ElementId id, bool disabled, ClickHandler on_click)
{
    return comment_button(std::move(id), "icons/message-circle-reply.svg", "Reply", disabled, std::move(on_click));
}

} // namespace kit
