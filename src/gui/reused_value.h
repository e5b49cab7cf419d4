#pragma once

// A value a view computes while it renders, kept the way a reused part is kept: the
// computation runs again only when what it read, or what its view read before it, changed
// since the last frame, or when it runs under another text style. A list keeps its row
// heights so, measured from a row it builds for the purpose: a scroll, which renders the
// list's view again, then costs no measuring.

#include <memory>
#include <string>
#include <typeindex>
#include <utility>

#include "gui/window.h"

namespace gui {

// `key` tells the value apart from the other values computed under the same element ids;
// `compute()` returns a `T`. Compute from what the view read before and what `compute`
// reads itself, not from a hover or the pointer the view looked at. The value is shared
// with the frames that keep it: never change it.
template<typename T, typename F>
std::shared_ptr<const T> reused_value(Window& window, const std::string& key, F&& compute)
{
    detail::ViewSlot slot;
    if (auto kept = window.begin_value(slot, key, typeid(T)))
        return std::static_pointer_cast<const T>(std::move(kept));
    auto value = std::make_shared<const T>(std::forward<F>(compute)());
    window.end_value(slot, value);
    return value;
}

} // namespace gui
