/*
 * Holds an editable text and keeps syntax highlighting for it, computed on background threads and
 * applied from callbacks posted to the UI. A change to the text takes a new version and schedules
 * a pass over the whole document, a pass over a window of lines, or both. Each pass carries a
 * cancel flag and a generation number, and results that are out of date by either are dropped.
 * Results land in HighlightSlots, one slot per line, along with a list of dirty lines and a
 * revision for readers. Code that needs several of the slot locks takes them in the order slots,
 * dirty lines, revision.
 */
#include "editor/document.h"

#include <algorithm>
#include <cstdio>
#include <deque>
#include <limits>
#include <mutex>

#include "syntax/highlighter.h"
#include "syntax/languages.h"
#include "syntax/line_bounds.h"

namespace editor {

namespace {
// One counter serves all documents, so two documents never carry the same text version. The first
// number handed out is 1.
std::atomic<std::uint64_t> last_text_version { 0 };
}

// State that callbacks may still want after the Document is gone. They hold it through weak
// pointers and do nothing to it once it has been destroyed.
struct Document::Core {
    buffer::TextBuffer buffer;
    std::uint64_t text_version = ++last_text_version;
    // Reads text_version, so it must stay declared after it: members are initialised in order of
    // declaration.
    std::uint64_t text_origin = text_version;
    // Null means the text is not highlighted, and scheduling then starts no pass.
    const syntax::SyntaxLanguageConfig* config = nullptr;
    std::shared_ptr<HighlightExecutor> executor;
    // Running jobs share ownership of the slots, so they can still check generations after the
    // document has gone.
    std::shared_ptr<HighlightSlots> slots = std::make_shared<HighlightSlots>();
    TaskHandle recompute_task;
    TaskHandle viewport_task;
    std::vector<std::function<void()>> observers;

    // Leaves text_origin alone. Only replace_all moves it, so an unchanged origin means the text
    // evolved by edits, undo and redo.
    void text_changed() { text_version = ++last_text_version; }

    void notify()
    {
        for (const auto& observer : observers)
            observer();
    }
};

namespace {

using Clock = std::chrono::steady_clock;

// The shared objects of one whole-document pass.
struct StreamShared {
    std::mutex queue_mutex;
    std::deque<HighlightBatch> batch_queue;
    // Set after the last batch and any error have been stored. poll_batches depends on that order.
    std::atomic<bool> done { false };
    std::mutex error_mutex;
    std::optional<std::string> error_slot;
};

// Background side of a whole-document pass: per-line spans not yet handed out.
struct HighlightStreamState {
    std::vector<std::vector<syntax::HighlightSpan>> line_spans;
    // Lines below this number have been handed out, and their entries in line_spans are empty.
    std::uint64_t flushed_lines = 0;

    void push_span(const syntax::HighlightSpan& span, const std::vector<syntax::LineBounds>& bounds,
        const std::vector<std::uint64_t>& line_starts)
    {
        syntax::cut_span_into_lines(span, bounds, line_starts, line_spans);
    }

