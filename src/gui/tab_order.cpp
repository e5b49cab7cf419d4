/*
 * Picks the element that Tab or Shift+Tab focuses next. next_tab_stop keeps no state between
 * calls: it finds the last trap, marks the nodes inside it, collects their stops, then searches
 * outwards from the focused node's index.
 */
#include "gui/tab_order.h"

#include <algorithm>
#include <vector>

namespace gui {

void register_focus_actions()
{
    register_action<FocusNext>();
    register_action<FocusPrevious>();
    register_action<Activate>();
}

std::optional<FocusId> next_tab_stop(
    std::span<const TabNode> nodes, std::optional<FocusId> focused, TabDirection direction, TabNeighbours gone)
{
    const int count = int(nodes.size());
    int trap = -1;
    for (int i = count; i-- > 0;)
        if (nodes[i].role == FocusRole::Trap) {
            trap = i;
            break;
        }
    // A node lies in the trap when its parent does; parents come before their children.
    std::vector<bool> inside(nodes.size(), trap < 0);
    // One pass is enough because parents come first. The `parent >= trap` test also keeps a parent
    // of -1 from being used as an index.
    for (int i = std::max(trap, 0); trap >= 0 && i < count; ++i)
        inside[i] = i == trap || (nodes[i].parent >= trap && inside[nodes[i].parent]);

    std::vector<int> stops;
    int at = -1;
    for (int i = 0; i < count; ++i) {
        if (!inside[i])
            continue;
        if (nodes[i].role == FocusRole::TabStop && nodes[i].focus)
            stops.push_back(i);
        if (focused && nodes[i].focus == *focused)
            at = i; // the last, as the focus path takes it
    }
    if (stops.empty())
        return std::nullopt;
    const bool forward = direction == TabDirection::Forward;
    // Also reached when the focus lies outside the trap; the neighbour counts only if it is among
    // the collected stops.
    if (at < 0 && focused) {
        const FocusId neighbour = forward ? gone.next : gone.previous;
        for (int stop : stops)
            if (neighbour && nodes[stop].focus == neighbour)
                return neighbour;
    }
    const FocusId current = focused.value_or(0);
    if (forward) {
        // Stops sharing the current handle are skipped, or Tab would appear stuck.
        for (int stop : stops)
            if (at >= 0 && stop > at && nodes[stop].focus != current)
                return nodes[stop].focus;
        return nodes[stops.front()].focus;
    }
    for (auto it = stops.rbegin(); it != stops.rend(); ++it)
        if (at >= 0 && *it < at && nodes[*it].focus != current)
            return nodes[*it].focus;
    return nodes[stops.back()].focus;
}

} // namespace gui
