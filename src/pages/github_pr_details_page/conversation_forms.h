#pragma once

// The Overview's comment forms: the conversation composer with the drafts of the pull
// requests not shown, the edit box of a comment, the reply box of a review thread and the
// description editor, each with its input, error and write. At most one of these writes
// runs at a time (`busy()`); each keeps its own slot, so a refresh or a load never drops
// its outcome. An outcome for a pull request no longer shown leaves the forms of the one
// shown alone: a failed conversation comment is told in a notification and its text kept
// as its pull request's draft, and a posted one drops that draft. It keeps its own state
// and reaches the page only through the page's public interface: the pull request shown
// and its lists, the client, the telemetry, the code-link previews and the review-comment
// writes it shares with the diff. UI thread only.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "gui/app.h"
#include "gui/element.h"
#include "gui/window.h"
#include "kit/text_input.h"
#include "pages/github_pr_details_page/pr_context.h"
#include "pages/github_pr_details_page/pr_write.h"

namespace workspace::github_pr_details_page {

class GithubPrDetailsPage;

class ConversationForms {
public:
    // `composer` is the conversation's "Add comment..." input.
    explicit ConversationForms(gui::Entity<kit::InputState> composer)
        : composer_(std::move(composer))
    {
    }

    // Closes every form of the previous pull request. A write still under way keeps its
    // slot: it reports its own outcome and never lands on another pull request.
    void reset_for_load();
    // Keeps the composer's text as `previous`'s draft (none: nothing to keep) and shows the
    // draft of the pull request the page shows now.
    void swap_comment_draft(
        const GithubPrDetailsPage& page, const std::optional<CurrentPrContext>& previous, PrPageContext& cx);
    // A conversation comment, description, edit or reply write is running: the Overview
    // offers no comment buttons meanwhile.
    [[nodiscard]] bool busy() const;

    // ---- the composer ----
    // Posts the trimmed text (nothing when blank or busy); a refusal shows as its error.
    void submit_comment(GithubPrDetailsPage& page, PrPageContext& cx);
    [[nodiscard]] const gui::Entity<kit::InputState>& composer_input() const { return composer_; }
    [[nodiscard]] const std::optional<std::string>& comment_error() const { return comment_error_; }

    // ---- the description ----
    // Opens the editor on the description and gives it the keyboard.
    void start_description_edit(const GithubPrDetailsPage& page, gui::Window& window, PrPageContext& cx);
    // Closes it unless its save is under way.
    void cancel_description_edit(PrPageContext& cx);
    // Saves the trimmed text; an unchanged one closes the editor without a request.
    void submit_description_edit(GithubPrDetailsPage& page, PrPageContext& cx);
    [[nodiscard]] bool description_editing() const { return description_editing_; }
    [[nodiscard]] bool description_saving() const { return description_write_.in_flight(); }
    [[nodiscard]] const std::optional<std::string>& description_error() const { return description_error_; }
    // Made at the first opening of the editor.
    [[nodiscard]] const std::optional<gui::Entity<kit::InputState>>& description_input() const
    {
        return description_input_;
    }

    // ---- editing, replying to and deleting comments ----
    // Opens the edit box of the comment `id` (a review comment when `is_review_comment`),
    // closing the reply box; nothing for a comment not in the lists or while busy.
    void start_edit(const GithubPrDetailsPage& page, std::uint64_t id, bool is_review_comment, gui::Window& window,
        PrPageContext& cx);
    void cancel_edit(PrPageContext& cx);
    // Saves the trimmed text; an unchanged or blank one closes the box without a request,
    // and a review comment the diff is saving or deleting is refused.
    void submit_edit(GithubPrDetailsPage& page, PrPageContext& cx);
    // Opens the reply box under the review comment `id`, closing the edit box.
    void start_reply(const GithubPrDetailsPage& page, std::uint64_t id, gui::Window& window, PrPageContext& cx);
    void cancel_reply(PrPageContext& cx);
    void submit_reply(GithubPrDetailsPage& page, PrPageContext& cx);
    // Asks first, then deletes.
    void confirm_delete(std::uint64_t id, bool is_review_comment, gui::Window& window, PrPageContext& cx);
    // Removes the comment at once and puts it back at its place when the backend refuses.
    void submit_delete(GithubPrDetailsPage& page, std::uint64_t id, bool is_review_comment, PrPageContext& cx);

    // The edit box is open on the comment `id` of that kind.
    [[nodiscard]] bool editing(std::uint64_t id, bool is_review_comment) const;
    [[nodiscard]] bool edit_open() const { return edit_target_.has_value(); }
    [[nodiscard]] const std::optional<std::string>& edit_error() const { return edit_error_; }
    // The review comment whose reply box is open.
    [[nodiscard]] std::optional<std::uint64_t> reply_target() const { return reply_target_; }
    [[nodiscard]] const std::optional<std::string>& reply_error() const { return reply_error_; }
    // Made at the first opening of their boxes.
    [[nodiscard]] const std::optional<gui::Entity<kit::InputState>>& edit_input() const { return edit_input_; }
    [[nodiscard]] const std::optional<gui::Entity<kit::InputState>>& reply_input() const { return reply_input_; }

    // ---- drawing ----
    // The composer at the end of the conversation.
    gui::AnyElement render_composer(PrPageContext& cx) const;
    // The description with its edit button, or its editor while open (the page's details
    // are in).
    gui::AnyElement render_description(GithubPrDetailsPage& page, gui::Window& window, PrPageContext& cx) const;
    // The open edit and reply boxes, with their buttons' ids.
    gui::AnyElement render_edit_box(std::string cancel_id, std::string save_id, PrPageContext& cx) const;
    gui::AnyElement render_reply_box(std::string cancel_id, std::string save_id, PrPageContext& cx) const;

private:
    struct EditTarget {
        std::uint64_t comment_id = 0;
        bool is_review_comment = false;
        bool operator==(const EditTarget&) const = default;
    };

    void close_edit();
    void close_description();
    gui::AnyElement render_description_editor(const GithubPrDetailsPage& page, PrPageContext& cx) const;

    gui::Entity<kit::InputState> composer_;
    std::optional<std::string> comment_error_;
    PrWrite comment_write_; // posting or deleting a conversation comment
    // The composer's unsent texts of the pull requests not shown, by `comment_draft_key`;
    // kept by a load, which swaps the shown one in and out.
    std::map<std::string, std::string> drafts_;

    std::optional<EditTarget> edit_target_;
    std::optional<std::string> edit_base_body_;
    std::optional<gui::Entity<kit::InputState>> edit_input_;
    std::optional<std::string> edit_error_;
    PrWrite edit_write_; // saving an edit, or deleting a review comment

    std::optional<std::uint64_t> reply_target_;
    std::optional<gui::Entity<kit::InputState>> reply_input_;
    std::optional<std::string> reply_error_;
    PrWrite reply_write_;

    bool description_editing_ = false;
    std::optional<std::string> description_base_;
    std::optional<gui::Entity<kit::InputState>> description_input_;
    std::optional<std::string> description_error_;
    PrWrite description_write_;
};

} // namespace workspace::github_pr_details_page
