#pragma once

// The projection half of the editor: the diffs it shows, the projection on screen, the
// view mode and the folds the user opened, and the rebuilds that keep the projection in
// step with them. Small documents are rebuilt within the request; large ones on a
// background thread from a snapshot, and a result is installed only while no newer
// request has been made. Every member function runs on the UI thread.

#include "buffer/text_buffer.h"
#include "editor/highlight_executor.h"
#include "editor/position_mapping.h"
#include "editor/projection.h"
#include "editor/review_rows.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace editor::projection {

using git::diff::DiffSet;

// Documents with at least this many lines are rebuilt in the background.
inline constexpr uint64_t kBackgroundBuildLines = 5000;

// Everything one build reads; it owns or shares all of it.
struct ProjectionBuildInput {
    ReviewBuildInput review;
    std::shared_ptr<const DiffSet> diffs;
    GapExpansions gap_expansions;
    uint64_t doc_line_count = 0;
    DiffViewMode view_mode = DiffViewMode::Inline;
    // Of the document when the snapshot was taken.
    ExtraLineBreaks extra_breaks;
};

// The diff rows with the review rows of one snapshot.
Projection build_projection(const ProjectionBuildInput& input);

// What the view measured; zero or negative heights mean not measured yet.
struct ViewMetrics {
    float line_height = 0;
    float text_line_height = kDefaultLineHeight;
    uint32_t comment_wrap_width = 0;
    float viewport_height = 0;
};

// What the projection state needs of the rest of the editor (view, review comments,
// conflicts, git integration). The editor implements it and outlives the state.
class ProjectionHost {
public:
    virtual ~ProjectionHost() = default;
    virtual const buffer::TextBuffer& text() const = 0;
    virtual ViewMetrics view_metrics() const = 0;
    virtual float scroll_top_rows() const = 0;
    virtual void set_scroll_top_rows(float rows) = 0;
    // Row numbers shift whenever the projection changes.
    virtual void clear_row_cache() = 0;
    // The review part of a build snapshot, with heights for rows of `line_height` px.
    virtual ReviewBuildInput review_build_input(float line_height) = 0;
    // Closes open comment boxes and drops the comments with every per-comment state.
    virtual void clear_review_state() = 0;
    virtual std::optional<uint64_t> take_pending_conflict_reveal() = 0;
    virtual void reveal_conflict_start_line(uint64_t line) = 0;
    // A review comment waiting for the new rows is scrolled to now.
    virtual void reveal_pending_review_comment() = 0;
    virtual void schedule_diff_recompute() = 0;
    virtual void notify() = 0;
};

class ProjectionState : public std::enable_shared_from_this<ProjectionState> {
public:
    static std::shared_ptr<ProjectionState> create(ProjectionHost& host, std::shared_ptr<HighlightExecutor> executor);

    // With diffs: apply_diffs. Without: back to the plain text view, dropping the review
    // state and any build in flight; the opened folds are kept.
    void set_diffs(std::optional<DiffSet> diffs);
    void apply_diffs(DiffSet diffs);
    // Nothing when unchanged; else rebuilds (with diffs) or drops the row cache.
    void set_diff_view_mode(DiffViewMode mode);
    // Nothing when unchanged; else asks for new diffs.
    void set_ignore_whitespace(bool ignore);
    // Reveals `count` more lines of the run [run_start, run_end) above the hunk below it
    // (up) or below the hunk above it (down); rebuilds, or asks for diffs when none.
    void expand_gap_up(uint64_t run_start, uint64_t run_end, uint64_t count);
    void expand_gap_down(uint64_t run_start, uint64_t run_end, uint64_t count);
    // Forgets the opened folds (a reloaded file or a replaced document).
    void clear_gap_expansions();

    void rebuild_projection();
    // Drops a build in flight (the text it was taken from is gone).
    void cancel_build();
    void set_projection(std::optional<Projection> projection);
    // Installs a build result, then reveals a pending conflict line or clamps the scroll
    // position so that at most three empty rows show below the last row and scrolls to a
    // review comment waiting for the rows.
    void apply_projection_result(Projection projection, uint64_t doc_line_count);

    std::optional<DisplayLine> display_line(uint64_t row, uint64_t doc_line_count) const;
    uint64_t display_line_len(uint64_t row) const;
    std::optional<std::string> removed_line_text(uint64_t row) const;
    std::optional<DisplayPosition> display_cursor_for_offset(uint64_t offset) const;
    uint64_t doc_offset_for_display_cursor(uint64_t row, uint64_t column) const;
    LineSpan doc_range_for_display_viewport(uint64_t first, uint64_t end) const;
    std::optional<uint64_t> first_display_line_for_group(std::string_view group_id) const;

    const std::shared_ptr<const Projection>& projection() const { return projection_; }
    const std::shared_ptr<const DiffSet>& diffs() const { return diffs_; }
    DiffViewMode diff_view_mode() const { return view_mode_; }
    bool ignore_whitespace() const { return ignore_whitespace_; }
    const GapExpansions& gap_expansions() const { return gap_expansions_; }
    uint64_t generation() const { return generation_->load(); }
    // A background build has been asked for and its rows are not installed yet.
    bool build_pending() const { return build_pending_; }

private:
    ProjectionState(ProjectionHost& host, std::shared_ptr<HighlightExecutor> executor);
    GapExpansion& expansion_entry(uint64_t run_start, uint64_t run_end);
    void after_gap_change();
    void clamp_scroll();
    void build_in_background(ProjectionBuildInput input, uint64_t generation);

    ProjectionHost& host_;
    std::shared_ptr<HighlightExecutor> executor_;
    std::shared_ptr<const DiffSet> diffs_;
    std::shared_ptr<const Projection> projection_;
    std::shared_ptr<std::atomic<uint64_t>> generation_ = std::make_shared<std::atomic<uint64_t>>(0);
    TaskHandle task_;
    DiffViewMode view_mode_ = DiffViewMode::Inline;
    bool ignore_whitespace_ = false;
    GapExpansions gap_expansions_;
    bool build_pending_ = false;
};

} // namespace editor::projection
