/*
 * Keeps an editor's text, its file on disk and its git diffs in step. The UI thread owns all
 * state: slow work runs in tasks that get copies of what they need and hand their result to a
 * continuation on the editor. Polling notices changes to the file or the git index and leads to a
 * text reload, a reload of the git bases or a new diff, while unsaved edits are kept and only a
 * notice is raised. Loaded bases lead on to `schedule_diff_recompute`, whose result goes to the
 * projection, which maps document lines to display rows. Version and generation counters keep late
 * results from being taken for current ones.
 */
#include "editor/editor.h"

#include "editor/gui_highlight_executor.h"
#include "editor/position_mapping.h"
#include "git/file_diff.h"
#include "git/hunk_apply.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sys/stat.h>

namespace editor {

namespace {

// Larger documents wait longer before a diff, since each further change within the wait starts it
// again. The limits belong to the slower step: 19999 lines wait 60 ms, 20000 wait 180 ms and 80000
// wait 320 ms.
std::chrono::milliseconds rediff_delay(uint64_t lines)
{
    if (lines < 20000)
        return std::chrono::milliseconds(60);
    if (lines < 80000)
        return std::chrono::milliseconds(180);
    return std::chrono::milliseconds(320);
}

} // namespace

// Leaves `document_` and `projection_` unset. The factory functions set the document while
// building the editor, and `attach` creates the projection, so an editor is usable only after
// both.
Editor::Editor(Private, gui::App& app)
    : app_(&app)
    , executor_(std::make_shared<GuiHighlightExecutor>(app.dispatcher()))
    , focus_handle_(gui::FocusHandle::create())
    , cursor_blink_(CursorBlink::create(app))
{
}

Editor::Editor(Editor&&) noexcept = default;

Editor::~Editor()
{
    // Builds and highlight passes hold only weak handles; dropping the state ends them.
    projection_.reset();
    document_.reset();
}

// Must run on the editor held by its entity, not on the local one a factory builds and returns:
// the projection is created from `*this`, and the weak handle and id come from the entity's
// context. `document_` must already be set, as the observer is registered on it.
void Editor::attach(gui::Context<Editor>& cx)
{
    self_ = cx.weak_entity();
    id_ = cx.entity_id();
    projection_ = projection::ProjectionState::create(*this, executor_);
    gui::App* app = app_;
    gui::EntityId id = id_;
    // The observer captures the app and the id instead of `this`, so it holds no pointer to the
    // editor.
    document_->observe([app, id] { app->notify(id); });
}

// Works in two steps: the first builds the editor from the loaded text, the second attaches it
// once its entity exists and starts the git work. A path that gives no `RepoFile` yields a plain
// editor with neither bases nor polling.
gui::Entity<Editor> Editor::new_with_loaded_file(
    std::string repo_root, std::string file_path, EditorFileLoad load, gui::App& app, UntilShown until_shown)
{
    auto entity = app.new_entity<Editor>([&](gui::Context<Editor>&) {
        Editor editor(Private {}, app);
        editor.document_ = std::make_unique<Document>(load.text, load.language, editor.executor_);
        if (auto repo_file = RepoFile::create(repo_root, file_path)) {
            // Copies the root before the next line moves the whole `repo_file` away.
            editor.git_store_.emplace(repo_file->repo_root);
            editor.repo_file_ = std::move(*repo_file);
        }
        editor.file_path_ = std::move(file_path);
        editor.links_ = load.links;
        editor.file_mtime_ = load.file_mtime;
        editor.index_mtime_ = load.index_mtime;
        editor.read_only_ = load.read_only;
        editor.read_only_reason_ = load.read_only_reason;
        editor.read_error_ = std::move(load.error);
        return editor;
    });
    entity.update(app, [until_shown](Editor& editor, gui::Context<Editor>& cx) {
        editor.attach(cx);
        if (!editor.repo_file_)
            return;
        // With `Wait`, no git work starts here and the flags record what was held back.
        // `poll_only_while_shown_` stays set, so `poll_tick` also pauses later whenever the editor
        // is not shown.
        if (until_shown == UntilShown::Wait) {
            editor.poll_only_while_shown_ = true;
            editor.bases_paused_ = true;
            editor.poll_paused_ = true;
            return;
        }
        editor.reload_git_bases();
        editor.start_polling();
    });
    return entity;
}

gui::Entity<Editor> Editor::new_with_paths(
    std::string repo_root, std::string file_path, gui::App& app, UntilShown until_shown, LinkHandling links)
{
    // Loads on the calling thread, and before the call below moves both paths away.
    EditorFileLoad load = load_file_for_editor(repo_root, file_path, links);
    return new_with_loaded_file(std::move(repo_root), std::move(file_path), std::move(load), app, until_shown);
}

// Sets no repository, so reloading bases and recomputing diffs return at once and `diffs` stays
// the only source of changes. No read-only reason is set either, so `notice` says nothing about
// the text being read-only.
gui::Entity<Editor> Editor::new_snapshot(
    std::string_view text, std::optional<std::string> language, std::optional<projection::DiffSet> diffs, gui::App& app)
{
    auto entity = app.new_entity<Editor>([&](gui::Context<Editor>&) {
        Editor editor(Private {}, app);
        editor.document_ = std::make_unique<Document>(text, language, editor.executor_);
        editor.read_only_ = true;
        return editor;
    });
    entity.update(app, [&](Editor& editor, gui::Context<Editor>& cx) {
        editor.attach(cx);
        if (diffs)
            editor.set_diffs(std::move(diffs));
    });
    return entity;
}

// ---- file and git state ----

std::optional<std::string> Editor::notice() const
{
    // The order is the priority, as only one notice is shown: a failed save hides a pending disk
    // change, and both hide the read-only reason.
    if (job_error_)
        return job_error_;
    if (save_error_)
        return "Could not save the file: " + *save_error_ + ". Your edits are not saved.";
    if (disk_change_pending_)
        return std::string("The file changed on disk. Your unsaved edits were kept.");
    if (!read_only_reason_)
        return std::nullopt;
    switch (*read_only_reason_) {
    case ReadOnlyReason::NotUtf8:
        return std::string("This file is not valid UTF-8 text. It is shown read-only.");
    case ReadOnlyReason::Unreadable:
        return "This file could not be read (" + read_error_ + "). It is shown read-only.";
    // Read-only as well, but shown without a notice.
    case ReadOnlyReason::MissingFromWorkTree:
        return std::nullopt;
    case ReadOnlyReason::SymbolicLink:
        return std::string("This file is a symbolic link: the text is the path it points to, as git stores it. It "
                           "is shown read-only.");
    }
    return std::nullopt;
}

void Editor::notify()
{
    app_->notify(id_);
}

void Editor::emit(EditorEvent event)
{
    app_->emit_raw(id_, typeid(EditorEvent), std::make_shared<const EditorEvent>(std::move(event)));
}

// Emits only on a real change, so callers may set the same value repeatedly without sending
// listeners more events.
void Editor::set_dirty(bool dirty)
{
    if (dirty_ == dirty)
        return;
    dirty_ = dirty;
    emit({ EditorEvent::DirtyChanged { dirty } });
}

// Turns a live editor into a fixed text with given diffs. Everything that could still bring in
// file or git state is stopped first. With `repo_file_` and `git_store_` gone, later calls to
// reload bases or recompute diffs do nothing.
void Editor::load_readonly_snapshot(
    std::string_view text, std::optional<projection::DiffSet> diffs, gui::Context<Editor>& cx)
{
    // Diffs already being computed compare their generation with this counter before they apply,
    // so raising it makes them drop their result instead of replacing the diffs set below.
    diff_generation_->fetch_add(1);
    diff_task_ = {};
    bases_task_ = {};
    poll_task_ = {};
    file_watch_.reset();
    repo_file_.reset();
    git_store_.reset();
    git_state_ = {};
    read_only_ = true;
    document_->replace_all(text);
    conflict_cache_->mark_dirty();
    reset_after_replace();
    projection_->clear_gap_expansions();
    selection_ = {};
    selection_reversed_ = false;
    display_selection_.reset();
    set_dirty(false);
    set_diffs(std::move(diffs));
    cx.notify();
}

// Puts in new text and drops all state that refers to the old one: selections, expansions, undo
// steps, marked range and queued git jobs. It neither stores the file time nor starts a diff; the
// callers see to both.
void Editor::reload_from_disk(std::string_view text, gui::Context<Editor>& cx, FileKind kind)
{
    // The kind decides anew on each reload: a link that has become a regular file turns editable,
    // and the reverse turns read-only.
    read_only_ = kind == FileKind::SymbolicLink;
    read_only_reason_ = read_only_ ? std::optional(ReadOnlyReason::SymbolicLink) : std::nullopt;
    save_error_.reset();
    disk_change_pending_ = false;
    projection_->cancel_build();
    // A save still running took the earlier version, so when it finishes it will not take this
    // text for the one it wrote.
    ++edit_version_;
    document_->replace_all(text);
    conflict_cache_->mark_dirty();
    reset_after_replace();
    projection_->clear_gap_expansions();
    selection_ = {};
    selection_reversed_ = false;
    display_selection_.reset();
    goal_column_.reset();
    // Gives up index changes held only in memory. The next load of the bases then takes the index
    // from git instead of keeping the old text.
    git_state_.index_dirty = false;
    optimistic_unstaged_groups_.clear();
    git_jobs_.clear();
    git_job_running_ = false;
    git_job_waiting_for_bases_ = false;
    undo_history_.clear();
    redo_history_.clear();
    marked_range_.reset();
    job_error_.reset();
    set_dirty(false);
    emit({ EditorEvent::Reloaded {} });
    cx.notify();
}

// Reads the file in the background and replaces the text only once that has succeeded. If the read
// fails, the edits stay and the disk-change notice is raised.
void Editor::reload_discarding_edits(gui::Context<Editor>&)
{
    std::string path = file_path_;
    LinkHandling links = links_;
    reload_task_ = gui::spawn_blocking([path, links] {
        return read_text_file(path, links);
    }).then(self_, [](Editor& editor, Result<FileText> text, gui::Context<Editor>& cx) {
        if (!text) {
            // `notice` puts a save error ahead of a disk change, so it has to go for the message
            // to appear.
            editor.save_error_.reset();
            editor.disk_change_pending_ = true;
            cx.notify();
            return;
        }
        editor.file_mtime_ = modification_time(editor.file_path_, editor.links_);
        editor.reload_from_disk(text->text, cx, text->kind);
        editor.schedule_diff_recompute();
    });
}

// Only hides the notice. `apply_poll` has already stored the file's new time, so the same change
// is not reported again, but a later one is. Saving afterwards writes the kept edits over the
// file.
void Editor::keep_edits(gui::Context<Editor>& cx)
{
    disk_change_pending_ = false;
    cx.notify();
}

// Loads the git versions of the file in the background and ends by asking for a new diff. A failed
// load leaves the earlier bases in place.
void Editor::reload_git_bases()
{
    if (!repo_file_ || !git_store_)
        return;
    auto relative = repo_file_->relative_path();
    if (!relative)
        return;
    // Read before the load starts, so that a git operation during it shows. If 4 is stored with
    // the bases and the counter has since gone to 5, `schedule_diff_recompute` sees the difference
    // and loads again.
    uint64_t op = git_store_->op_id();
    GitStore store = *git_store_;
    bases_task_ = gui::spawn_blocking([store, path = std::move(*relative)] {
        return store.load_bases(path);
    }).then(self_, [op](Editor& editor, Result<GitFileBases> loaded, gui::Context<Editor>&) {
        if (!loaded)
            return;
        GitFileBases bases = std::move(*loaded);
        const auto& old = editor.git_state_.bases;
        // A dirty index has changes that only `save` writes to disk, so the copy in memory is
        // newer than the loaded one and must survive.
        if (editor.git_state_.index_dirty && old && old->index)
            bases.index = old->index;
        // Computed after the index may have been swapped, so that it matches the bases stored with
        // it, and before they are moved.
        editor.git_state_.staged_diff = staged_diff_from_bases(bases);
        editor.git_state_.bases = std::move(bases);
        editor.git_state_.bases_op_id = op;
        // A git job that had to wait for fresh bases counts as finished only now, and the next one
        // in the queue may start.
        if (editor.git_job_waiting_for_bases_) {
            editor.git_job_running_ = false;
            editor.git_job_waiting_for_bases_ = false;
            editor.maybe_start_next_git_job();
        }
        editor.schedule_diff_recompute();
    });
}

// Takes a copy of the text on the UI thread and writes it in the background, so typing can go on
// meanwhile. A dirty index is written along with the file. Afterwards the stored times are updated
// so that polling does not take the editor's own write for a change from outside.
void Editor::save(gui::Context<Editor>&)
{
    if (read_only_)
        return;
    struct Job {
        std::string path;
        LinkHandling links = LinkHandling::AsStored;
        std::string text;
        std::optional<RepoFile> repo_file;
        std::optional<std::string> index_text;
        bool index_dirty = false;
    };
    Job job { file_path_, links_, document_->slice_to_string(0, document_->len()), repo_file_, std::nullopt,
        git_state_.index_dirty };
    if (git_state_.bases && git_state_.bases->index)
        job.index_text = git_state_.bases->index;
    struct Outcome {
        std::optional<FileTime> file_time;
        std::optional<FileTime> index_time;
    };
    uint64_t version = edit_version_;
    // Moving `job` leaves its plain bool as it was, so the continuation below can still read
    // `index_dirty` from it.
    save_task_ = gui::spawn_blocking([job = std::move(job)]() -> Result<Outcome> {
        // The file goes first: if writing it fails, the function returns here and the index stays
        // untouched.
        TRY(write_file_atomically(job.path, job.text, job.links));
        Outcome outcome { modification_time(job.path, job.links), std::nullopt };
        if (job.index_dirty && job.repo_file && job.index_text) {
            TRY_CONTEXT(git::diff::write_index_content(*job.repo_file, *job.index_text), "write index");
            outcome.index_time = modification_time(index_file_path(job.repo_file->repo_root));
        }
        return outcome;
    })
                     .then(self_,
                         [version, index_dirty = job.index_dirty](
                             Editor& editor, Result<Outcome> outcome, gui::Context<Editor>& cx) {
                             // The text stays dirty after a failure, which also keeps a poll from
                             // replacing it with the file's content.
                             if (!outcome) {
                                 std::string message = outcome.error().to_string();
                                 std::fprintf(stderr, "[editor] save failed: %s\n", message.c_str());
                                 editor.save_error_ = message;
                                 editor.emit({ EditorEvent::SaveFailed { message } });
                                 cx.notify();
                                 return;
                             }
                             editor.save_error_.reset();
                             // Saving settles the conflict in favour of the editor's text, so the
                             // notice about a change on disk no longer applies.
                             editor.disk_change_pending_ = false;
                             // Edits made while the save ran are not on disk; the text stays dirty for them.
                             if (editor.edit_version_ == version)
                                 editor.set_dirty(false);
                             editor.file_mtime_ = outcome->file_time;
                             if (index_dirty) {
                                 editor.git_state_.index_dirty = false;
                                 editor.optimistic_unstaged_groups_.clear();
                                 if (outcome->index_time)
                                     editor.index_mtime_ = outcome->index_time;
                                 if (editor.git_store_) {
                                     // Writing the index counts as a git operation. The bases in
                                     // memory already contain the written index, so they take the
                                     // new id; with the old one, the diff request below would only
                                     // ask for the bases again.
                                     editor.git_store_->op_counter().fetch_add(1);
                                     editor.git_state_.bases_op_id = editor.git_store_->op_id();
                                 }
                             }
                             editor.emit({ EditorEvent::Saved {} });
                             editor.reload_git_bases();
                             editor.schedule_diff_recompute();
                             cx.notify();
                         });
}

// Arranges one future `poll_tick`, triggered by a file watch or a timer. Each tick calls this
// again when it is done, which keeps the polling going.
void Editor::start_polling()
{
    if (!file_watch_tried_ && repo_file_ && file_watching()) {
        // Set once and never cleared here, so a watch that is later dropped is not created again
        // and the timer takes over for good.
        file_watch_tried_ = true;
        file_watch_ = FileWatch::create({ file_path_, index_file_path(repo_file_->repo_root) }, links_);
    }
    // A watch that broke may have missed changes: from now on the times are polled.
    if (file_watch_ && file_watch_->broken())
        file_watch_.reset();
    if (file_watch_) {
        // The settle time after the first change lets changes that follow closely fall into the
        // same poll.
        poll_task_ = file_watch_->next_change()
                         .then([] { return gui::timer(kWatchSettle); })
                         .then(self_, [](Editor& editor, gui::Context<Editor>&) { editor.poll_tick(); });
        return;
    }
    poll_task_
        = gui::timer(kPollInterval).then(self_, [](Editor& editor, gui::Context<Editor>&) { editor.poll_tick(); });
}

// Compares the times of the file and the index with the stored ones in the background, reads the
// text if it may be needed and passes the findings to `apply_poll`. Returning without
// `start_polling` ends the loop, which happens only while the editor is hidden.
void Editor::poll_tick()
{
    auto self = self_.upgrade();
    if (poll_only_while_shown_ && self && !app_->is_shown(self->entity_id())) {
        poll_paused_ = true; // `render` starts again
        return;
    }
    if (!repo_file_) {
        start_polling();
        return;
    }
    std::string path = file_path_;
    std::string index_path = index_file_path(repo_file_->repo_root);
    auto stored_file = file_mtime_;
    auto stored_index = index_mtime_;
    bool dirty = dirty_;
    LinkHandling links = links_;
    struct Poll {
        std::optional<FileTime> file_time;
        std::optional<FileTime> index_time;
        std::optional<FileText> text;
        bool file_changed = false;
        bool index_changed = false;
        bool followed_link = false;
    };
    poll_task_ = gui::spawn_blocking([=] {
        // The times are taken before the text is read. If the file is written in between, the
        // older time gets stored and the next poll sees another change, so the newer text is not
        // missed.
        Poll poll { modification_time(path, links), modification_time(index_path) };
        // A missing time, as for a file that is gone, is not a change, so the text is kept. With
        // no stored time, however, the first time found counts as one.
        poll.file_changed = poll.file_time && poll.file_time != stored_file;
        poll.index_changed = poll.index_time && poll.index_time != stored_index;
        // Unsaved edits are never replaced, so their file is not read. A file that cannot
        // be read now (a FIFO in its place) counts as unchanged until it can.
        if (poll.file_changed && !dirty) {
            auto text = read_text_file(path, links);
            if (text)
                poll.text = std::move(*text);
            else
                poll.file_changed = false;
        }
        struct stat info { };
        // `lstat` looks at the link itself, where `stat` would report on its target.
        poll.followed_link
            = links == LinkHandling::Follow && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode);
        return poll;
    }).then(self_, [](Editor& editor, Poll poll, gui::Context<Editor>& cx) {
        // A followed link's target changes where the watch of the link's folder sees
        // nothing: from now on the times are polled.
        if (poll.followed_link)
            editor.file_watch_.reset();
        // Applied before polling goes on, so the next poll compares against the times stored here.
        editor.apply_poll(
            poll.file_time, poll.index_time, std::move(poll.text), poll.file_changed, poll.index_changed, cx);
        editor.start_polling();
    });
}

