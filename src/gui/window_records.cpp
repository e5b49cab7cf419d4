// Element records, which tests ask about elements of the last frame.

#include "gui/window.h"

#include <variant>

namespace gui {

// ---- element records ----

bool Window::is_visible(Bounds bounds, std::uint32_t mask, bool opaque) const
{
    // Touching the clipped viewport is enough: in an 800 wide viewport, bounds from x 790 to 850
    // can count as visible, while bounds starting at 900 do not.
    return opaque && !bounds.intersect(clip_to({ { 0, 0 }, viewport_size() }, mask)).empty();
}

void Window::begin_record(const ElementId& id, Bounds bounds, bool focused)
{
    // Mask and opacity are taken at the moment the record opens and stay in the op beside the
    // visible flag derived from them.
    RecordBegin begin { {}, top_mask(), current_opacity() > 0 };
    begin.record.id = id.text;
    begin.record.focused = focused;
    begin.record.global_id = global_id();
    begin.record.bounds = bounds;
    begin.record.visible = is_visible(bounds, begin.mask, begin.opaque);
    apply_record_op(std::move(begin));
}

void Window::record_state(bool enabled, bool selected)
{
    // State reported outside an open record is dropped, as it would have no owner.
    if (open_records_ > 0)
        apply_record_op(std::pair { enabled, selected });
}

void Window::record_text(const std::string& text)
{
    if (open_records_ > 0)
        apply_record_op(text);
}

void Window::end_record()
{
    // This check keeps open_records_ from dropping below zero on an unmatched end.
    if (open_records_ > 0)
        apply_record_op(std::monostate {});
}

void Window::apply_record_op(RecordOp op)
{
    if (std::holds_alternative<RecordBegin>(op))
        ++open_records_;
    else if (std::holds_alternative<std::monostate>(op))
        --open_records_;
    record_ops_.push_back(std::move(op));
}

const std::vector<ElementRecord>& Window::records() const
{
    if (records_built_)
        return records_;
    // Replays the ops with a stack of open records. State goes to the innermost one, text to every
    // open one: begin A, "Save", begin B, "now", end, end gives A "Save now" and B "now".
    records_.clear();
    std::vector<std::size_t> open;
    for (const RecordOp& op : record_ops_) {
        if (const auto* begin = std::get_if<RecordBegin>(&op)) {
            records_.push_back(begin->record);
            // An index stays valid when records_ grows and reallocates; a pointer would not.
            open.push_back(records_.size() - 1);
        } else if (open.empty()) {
            // Skipping here also guarantees that back() and pop_back() below have an element.
            continue;
        } else if (const auto* state = std::get_if<std::pair<bool, bool>>(&op)) {
            records_[open.back()].enabled = state->first;
            records_[open.back()].selected = state->second;
        } else if (const auto* text = std::get_if<std::string>(&op)) {
            for (std::size_t index : open) {
                auto& record = records_[index];
                if (!record.text.empty())
                    record.text += ' ';
                record.text += *text;
            }
        } else {
            open.pop_back();
        }
    }
    records_built_ = true;
    return records_;
}

const ElementRecord* Window::find_record(const std::string& id) const
{
    // With duplicate ids the one begun first wins. The pointer refers into records_, so it goes
    // stale when the list is rebuilt.
    for (const auto& record : records())
        if (record.id == id)
            return &record;
    return nullptr;
}

} // namespace gui
