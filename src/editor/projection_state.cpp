/*
 * Keeps the rows on screen in step with the diffs, the view mode and the folds the user opened.
 * With diffs held, a change ends in rebuild_projection, which snapshots its inputs on the UI
 * thread, takes a new generation number and builds either within the call or through the executor.
 * The result lands in apply_projection_result, which swaps in the rows and then settles the scroll
 * position. Queries about rows read the installed projection; when it is null, a row number is
 * simply a document line number.
 */
#include "editor/projection_state.h"
#include "editor/text_offsets.h"

#include <algorithm>
#include <limits>

namespace editor::projection {

namespace {

uint64_t sat_add(uint64_t a, uint64_t b)
{
    // The test subtracts so that it cannot wrap itself: with a = max - 2 and b = 5 a plain sum
    // would wrap to 2, while this gives max.
    return a > std::numeric_limits<uint64_t>::max() - b ? std::numeric_limits<uint64_t>::max() : a + b;
}

float effective_line_height(float measured)
{
    // A measured height between 0 and 1 is raised to 1, so 0.4 becomes 1; zero or less falls back
    // to the default.
    return measured > 0 ? std::max(measured, 1.0f) : kDefaultLineHeight;
}

constexpr uint64_t kNoNewlineMarkerChars = 27; // "\ No newline at end of file"

} // namespace

Projection build_projection(const ProjectionBuildInput& input)
{
    static const DiffSet kNoDiffs;
    const DiffSet& diffs = input.diffs ? *input.diffs : kNoDiffs;
    Projection base = Projection::from_diffs(input.doc_line_count, diffs.combined, diffs.unstaged, diffs.staged,
        input.gap_expansions, input.view_mode, input.extra_breaks);
    return with_review_comments(std::move(base), input.review);
}

std::shared_ptr<ProjectionState> ProjectionState::create(
    ProjectionHost& host, std::shared_ptr<HighlightExecutor> executor)
{
    // The constructor is private, out of reach of std::make_shared. Shared ownership is required
    // because build_in_background takes a weak_from_this.
    return std::shared_ptr<ProjectionState>(new ProjectionState(host, std::move(executor)));
}

ProjectionState::ProjectionState(ProjectionHost& host, std::shared_ptr<HighlightExecutor> executor)
    : host_(host)
    , executor_(std::move(executor))
{
}

void ProjectionState::set_diffs(std::optional<DiffSet> diffs)
{
    if (diffs) {
        apply_diffs(std::move(*diffs));
        return;
    }
    // Outdates a build in flight, so its result fails the generation check. Such a build never
    // reaches apply_projection_result, hence build_pending_ is reset by hand.
    generation_->fetch_add(1);
    task_.cancel();
    build_pending_ = false;
    diffs_.reset();
    host_.clear_review_state();
    projection_.reset();
    host_.clear_row_cache();
    host_.notify();
}

void ProjectionState::apply_diffs(DiffSet diffs)
{
    // A fresh shared set rather than a change in place: a background snapshot may still be reading
    // the old one.
    diffs_ = std::make_shared<const DiffSet>(std::move(diffs));
    rebuild_projection();
}

void ProjectionState::set_diff_view_mode(DiffViewMode mode)
{
    if (mode == view_mode_)
        return;
    view_mode_ = mode;
    if (diffs_)
        rebuild_projection();
    else
        host_.clear_row_cache();
}

void ProjectionState::set_ignore_whitespace(bool ignore)
{
    if (ignore == ignore_whitespace_)
        return;
    ignore_whitespace_ = ignore;
    // The build input does not carry this flag, so rebuilding from the diffs already held would
    // give the same rows.
    host_.schedule_diff_recompute();
}

GapExpansion& ProjectionState::expansion_entry(uint64_t run_start, uint64_t run_end)
{
    // The first use of a run creates a zero entry; later expansions of the same run add to it.
    return gap_expansions_[LineSpan { run_start, run_end }];
}

void ProjectionState::expand_gap_up(uint64_t run_start, uint64_t run_end, uint64_t count)
{
    GapExpansion& entry = expansion_entry(run_start, run_end);
    // Saturates so that a huge count can mean "all": 10 plus the maximum stays at the maximum
    // instead of wrapping to 9.
    entry.revealed_bottom = sat_add(entry.revealed_bottom, count);
    after_gap_change();
}

void ProjectionState::expand_gap_down(uint64_t run_start, uint64_t run_end, uint64_t count)
{
    GapExpansion& entry = expansion_entry(run_start, run_end);
    entry.revealed_top = sat_add(entry.revealed_top, count);
    after_gap_change();
}

void ProjectionState::clear_gap_expansions()
{
    // Does not rebuild; rows already on screen stay until the next build.
    gap_expansions_.clear();
}

void ProjectionState::after_gap_change()
{
    if (diffs_)
        rebuild_projection();
    else
        host_.schedule_diff_recompute();
}

void ProjectionState::rebuild_projection()
{
    // Unlike set_diffs without diffs, this leaves the review state alone.
    if (!diffs_) {
        generation_->fetch_add(1);
        task_.cancel();
        build_pending_ = false;
        projection_.reset();
        host_.clear_row_cache();
        host_.notify();
        return;
    }
    float line_height = effective_line_height(host_.view_metrics().line_height);
    // The host is read here, on the UI thread, and the folds are copied, so a background build
    // touches neither the host nor members that may change meanwhile.
    ProjectionBuildInput input {
        .review = host_.review_build_input(line_height),
        .diffs = diffs_,
        .gap_expansions = gap_expansions_,
        .doc_line_count = host_.text().len_lines(),
        .view_mode = view_mode_,
        .extra_breaks = extra_line_breaks(host_.text()),
    };
    // fetch_add returns the old value, so the counter going from 4 to 5 makes this request number
    // 5. A later request moves it to 6, and result 5 is then dropped.
    uint64_t generation = generation_->fetch_add(1) + 1;
    if (input.doc_line_count >= kBackgroundBuildLines) {
        build_in_background(std::move(input), generation);
        return;
    }
    task_.cancel();
    Projection result = build_projection(input);
    if (generation_->load() == generation)
        apply_projection_result(std::move(result), input.doc_line_count);
}

void ProjectionState::cancel_build()
{
    generation_->fetch_add(1);
    task_.cancel();
    build_pending_ = false;
}

void ProjectionState::build_in_background(ProjectionBuildInput input, uint64_t generation)
{
    auto cancelled = std::make_shared<std::atomic<bool>>(false);
    task_ = TaskHandle(cancelled);
    build_pending_ = true;
    auto snapshot = std::make_shared<const ProjectionBuildInput>(std::move(input));
    std::weak_ptr<ProjectionState> weak = weak_from_this();
    std::weak_ptr<HighlightExecutor> executor = executor_;
    // Shares the counter itself, so the worker can check it without touching the state, which may
    // be destroyed by then.
    auto counter = generation_;
    // Goes through the UI queue first: if requests 5, 6 and 7 are made before these steps run,
    // only 7 goes on to a background build.
    executor_->post_ui(std::chrono::milliseconds(0), [=] {
        auto still_current = [&] { return !cancelled->load() && counter->load() == generation; };
        auto runner = executor.lock();
        if (!runner || !still_current())
            return;
        runner->post_background([=] {
            if (cancelled->load() || counter->load() != generation)
                return;
            auto result = std::make_shared<Projection>(build_projection(*snapshot));
            // The build does not watch the counter while it runs, so an outdated one finishes and
            // is discarded here.
            if (counter->load() != generation)
                return;
            auto ui = executor.lock();
            if (!ui)
                return;
            ui->post_ui(std::chrono::milliseconds(0), [=] {
                if (cancelled->load())
                    return;
                // The weak pointer keeps a pending build from prolonging the state's life. The
                // generation moves only on the UI thread, so nothing can outdate the result
                // between this check and the install.
                auto self = weak.lock();
                if (!self || self->generation_->load() != generation)
                    return;
                self->apply_projection_result(std::move(*result), snapshot->doc_line_count);
            });
        });
    });
}

void ProjectionState::set_projection(std::optional<Projection> projection)
{
    // Leaves the generation alone, so a build in flight can still replace what is set here.
    projection_ = projection ? std::make_shared<const Projection>(std::move(*projection)) : nullptr;
    host_.clear_row_cache();
}

void ProjectionState::apply_projection_result(Projection projection, uint64_t doc_line_count)
{
    (void)doc_line_count;
    build_pending_ = false;
    set_projection(std::move(projection));
    // Comes after the install, so the host finds the new rows in place when it reveals the line.
    if (auto line = host_.take_pending_conflict_reveal()) {
        host_.reveal_conflict_start_line(*line);
        return;
    }
    clamp_scroll();
    host_.reveal_pending_review_comment();
    host_.notify();
}

void ProjectionState::clamp_scroll()
{
    double rows = projection_ ? projection_->lines.size() : host_.text().len_lines();
    if (rows == 0) {
        host_.set_scroll_top_rows(0);
        return;
    }
    ViewMetrics metrics = host_.view_metrics();
    double height = metrics.line_height > 0 ? metrics.line_height : kDefaultLineHeight;
    // At least one row counts as visible, which also covers a viewport not measured yet.
    double visible = std::max<double>(metrics.viewport_height / height, 1.0);
    double overscroll = std::min(std::max(visible - 1.0, 0.0), 3.0);
    // With 100 rows and 20 visible, overscroll is 3 and the limit 83, leaving three empty rows at
    // the bottom. With 10 rows the difference is negative and the limit is 0.
    double limit = std::max(rows - visible + overscroll, 0.0);
    double scroll = std::min(limit, std::max<double>(host_.scroll_top_rows(), 0.0));
    host_.set_scroll_top_rows(static_cast<float>(scroll));
}

std::optional<DisplayLine> ProjectionState::display_line(uint64_t row, uint64_t doc_line_count) const
{
    if (projection_) {
        if (row < projection_->lines.size())
            return projection_->lines[row];
        return std::nullopt;
    }
    if (row >= doc_line_count)
        return std::nullopt;
    return DocumentLine { .doc_line = row, .old_line = row };
}

uint64_t ProjectionState::display_line_len(uint64_t row) const
{
    std::optional<DisplayLine> line = display_line(row, host_.text().len_lines());
    if (!line)
        return 0;
    if (auto doc_line = shown_doc_line(*line))
        return line_char_count(host_.text(), *doc_line);
    if (const auto* removed = std::get_if<RemovedLine>(&*line))
        return char_count(removed->text.view());
    if (std::holds_alternative<NoNewlineMarker>(*line))
        return kNoNewlineMarkerChars;
    // Rows showing no document line, removed text or marker have no columns.
    return 0;
}

std::optional<std::string> ProjectionState::removed_line_text(uint64_t row) const
{
    if (!projection_ || row >= projection_->lines.size())
        return std::nullopt;
    if (const auto* removed = std::get_if<RemovedLine>(&projection_->lines[row]))
        return removed->text.str();
    return std::nullopt;
}

std::optional<DisplayPosition> ProjectionState::display_cursor_for_offset(uint64_t offset) const
{
    // The qualified name reaches the free function; unqualified, the call would find this member
    // instead.
    return projection::display_cursor_for_offset(host_.text(), projection_.get(), offset);
}

uint64_t ProjectionState::doc_offset_for_display_cursor(uint64_t row, uint64_t column) const
{
    return projection::doc_offset_for_display_cursor(host_.text(), projection_.get(), row, column);
}

LineSpan ProjectionState::doc_range_for_display_viewport(uint64_t first, uint64_t end) const
{
    return projection::doc_range_for_display_viewport(projection_.get(), first, end);
}

std::optional<uint64_t> ProjectionState::first_display_line_for_group(std::string_view group_id) const
{
    if (!projection_)
        return std::nullopt;
    const auto& rows = projection_->lines;
    for (uint64_t row = 0; row < rows.size(); ++row) {
        const auto* slot = diff_group_slot(rows[row]);
        // The slot pointer is null for a row without a group slot, and the slot itself may be
        // empty; both are ruled out before the ids are compared.
        if (slot && *slot && (*slot)->view() == group_id)
            return row;
    }
    return std::nullopt;
}

} // namespace editor::projection