// Acts on a poll's findings against the editor's present state, which may have changed since the
// poll began.
void Editor::apply_poll(std::optional<FileTime> file_time, std::optional<FileTime> index_time,
    std::optional<FileText> text, bool file_changed, bool index_changed, gui::Context<Editor>& cx)
{
    // A save may have stored this very time while the poll ran.
    file_changed = file_changed && file_time != file_mtime_;
    index_changed = index_changed && index_time != index_mtime_;
    // `dirty_` is checked again because the user may have typed while the poll ran; the text it
    // read is then ignored. In the reverse case, dirty at the start and clean now, there is no
    // text: neither branch runs, the old time stays and the next poll tries again.
    if (file_changed && dirty_) {
        disk_change_pending_ = true;
        // Storing the time raises the notice once per change on disk, not on each poll.
        file_mtime_ = file_time;
        cx.notify();
    } else if (file_changed && text) {
        reload_from_disk(text->text, cx, text->kind);
        file_mtime_ = file_time;
    }
    // An index change goes first because loading the bases ends in a new diff anyway, which covers
    // a changed file as well.
    if (index_changed) {
        index_mtime_ = index_time;
        reload_git_bases();
    } else if (file_changed) {
        schedule_diff_recompute();
    }
}

// Starts a diff after a delay, and each new call overtakes the one before. Without current bases
// it loads them instead, and a successful load calls back here.
void Editor::schedule_diff_recompute()
{
    if (!repo_file_ || !git_store_)
        return;
    if (!git_state_.bases || git_store_->op_id() != git_state_.bases_op_id) {
        reload_git_bases();
        return;
    }
    auto relative = repo_file_->relative_path();
    if (!relative)
        return;
    auto delay = rediff_delay(document_->len_lines());
    bool ignore_whitespace = projection_->ignore_whitespace();
    // Git can compare the files themselves only if text and index in the editor equal those on
    // disk. An unsaved edit, a dirty index or ignored whitespace needs the diff computed in
    // memory.
    bool from_disk = !dirty_ && !git_state_.index_dirty && !ignore_whitespace;
    // `fetch_add` returns the old value, hence the 1: from 4 the counter goes to 5 and this call
    // is generation 5. It remains current until another call raises the counter.
    uint64_t generation = diff_generation_->fetch_add(1) + 1;
    auto counter = diff_generation_;
    RepoFile file = *repo_file_;
    diff_task_ = gui::timer(delay).then(self_, [=](Editor& editor, gui::Context<Editor>&) {
        if (counter->load() != generation)
            return;
        // Checked a second time because a newer request may have come in while the diff was being
        // computed. A failed diff leaves the shown one in place.
        auto apply = [counter, generation](Editor& editor, Result<projection::DiffSet> diffs, gui::Context<Editor>&) {
            if (diffs && counter->load() == generation)
                editor.projection_->apply_diffs(std::move(*diffs));
        };
        if (from_disk) {
            editor.diff_task_
                = gui::spawn_blocking([file] { return git::diff::compute_file_diffs(file); }).then(editor.self_, apply);
            return;
        }
        auto whitespace = ignore_whitespace ? LeadingWhitespace::Ignore : LeadingWhitespace::Compare;
        // Copied after the delay, so edits made during the wait are included, and on the UI
        // thread, which owns the document. The background task then works on its own copy.
        auto text = std::make_shared<std::string>(editor.document_->slice_to_string(0, editor.document_->len()));
        editor.diff_task_ = gui::spawn_background(
            [text, bases = *editor.git_state_.bases, staged = editor.git_state_.staged_diff, whitespace] {
                return Result<projection::DiffSet>(compute_diffs_in_memory(*text, bases, staged, whitespace));
            }).then(editor.self_, apply);
    });
}

