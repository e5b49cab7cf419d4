#pragma once

#include <string>

#include "gui/geometry.h"

namespace gui {

// What tests can ask about an element that had an id in the last frame.
struct ElementRecord {
    std::string id; // the element's own id
    std::string global_id; // ids of its ancestors and itself, joined by "/"
    Bounds bounds;
    std::string text; // the texts painted inside it, joined by spaces
    bool enabled = true;
    bool selected = false;
    bool visible = true;
    bool focused = false; // it tracks the focused handle
};

} // namespace gui
