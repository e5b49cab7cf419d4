#pragma once

// A part of a view that is reused on its own, the way a view is: it is built only when
// what it read, or what its view read before it, changed since the last frame. A long
// list wraps each row in one, so that a hover moving between two rows builds those two
// rows again and moves the others from the last frame.

#include <functional>
#include <string>

#include "gui/element.h"

namespace gui {

class Window;
class App;

// `key` tells the part apart from the other parts built under the same element ids;
// `build` makes its element when it cannot be reused. The part depends on the entities
// its view read before it and on what `build` reads itself: build from those only (not
// from a hover or a scroll offset the view looked at, say). A part that lands elsewhere
// (its list or the container around it scrolled) is moved there.
AnyElement reused_part(std::string key, std::function<AnyElement(Window&, App&)> build);

} // namespace gui
