#pragma once

// Recording a shortcut's keystroke on the settings page: idle, or recording one shortcut
// with an optional error from the last refused keystroke. The page holds one recorder,
// feeds it every keystroke through a keystroke interceptor, and while `recording()` is
// set gives its root the key context "WorkspaceShortcutRecording", which every
// customizable binding excludes. UI thread only.

#include "workspace/core/shortcut_id.h"
#include "workspace/shortcuts/shortcut_overrides.h"

#include "gui/app.h"
#include "gui/keystroke.h"

#include <optional>

namespace workspace::shortcuts {

class ShortcutRecorder {
public:
    // What a keystroke did; everything but `PassedOn` must be marked handled so that no
    // binding or text input sees it.
    enum class Capture {
        PassedOn, // not recording, or focus is outside the page: normal course
        Ignored, // a modifier key by itself; recording goes on
        Cancelled, // escape: recording stopped, nothing stored
        Refused, // `capture_error()` says why; recording goes on
        Accepted, // stored, bindings reinstalled, recording stopped
    };

    std::optional<ShortcutId> recording() const { return recording_; }
    const std::optional<ShortcutCaptureError>& capture_error() const { return capture_error_; }

    // Starts (or switches) recording to `id` and clears the error. The page moves focus
    // into itself.
    void start(ShortcutId id);
    // Stops recording without a change and clears the error.
    void stop();

    // Handles one keystroke event. `focus_inside_page` tells whether the focused element
    // lies inside the page.
    Capture capture(gui::App& app, const gui::Keystroke& keystroke, bool focus_inside_page);

    // Drops the override of `id` (never validated), stops recording when it was `id`,
    // clears the error and reinstalls the bindings.
    void reset(gui::App& app, ShortcutId id);

private:
    std::optional<ShortcutId> recording_;
    std::optional<ShortcutCaptureError> capture_error_;
};

} // namespace workspace::shortcuts