void Editor::expand_gap_up(projection::LineSpan hidden, uint64_t count)
{
    auto run = run_of_hidden(hidden);
    projection_->expand_gap_up(run.first, run.second, count);
}

void Editor::expand_gap_down(projection::LineSpan hidden, uint64_t count)
{
    auto run = run_of_hidden(hidden);
    projection_->expand_gap_down(run.first, run.second, count);
}

// Finds the whole run that a hidden range belongs to, since expansions are given to the projection
// by run. A gap hiding 10 to 20 within a run of 5 to 30 yields 5 to 30. Without a projection or an
// exact match, the range itself is returned.
projection::LineSpan Editor::run_of_hidden(projection::LineSpan hidden) const
{
    // Gap rows carry their run; edge ranges are their own run.
    if (const auto& projection = projection_->projection())
        for (const auto& row : projection->lines)
            if (const auto* gap = std::get_if<projection::Gap>(&row))
                if (gap->hidden_start == hidden.first && gap->hidden_end == hidden.second)
                    return { gap->run_start, gap->run_end };
    return hidden;
}

std::optional<DisplayLine> Editor::display_line(uint64_t row) const
{
    return projection_->display_line(row, document_->len_lines());
}

// Without a projection, rows and document lines are the same. With one, a line may have no row,
// and a line beyond the projection's table gives none either.
std::optional<uint64_t> Editor::display_row_for_line(uint64_t line) const
{
    const auto& projection = projection_->projection();
    if (!projection)
        return line < document_->len_lines() ? std::optional<uint64_t>(line) : std::nullopt;
    return line < projection->doc_to_display.size() ? projection->doc_to_display[line] : std::nullopt;
}

// Counts the projection's rows, gap rows included, so the result can differ from the document's
// line count.
uint64_t Editor::display_row_count() const
{
    if (const auto& projection = projection_->projection())
        return projection->lines.size();
    return document_->len_lines();
}

void Editor::ensure_conflict_cache()
{
    conflict_cache_->ensure(text());
}

// Brings the cache up to date with the text first, so the regions returned are never those of an
// earlier text.
SharedConflictRegions Editor::conflict_regions()
{
    ensure_conflict_cache();
    return conflict_cache_->regions();
}

// Gives nothing for a row that shows no document line and for a line that has no entry in the
// conflict cache.
std::optional<ConflictLineKind> Editor::conflict_kind_for_row(const DisplayLine& row)
{
    auto line = projection::shown_doc_line(row);
    if (!line)
        return std::nullopt;
    ensure_conflict_cache();
    auto kinds = conflict_cache_->line_kinds();
    auto found = kinds->find(*line);
    if (found == kinds->end())
        return std::nullopt;
    return found->second;
}

} // namespace editor
