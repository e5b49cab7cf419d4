#pragma once

// Inside the window, not part of its interface: the record the window keeps of a view it
// may reuse, shared by the files of the window that note what a view read or replay it.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <typeindex>
#include <utility>
#include <vector>

#include "gui/app.h"
#include "gui/focus.h"
#include "gui/geometry.h"
#include "gui/hitbox.h"
#include "gui/layout.h"
#include "gui/scroll_handle.h"
#include "gui/style.h"

namespace gui {

class InputHandler;

namespace detail {

// What one view built in a frame, and what that depended on (see window.h).
struct ViewRecord {
    enum Run { kPrimitives, kHitboxes, kListeners, kDispatch, kPrepaintMasks, kPaintMasks, kRecordOps, kRuns };
    struct Range {
        std::int64_t begin = 0, end = 0;
    };

    std::string key;
    // Where it was drawn, and in which clips (mask entries of the frame that holds it).
    Bounds bounds;
    Size layout_size;
    std::uint32_t prepaint_mask = 0, paint_mask = 0;
    float opacity = 1;
    TextStyle text_style;
    std::shared_ptr<const LayoutEngine::Answers> layout;
    LayoutId layout_id = 0;
    // Its runs in the frame that holds them, and where the reuse in this frame put them.
    Range runs[kRuns];
    std::int64_t shift[kRuns] = {};
    int dispatch_parent = 0;
    std::uint32_t first_hitbox_id = 0;
    // Where the reuse in this frame moves it, and the clip its prepaint sits in now.
    Point delta;
    std::uint32_t moved_prepaint_mask = 0;
    // What it read.
    std::vector<EntityId> entities;
    std::vector<std::uint32_t> hovered;
    std::vector<std::pair<std::uint32_t, bool>> expected_hover; // asked before the hover was known
    std::vector<std::string> states, keyed;
    std::vector<std::pair<ScrollVersion, std::uint64_t>> scrolls; // with the version last read
    bool reads_mouse = false;
    bool uncacheable = false;
    // What it did besides its runs, done again on reuse.
    std::vector<std::pair<CursorStyle, Hitbox>> cursors;
    std::vector<std::pair<FocusHandle, std::shared_ptr<InputHandler>>> inputs;
    // The views inside it, reused with it.
    std::vector<std::string> nested;
    // A value computed while building (reused_value.h) instead of runs.
    std::shared_ptr<const void> value;
    std::type_index value_type = typeid(void);

    // Whether its output still holds somewhere else: where it read the pointer, or told the
    // platform where its text is, it does not.
    bool movable() const { return !reads_mouse && inputs.empty(); }
    bool scrolls_changed() const
    {
        return std::ranges::any_of(scrolls, [](const auto& read) { return *read.first != read.second; });
    }
};

} // namespace detail

} // namespace gui
