#pragma once

// Frames of a window that reuses views against frames of a copy that renders every view
// every frame: what the tests of reused views assert after each step.

#include <optional>
#include <string>

#include "gui/image.h"
#include "gui/test/test_app.h"

namespace gui::test {

// Where two frames first differ ("first differs at x,y", or "sizes differ"); none when
// every pixel agrees.
std::optional<std::string> first_difference(const Image& a, const Image& b);

// Expects the last frames of `cached` and `full` to agree: the same texts and primitives,
// the same pixels at scale 1 and 2, and the same elements found in the same places.
// `step` names the step in failures.
void expect_same_frames(const TestWindow& cached, const TestWindow& full, const std::string& step);

} // namespace gui::test
