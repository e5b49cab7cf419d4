// Stage, unstage and restore of one change group as queued jobs, and the optimistic
// unstage of staged groups that an edit touches.

#include "editor/editor.h"
#include "editor/line_endings.h"
#include "editor/text_offsets.h"
#include "git/hunk_apply.h"

#include <algorithm>

namespace editor {

namespace {

using git::diff::Direction;

// The result also gets a "d" appended in the index mismatch message ("stage" becomes "staged"), so
// each verb has to read well with that ending.
std::string job_verb(Editor::GitJobAction action)
{
    switch (action) {
    case Editor::GitJobAction::Stage:
        return "stage";
    case Editor::GitJobAction::Unstage:
        return "unstage";
    case Editor::GitJobAction::Restore:
        return "restore";
    }
    return "change";
}

} // namespace

// Queues the action and tries to start it at once. The job carries the group's signature and
// staged state besides its id, because the projection may be rebuilt before its turn and the group
// then has to be found again. With no projection or an unknown id nothing is queued.
void Editor::enqueue_group_action(const SharedText& group_id, GitJobAction action)
{
    const auto& projection = this->projection();
    if (!projection)
        return;
    auto found = projection->groups.find(group_id.str());
    if (found == projection->groups.end())
        return;
    git_jobs_.push_back({ found->second.signature, group_id, found->second.unstaged, action });
    maybe_start_next_git_job();
}

// Starts at most one background job per call. Jobs that are obsolete, fail to apply or finish in
// the buffer are used up inside the loop, so they don't block the ones behind them.
void Editor::maybe_start_next_git_job()
{
    while (!git_job_running_ && !git_jobs_.empty()) {
        GitJob job = git_jobs_.front();
        git_jobs_.pop_front();
        if (!repo_file_) {
            git_job_running_ = false;
            return;
        }
        const auto& projection = this->projection();
        const projection::ChangeGroup* group = nullptr;
        if (projection) {
            // The signature and staged state are tried first, so a group is found even under a new
            // id; the id is only the fallback. A job that matches neither way is dropped.
            for (const auto& [id, candidate] : projection->groups)
                if (candidate.unstaged == job.unstaged && candidate.signature == job.group_signature) {
                    group = &candidate;
                    break;
                }
            if (!group)
                if (auto by_id = projection->groups.find(job.group_id.str()); by_id != projection->groups.end())
                    group = &by_id->second;
        }
        if (!group)
            continue;
        bool unstaged = group->unstaged;
        // The index changes when an unstaged group is staged, or when a staged one is unstaged or
        // restored. Restoring an unstaged group changes only the text.
        bool needs_index
            = (unstaged && job.action == GitJobAction::Stage) || (!unstaged && job.action != GitJobAction::Stage);
        bool restore_file = job.action == GitJobAction::Restore;
        // The lookup by id ignores the staged state, so the group may already be where the job
        // wants it; such a job has nothing to do.
        if ((unstaged && job.action == GitJobAction::Unstage) || (!unstaged && job.action == GitJobAction::Stage))
            continue;
        job_error_.reset();
        // Unsaved edits are restored in the text itself, as one undoable edit; the file
        // on disk keeps what was last saved.
        if (restore_file && dirty_) {
            if (!restore_in_buffer(*group)) {
                job_error_ = "This change no longer matches the text, so it was not restored.";
                notify();
                continue;
            }
            restore_file = false;
            if (!needs_index)
                continue;
        }
        std::optional<std::string> index_text;
        if (needs_index) {
            if (!git_state_.bases) {
                git_jobs_.push_front(job);
                git_job_waiting_for_bases_ = true;
                reload_git_bases();
                return;
            }
            // Staging adds the hunk to the index text, while unstaging and restoring take it out.
            // A missing index text counts as empty.
            auto applied = apply_hunk_keeping_line_endings(git_state_.bases->index.value_or(std::string()), group->hunk,
                unstaged ? Direction::Forward : Direction::Reverse);
            if (!applied) {
                job_error_
                    = "This change no longer matches the index, so it could not be " + job_verb(job.action) + "d.";
                notify();
                continue;
            }
            index_text = std::move(*applied);
        }
        start_git_job(job, *group, std::move(index_text), restore_file);
        return;
    }
}

void Editor::start_git_job(
    GitJob job, const projection::ChangeGroup& group, std::optional<std::string> index_text, bool restore_file)
{
    if (git_store_)
        git_store_->op_counter().fetch_add(1);
    git_job_running_ = true;
    struct Outcome {
        std::optional<FileText> text;
        std::optional<FileTime> file_time;
        std::optional<FileTime> index_time;
    };
    // The worker gets copies, since it runs off the UI thread while the editor and its projection
    // can go on changing.
    RepoFile file = *repo_file_;
    std::string path = file_path_;
    LinkHandling links = links_;
    git::diff::DiffHunk hunk = group.hunk;
    git_job_task_ = gui::spawn_blocking([file, path, links, hunk, index_text, restore_file]() -> Result<Outcome> {
        if (index_text)
            TRY_CONTEXT(git::diff::write_index_content(file, *index_text), "write index");
        Outcome outcome;
        if (restore_file) {
            // Git patches the working file first. If that fails, the text on disk is read, the
            // hunk is reversed in it with line endings kept, and the whole file is written.
            if (!git::diff::apply_hunk(file, hunk, Direction::Reverse, GIT_APPLY_LOCATION_WORKDIR)) {
                FileText current = TRY_CONTEXT(read_text_file(path, links), "read file");
                std::string restored
                    = TRY_CONTEXT(apply_hunk_keeping_line_endings(current.text, hunk, Direction::Reverse), "restore");
                TRY_CONTEXT(write_file_atomically(path, restored, links), "write file");
            }
            auto text = read_text_file(path, links);
            if (text)
                outcome.text = std::move(*text);
        }
        outcome.file_time = modification_time(path, links);
        outcome.index_time = modification_time(index_file_path(file.repo_root));
        return outcome;
    }).then(self_, [job, index_text](Editor& editor, Result<Outcome> outcome, gui::Context<Editor>& cx) {
        if (!outcome) {
            editor.git_job_running_ = false;
            editor.job_error_ = "Could not " + job_verb(job.action) + " the change: " + outcome.error().to_string();
            cx.notify();
            editor.maybe_start_next_git_job();
            return;
        }
        if (outcome->text)
            editor.reload_from_disk(outcome->text->text, cx, outcome->text->kind);
        editor.file_mtime_ = outcome->file_time;
        editor.index_mtime_ = outcome->index_time;
        if (index_text && editor.git_state_.bases)
            editor.git_state_.bases->index = *index_text;
        // The running flag stays set after success while the bases reload, so a queued job can't
        // start from here on outdated bases. Only the failure path above goes straight to the next
        // job.
        editor.git_job_waiting_for_bases_ = true;
        editor.git_job_running_ = true;
        editor.reload_git_bases();
        editor.schedule_diff_recompute();
    });
}

// Reverses the hunk in the unsaved text and replaces just the span that differs, found by trimming
// the common start and end. Going from "one\ntwo\nthree" to "one\nten\nthree", the prefix is 5
// bytes and the suffix 6, so characters 5 to 7, "wo", become "en". Returns false with the document
// unchanged if the hunk doesn't fit.
bool Editor::restore_in_buffer(const projection::ChangeGroup& group)
{
    std::string current = document_->slice_to_string(0, document_->len());
    auto restored = apply_hunk_keeping_line_endings(current, group.hunk, Direction::Reverse);
    if (!restored)
        return false;
    size_t prefix = 0;
    while (prefix < current.size() && prefix < restored->size() && current[prefix] == (*restored)[prefix])
        ++prefix;
    // Bytes of the form 10xxxxxx continue a UTF-8 character. "é" (C3 A9) and "è" (C3 A8) share
    // their first byte, so the prefix steps back to keep the character whole. At the end of the
    // string the index reads the terminating null, which stops the loop.
    while (prefix > 0 && (static_cast<unsigned char>(current[prefix]) & 0xC0) == 0x80)
        --prefix;
    size_t suffix = 0;
    while (suffix < current.size() - prefix && suffix < restored->size() - prefix
        && current[current.size() - 1 - suffix] == (*restored)[restored->size() - 1 - suffix])
        ++suffix;
    while (suffix > 0 && (static_cast<unsigned char>(current[current.size() - suffix]) & 0xC0) == 0x80)
        --suffix;
    uint64_t start = char_count(std::string_view(current).substr(0, prefix));
    uint64_t end = start + char_count(std::string_view(current).substr(prefix, current.size() - prefix - suffix));
    replace_chars(start, end, std::string_view(*restored).substr(prefix, restored->size() - prefix - suffix));
    return true;
}

// Takes staged groups touched by an edit out of the in-memory index right away. The line range
// includes both ends, and each group is collected once however many of its lines are touched.
// Groups whose hunk no longer fits the index stay as they are.
void Editor::maybe_optimistic_unstage_for_edit(uint64_t first_line, uint64_t last_line)
{
    const auto& projection = this->projection();
    if (!projection || !git_state_.bases || last_line < first_line)
        return;
    std::vector<std::string> touched;
    for (uint64_t line = first_line; line <= last_line && line < projection->doc_to_display.size(); ++line) {
        const auto& row = projection->doc_to_display[line];
        if (!row || *row >= projection->lines.size())
            continue;
        const auto* slot = projection::diff_group_slot(projection->lines[*row]);
        if (!slot || !*slot)
            continue;
        auto group = projection->groups.find((*slot)->str());
        if (group != projection->groups.end() && !group->second.unstaged
            && std::find(touched.begin(), touched.end(), group->first) == touched.end())
            touched.push_back(group->first);
    }
    for (const auto& id : touched) {
        if (optimistic_unstaged_groups_.contains(id))
            continue;
        const auto& group = projection->groups.at(id);
        auto index = apply_hunk_keeping_line_endings(
            git_state_.bases->index.value_or(std::string()), group.hunk, Direction::Reverse);
        if (!index)
            continue;
        // The next group is reversed against this updated text, so several groups in one edit add
        // up. Nothing is written to disk here; the dirty flag records the difference.
        git_state_.bases->index = std::move(*index);
        git_state_.index_dirty = true;
        git_state_.staged_diff
            = repo_file_ && repo_file_->relative_path() ? staged_diff_from_bases(*git_state_.bases) : std::nullopt;
        optimistic_unstaged_groups_.insert(id);
        schedule_diff_recompute();
    }
}

} // namespace editor