    void flush_ready(std::uint64_t offset, const std::vector<std::uint64_t>& line_ends, StreamShared& shared)
    {
        auto ready = static_cast<std::uint64_t>(
            std::upper_bound(line_ends.begin(), line_ends.end(), offset) - line_ends.begin());
        while (flushed_lines < ready) {
            auto end = std::min<std::uint64_t>(ready, flushed_lines + kHighlightBatchLines);
            HighlightBatch batch { flushed_lines, {} };
            for (auto line = flushed_lines; line < end; ++line)
                batch.lines.push_back(
                    std::make_shared<const std::vector<syntax::HighlightSpan>>(std::exchange(line_spans[line], {})));
            {
                // The lock covers only the push, so the polling side can take finished batches
                // while later ones are being built.
                std::lock_guard lock(shared.queue_mutex);
                shared.batch_queue.push_back(std::move(batch));
            }
            flushed_lines = end;
        }
    }
};

// A large text's query work is shared with the background threads the highlighting
// itself runs on.
syntax::QuerySplit background_split(std::weak_ptr<HighlightExecutor> executor)
{
    // Holds the executor weakly, so the split does not keep it alive. Once it is gone, jobs are
    // not posted.
    return { [executor = std::move(executor)](std::function<void()> job) {
        if (auto ex = executor.lock())
            ex->post_background(std::move(job));
    } };
}

// A pass that runs out of its budget still delivers its lines: those after the point
// where it gave up come without spans, so they show plain. A cancelled pass stops at once.
void stream_highlights(const std::string& text, const syntax::SyntaxLanguageConfig& config, StreamShared& shared,
    const HighlightSlots& slots, std::uint64_t generation, syntax::QuerySplit split,
    std::shared_ptr<const std::atomic<bool>> cancelled)
{
    auto bounds = syntax::compute_line_bounds(text);
    auto line_starts = syntax::line_starts_of(bounds);
    std::vector<std::uint64_t> line_ends;
    line_ends.reserve(bounds.size());
    for (const auto& line : bounds)
        line_ends.push_back(line.end);
    HighlightStreamState state { std::vector<std::vector<syntax::HighlightSpan>>(bounds.size()), 0 };
    // False as soon as a newer whole-document pass has been scheduled. Both callbacks below then
    // stop the highlighter.
    auto current = [&] { return slots.recompute_generation.load() == generation; };

    syntax::SyntaxHighlighter highlighter(config);
    highlighter.set_query_split(std::move(split));
    highlighter.set_budget({ syntax::kHighlightTimeLimit, std::move(cancelled) });
    auto result = highlighter.highlight_text_stream(
        text,
        [&](const syntax::HighlightSpan& span) {
            if (!current())
                return syntax::StreamControl::Stop;
            state.push_span(span, bounds, line_starts);
            return syntax::StreamControl::Continue;
        },
        [&](std::uint64_t end) {
            if (!current())
                return syntax::StreamControl::Stop;
            state.flush_ready(end, line_ends, shared);
            return syntax::StreamControl::Continue;
        });
    // The largest possible offset makes every remaining line ready, so lines not yet reported are
    // delivered too, with whatever spans they have.
    if (result && current())
        state.flush_ready(std::numeric_limits<std::uint64_t>::max(), line_ends, shared);
    if (!result) {
        std::lock_guard lock(shared.error_mutex);
        shared.error_slot = result.error().to_string();
    }
    // Must come last: a poller that sees `done` takes the remaining batches and the error in that
    // same round and does not come back.
    shared.done = true;
}

// Puts batch lines into their slots as whole-document entries; true when any changed.
bool apply_batches(HighlightSlots& slots, std::deque<HighlightBatch>& batches)
{
    std::unique_lock slots_lock(slots.slots_mutex);
    std::unique_lock dirty_lock(slots.dirty_mutex);
    bool changed = false;
    for (auto& batch : batches) {
        for (std::size_t i = 0; i < batch.lines.size(); ++i) {
            auto line = batch.start_line + i;
            // The slots may have become fewer since the pass began, so lines beyond them are
            // dropped.
            if (line >= slots.slots.size())
                continue;
            // Replaces whatever the slot held, including a viewport result.
            slots.slots[line] = { LineHighlight::Origin::WholeDocument, std::move(batch.lines[i]) };
            slots.dirty_lines.push_back(line);
            changed = true;
        }
    }
    // The revision rises once per call, not once per line, and stays put when nothing was stored.
    if (changed) {
        std::unique_lock revision_lock(slots.revision_mutex);
        ++slots.revision;
    }
    return changed;
}

// Marks every line dirty as well as emptying it, so that readers following the dirty list learn
// that the old colours are gone.
void clear_all_slots(HighlightSlots& slots)
{
    std::unique_lock slots_lock(slots.slots_mutex);
    std::unique_lock dirty_lock(slots.dirty_mutex);
    for (std::uint64_t line = 0; line < slots.slots.size(); ++line) {
        slots.slots[line] = {};
        slots.dirty_lines.push_back(line);
    }
    std::unique_lock revision_lock(slots.revision_mutex);
    ++slots.revision;
}

// Stores the spans of a window of lines starting at first_line. Whole-document results are kept,
// except on edited lines, where they describe the text before the edit.
bool apply_viewport(HighlightSlots& slots, std::vector<std::vector<syntax::HighlightSpan>>& lists,
    std::uint64_t first_line, std::uint64_t line_count, std::optional<LineRange> edited)
{
    std::unique_lock slots_lock(slots.slots_mutex);
    // Only ever grows the slots. A large document starts with a viewport pass and has no slots
    // until this point.
    if (slots.slots.size() < line_count)
        slots.slots.resize(line_count);
    std::unique_lock dirty_lock(slots.dirty_mutex);
    bool changed = false;
    for (std::size_t i = 0; i < lists.size(); ++i) {
        auto line = first_line + i;
        if (line >= slots.slots.size())
            break;
        auto& slot = slots.slots[line];
        bool inside_edit = edited && line >= edited->first && line < edited->second;
        if (slot.origin == LineHighlight::Origin::WholeDocument && !inside_edit)
            continue;
        slot = { LineHighlight::Origin::Viewport,
            std::make_shared<const std::vector<syntax::HighlightSpan>>(std::move(lists[i])) };
        slots.dirty_lines.push_back(line);
        changed = true;
    }
    if (changed) {
        std::unique_lock revision_lock(slots.revision_mutex);
        ++slots.revision;
    }
    return changed;
}

std::shared_ptr<std::atomic<bool>> new_flag()
{
    return std::make_shared<std::atomic<bool>>(false);
}

// The recompute task's polling loop: takes waiting batches every 16 ms until the
// background side is done, then reports its error, if any.
void poll_batches(std::weak_ptr<Document::Core> weak, std::weak_ptr<HighlightExecutor> executor,
    std::shared_ptr<HighlightSlots> slots, std::shared_ptr<StreamShared> shared,
    std::shared_ptr<std::atomic<bool>> cancelled, std::uint64_t generation)
{
    // A cancelled or outdated pass ends here by not posting itself again.
    if (*cancelled || slots->recompute_generation.load() != generation)
        return;
    // Read before the queue is emptied. The last batch is pushed before `done` is set, so a true
    // value means the swap below takes everything. Read afterwards, it could be true while a batch
    // pushed in between stayed behind.
    bool done = shared->done.load();
    std::deque<HighlightBatch> batches;
    {
        std::lock_guard lock(shared->queue_mutex);
        // Swapping keeps the lock short; the batches are applied without holding up the background
        // thread.
        batches.swap(shared->batch_queue);
    }
    if (!batches.empty()) {
        if (auto core = weak.lock(); core && apply_batches(*slots, batches))
            core->notify();
    }
    // More may come, so the function posts itself again with the same arguments. If the executor
    // is gone, the loop ends.
    if (!done) {
        if (auto ex = executor.lock())
            ex->post_ui(
                kBatchPollInterval, [=] { poll_batches(weak, executor, slots, shared, cancelled, generation); });
        return;
    }
    std::lock_guard lock(shared->error_mutex);
    if (!shared->error_slot)
        return;
    std::fprintf(stderr, "Syntax highlighting failed: %s\n", shared->error_slot->c_str());
    shared->error_slot.reset();
    if (auto core = weak.lock()) {
        // Earlier batches of the failed pass may already be in the slots, so everything is cleared
        // to avoid a half-coloured text.
        clear_all_slots(*slots);
        core->notify();
    }
}

} // namespace

Document::Document(
    std::string_view text, std::optional<std::string_view> language, std::shared_ptr<HighlightExecutor> executor)
    : core_(std::make_shared<Core>())
{
    core_->buffer = buffer::TextBuffer::from_text(text);
    core_->executor = std::move(executor);
    // A missing or unknown language, or one without a grammar, leaves the config null, and the
    // text stays plain.
    if (language) {
        const auto* config = syntax::languages::detect_language_config(*language);
        if (config && config->has_grammar())
            core_->config = config;
    }
    // Must follow the executor and config assignments, since scheduling uses both.
    start_by_size();
}

// Jobs already posted may still run, but they find their flag set and drop their work.
Document::~Document()
{
    core_->recompute_task.cancel();
    core_->viewport_task.cancel();
}

const buffer::TextBuffer& Document::buffer() const
{
    return core_->buffer;
}
bool Document::has_highlighter() const
{
    return core_->config != nullptr;
}
std::string Document::slice_to_string(std::uint64_t start, std::uint64_t end) const
{
    return core_->buffer.slice_to_string(start, end);
}
std::uint64_t Document::len() const
{
    return core_->buffer.len();
}
std::uint64_t Document::text_version() const
{
    return core_->text_version;
}
std::uint64_t Document::text_origin() const
{
    return core_->text_origin;
}
std::uint64_t Document::len_lines() const
{
    return core_->buffer.len_lines();
}
const std::shared_ptr<HighlightSlots>& Document::slots() const
{
    return core_->slots;
}
void Document::observe(std::function<void()> observer)
{
    core_->observers.push_back(std::move(observer));
}

// Both limits must hold: a few very long lines make a document large just as many short ones do.
bool Document::is_small() const
{
    return len_lines() <= kSmallDocumentLines && len() <= kSmallDocumentChars;
}

// A small text gets a whole-document pass. A large one gets only its first 300 lines plus the
// margin, and its other lines wait for later viewport requests.
void Document::start_by_size()
{
    if (!has_highlighter())
        return;
    if (is_small())
        schedule_recompute_highlights();
    else
        schedule_viewport_highlights(0, std::min<std::uint64_t>(len_lines(), 300), std::nullopt, kViewportMargin);
}

void Document::replace_all(std::string_view text)
{
    core_->buffer = buffer::TextBuffer::from_text(text);
    core_->text_changed();
    // The new text does not descend from the old one, so the origin moves along with the version.
    core_->text_origin = core_->text_version;
    {
        auto& slots = *core_->slots;
        std::unique_lock slots_lock(slots.slots_mutex);
        std::unique_lock dirty_lock(slots.dirty_mutex);
        // Old spans and dirty line numbers describe the previous text and would be wrong for the
        // new one.
        slots.slots.clear();
        slots.dirty_lines.clear();
    }
    start_by_size();
    core_->notify();
}

// Replaces [start, end) as one transaction and returns its id. `visible` is the range of lines to
// recolour first.
std::uint64_t Document::edit(std::uint64_t start, std::uint64_t end, std::string_view text, LineRange visible)
{
    auto& buffer = core_->buffer;
    auto first_line = buffer.char_to_line(start);
    auto last_line = std::max<std::uint64_t>(
        buffer.char_to_line(end), first_line + static_cast<std::uint64_t>(std::count(text.begin(), text.end(), '\n')));
    auto id = buffer.transaction(Clock::now(), [&](buffer::TextBuffer& b, std::vector<buffer::TextOperation>& pending) {
        b.replace(pending, start, end, text);
    });
    core_->text_changed();
    // The order matters: scheduling a whole-document pass cancels the viewport pass, so the
    // viewport pass must be scheduled after it. A small text thus gets quick colours for the
    // visible lines and complete ones after the delay.
    if (is_small())
        schedule_recompute_highlights();
    schedule_viewport_highlights(
        visible.first, visible.second, LineRange { first_line, last_line + 1 }, kViewportMargin);
    core_->notify();
    return id;
}

// With nothing to undo, the version, observers and highlighting are left untouched. Otherwise the
// whole text is highlighted again whatever its size, as the lines concerned are not known here.
std::optional<std::uint64_t> Document::undo()
{
    auto id = core_->buffer.undo();
    if (id) {
        core_->text_changed();
        core_->notify();
        schedule_recompute_highlights();
    }
    return id;
}

// Mirrors undo, including the whole-document pass for large texts.
std::optional<std::uint64_t> Document::redo()
{
    auto id = core_->buffer.redo();
    if (id) {
        core_->text_changed();
        core_->notify();
        schedule_recompute_highlights();
    }
    return id;
}

// Each entry is handed out once, as the list is emptied in the same step. A line can appear more
// than once when several results reached it between calls.
std::vector<std::uint64_t> Document::drain_dirty_highlight_lines()
{
    auto& slots = *core_->slots;
    std::unique_lock lock(slots.dirty_mutex);
    return std::exchange(slots.dirty_lines, {});
}

// Returns a copy made under the lock. A line without a slot yet gives an empty highlight.
LineHighlight Document::line_highlight(std::uint64_t line) const
{
    auto& slots = *core_->slots;
    std::shared_lock lock(slots.slots_mutex);
    return line < slots.slots.size() ? slots.slots[line] : LineHighlight {};
}

std::uint64_t Document::highlight_revision() const
{
    auto& slots = *core_->slots;
    std::shared_lock lock(slots.revision_mutex);
    return slots.revision;
}

// Starts a pass over the given lines plus `margin` lines on either side, replacing any earlier
// viewport pass. The edited range is only passed on to apply_viewport.
void Document::schedule_viewport_highlights(
    std::uint64_t first_line, std::uint64_t end_line, std::optional<LineRange> edited_lines, std::uint64_t margin)
{
    core_->viewport_task.cancel();
    if (!has_highlighter())
        return;
    auto line_count = len_lines();
    auto window_start = first_line > margin ? first_line - margin : 0;
    auto window_end = std::min(end_line + margin, line_count);
    if (window_start >= window_end)
        return;

    // Lines are joined without their own breaks so the pass numbers them exactly as the
    // buffer does, whatever break ended them.
    std::string text;
    const auto& buffer = core_->buffer;
    for (auto line = window_start; line < window_end; ++line) {
        if (line > window_start)
            text += '\n';
        auto range = *buffer.line_range(line);
        auto content = buffer.slice_to_string(range.first, range.second);
        // Cuts the content at the end of its first line, which drops its line break.
        content.resize(syntax::compute_line_bounds(content).front().end);
        text += content;
    }

    auto& slots = core_->slots;
    // Results of earlier viewport passes no longer match this number and are dropped when they
    // arrive.
    auto generation = ++slots->viewport_generation;
    auto cancelled = new_flag();
    core_->viewport_task = TaskHandle(cancelled);
    std::weak_ptr<Core> weak = core_;
    std::weak_ptr<HighlightExecutor> executor = core_->executor;
    const auto* config = core_->config;
    core_->executor->post_background([=, text = std::move(text)] {
        if (*cancelled)
            return;
        // Lines after the point where the pass gave up come without spans: they show plain.
        syntax::SyntaxHighlighter highlighter(*config);
        highlighter.set_budget({ syntax::kHighlightTimeLimit, cancelled });
        auto result = syntax::highlight_text_to_line_spans(highlighter, text);
        auto ex = executor.lock();
        if (!ex)
            return;
        // Sharing the result keeps copies of the callback cheap, and lets apply_viewport move the
        // span lists out even though the lambda's own captures are const.
        auto shared_result = std::make_shared<decltype(result)>(std::move(result));
        ex->post_ui(std::chrono::milliseconds(0), [=] {
            // Checked again because the text may have changed while the pass ran or its callback
            // waited.
            if (*cancelled || slots->viewport_generation.load() != generation)
                return;
            // A failed viewport pass leaves the slots as they were, unlike a failed whole-document
            // pass, which clears them.
            if (!*shared_result) {
                std::fprintf(stderr, "Viewport highlighting failed: %s\n", shared_result->error().to_string().c_str());
                return;
            }
            auto core = weak.lock();
            if (core && apply_viewport(*slots, **shared_result, window_start, line_count, edited_lines))
                core->notify();
        });
    });
}

// Highlights a snapshot of the whole text after kRecomputeDelay. Each call cancels the one before,
// so in a burst of edits only the last one starts a pass.
void Document::schedule_recompute_highlights()
{
    core_->recompute_task.cancel();
    core_->viewport_task.cancel();
    auto& slots = core_->slots;
    // Raised along with the cancellation, so a viewport result for the older text cannot land any
    // more.
    ++slots->viewport_generation;
    if (!has_highlighter())
        return;
    // Copied now, so the buffer can change while the background pass reads.
    auto text = slice_to_string(0, len());
    auto line_count = len_lines();
    auto generation = ++slots->recompute_generation;
    {
        std::unique_lock lock(slots->slots_mutex);
        // Existing lines keep their old colours until new batches replace them, which avoids a
        // plain flash. Added lines start empty.
        slots->slots.resize(line_count);
    }
    {
        std::unique_lock lock(slots->dirty_mutex);
        slots->dirty_lines.clear();
    }

    auto cancelled = new_flag();
    core_->recompute_task = TaskHandle(cancelled);
    std::weak_ptr<Core> weak = core_;
    std::weak_ptr<HighlightExecutor> executor = core_->executor;
    const auto* config = core_->config;
    auto shared_text = std::make_shared<const std::string>(std::move(text));
    core_->executor->post_ui(kRecomputeDelay, [=] {
        if (*cancelled || slots->recompute_generation.load() != generation)
            return;
        // Each pass has its own queue and flags, so a late push from an outdated pass cannot mix
        // with the batches of a newer one.
        auto shared = std::make_shared<StreamShared>();
        auto ex = executor.lock();
        if (!ex)
            return;
        ex->post_background([=] {
            if (*cancelled) {
                shared->done = true;
                return;
            }
            stream_highlights(
                *shared_text, *config, *shared, *slots, generation, background_split(executor), cancelled);
        });
        // Polling starts at once, beside the background job, and repeats until that job reports it
        // is done.
        poll_batches(weak, executor, slots, shared, cancelled, generation);
    });
}

} // namespace editor
