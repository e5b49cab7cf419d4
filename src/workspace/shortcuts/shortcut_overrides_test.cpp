/*
 * Tests the path of a user's keystroke from canonical text through validation and storage to the
 * recorder that drives them. The first two tests need no app: they compare texts and refusal
 * messages. The fixture tests run against a test app and a scratch configuration directory, and
 * compare the override map in memory with what the store loads back. The recorder test is one long
 * sequence in which each step starts from the overrides and bindings left by the steps before it.
 */
#include "workspace/shortcuts/shortcut_overrides.h"
#include "workspace/shortcuts/shortcut_recording.h"

#include "workspace/config/config_store.h"
#include "workspace/shortcuts/key_bindings.h"

#include "gui/test/test_app.h"
#include "tests/support/scratch_dir.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace workspace::shortcuts {
namespace {

using config::ConfigStore;

// The inputs list modifiers in mixed orders on purpose; parsing and writing them again has to give
// one fixed order.
TEST(SerializeKeystroke, WritesModifiersInCanonicalOrder)
{
    EXPECT_EQ(serialize_keystroke(gui::Keystroke::from("cmd-shift-y")), "shift-cmd-y");
    EXPECT_EQ(serialize_keystroke(gui::Keystroke::from("alt-ctrl-f5")), "ctrl-alt-f5");
    EXPECT_EQ(serialize_keystroke(gui::Keystroke::from("fn-cmd-shift-alt-ctrl-a")), "ctrl-alt-shift-cmd-fn-a");
    gui::Keystroke typed = gui::Keystroke::from("shift-k");
    // A real key press also carries the character it types. It must not reach the text, or the
    // same keys would compare as different.
    typed.key_char = "K";
    EXPECT_EQ(serialize_keystroke(typed), "shift-k");
    EXPECT_EQ(serialize_keystroke(gui::Keystroke::from("escape")), "escape");
}

// Messages are compared instead of error types, which covers the wording and the rule that decided
// in one check.
TEST(ValidateShortcutOverride, AcceptsOrGivesTheMessageOfTheFirstFailingRule)
{
    const std::string missing = "Shortcut must include Command, Control, Alt, or a function key.";
    const ShortcutOverrideMap none;
    const ShortcutOverrideMap push_moved = { { ShortcutId::PushChanges, "ctrl-alt-p" } };
    struct Case {
        ShortcutId id;
        std::string_view keystroke;
        // A reference, so the maps `none` and `push_moved` have to outlive the table; both are
        // declared before it.
        const ShortcutOverrideMap& overrides;
        std::string_view message; // empty: accepted
    };
    // The first rows show that shift and fn do not count as modifiers, and mark the edges of the
    // function key range: f24 passes, f0 and f25 do not. Force Push Changes accepts ctrl-shift-y,
    // its own default, because validation skips the row of the shortcut being recorded. With
    // `push_moved`, Push Changes counts as ctrl-alt-p, so that text is taken for Pull Changes and
    // ctrl-y is free.
    const Case cases[] = {
        { ShortcutId::PullChanges, "k", none, missing },
        { ShortcutId::PullChanges, "shift-k", none, missing },
        { ShortcutId::PullChanges, "fn-k", none, missing },
        { ShortcutId::PullChanges, "f5", none, "" },
        { ShortcutId::PullChanges, "shift-f24", none, "" },
        { ShortcutId::PullChanges, "f25", none, missing },
        { ShortcutId::PullChanges, "f0", none, missing },
        { ShortcutId::PullChanges, "f05", none, missing },
        // The reserved table writes these with cmd; they are bound with ctrl here.
        { ShortcutId::OpenRepository, "ctrl-c", none, "Conflicts with the reserved app shortcut \"Copy\"." },
        { ShortcutId::OpenRepository, "shift-ctrl-z", none, "Conflicts with the reserved app shortcut \"Redo\"." },
        { ShortcutId::OpenRepository, "ctrl-backspace", none,
            "Conflicts with the reserved app shortcut \"Delete Word Backward\"." },
        // Super is a key of its own here, and the character palette is not bound.
        { ShortcutId::OpenRepository, "cmd-c", none, "" },
        { ShortcutId::OpenRepository, "ctrl-space", none, "" },
        { ShortcutId::PullChanges, "ctrl-k", none, "Conflicts with \"Command Palette\" in an overlapping context." },
        // Pull Changes keeps ctrl-u, but only on the Git page, where this one is not active.
        { ShortcutId::SwitchToPrBranch, "ctrl-u", none, "" },
        { ShortcutId::ForcePushChanges, "ctrl-shift-y", none, "" },
        { ShortcutId::PullChanges, "ctrl-alt-p", push_moved,
            "Conflicts with \"Push Changes\" in an overlapping context." },
        { ShortcutId::PushChanges, "ctrl-alt-p", push_moved, "" },
        // Push Changes' default is free once it moved away.
        { ShortcutId::PullChanges, "ctrl-y", push_moved, "" },
        { ShortcutId::PullChanges, "ctrl-y", none, "Conflicts with \"Push Changes\" in an overlapping context." },
        // Reserved bindings are checked before shortcuts.
        { ShortcutId::ShowCommandPalette, "ctrl-a", none, "Conflicts with the reserved app shortcut \"Select All\"." },
    };
    for (const auto& c : cases) {
        auto result = validate_shortcut_override(c.id, gui::Keystroke::from(c.keystroke), c.overrides);
        // An accepted keystroke is turned into an empty string, so both outcomes fit one
        // comparison.
        EXPECT_EQ(result ? std::string() : result.error().message(), c.message)
            << shortcut_definition(c.id).label << " " << c.keystroke;
    }
}

// Gives each test its own configuration directory and an app with the bindings installed, so that
// stored overrides do not carry over between tests.
class OverridesTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Set before the bindings are installed and before the store is used, so that the user's
        // real configuration is not touched.
        setenv("XDG_CONFIG_HOME", scratch_.path().c_str(), 1);
        unsetenv("NORLA_PROFILE");
        install_app_key_bindings(t_);
    }
    void TearDown() override { unsetenv("XDG_CONFIG_HOME"); }

    // Declared before the app, so it is destroyed after it.
    test_support::ScratchDir scratch_;
    gui::test::TestApp t_;
};

TEST_F(OverridesTest, StoringTheDefaultRemovesTheOverrideAndItsRow)
{
    // Pressed in another order than the canonical one; the map and the store must both hold
    // "ctrl-alt-shift-y".
    set_shortcut_override(t_, ShortcutId::ForcePushChanges, gui::Keystroke::from("shift-alt-ctrl-y"));
    EXPECT_TRUE(shortcut_is_customized(t_, ShortcutId::ForcePushChanges));
    EXPECT_EQ(
        ShortcutOverrides::get(t_), (ShortcutOverrideMap { { ShortcutId::ForcePushChanges, "ctrl-alt-shift-y" } }));
    EXPECT_EQ(ConfigStore::load_shortcut_overrides(), ShortcutOverrides::get(t_));

    // This becomes "ctrl-shift-y", the native default, so the entry has to vanish from the map and
    // its row from the store.
    set_shortcut_override(t_, ShortcutId::ForcePushChanges, gui::Keystroke::from("shift-ctrl-y"));
    EXPECT_FALSE(shortcut_is_customized(t_, ShortcutId::ForcePushChanges));
    EXPECT_TRUE(ConfigStore::load_shortcut_overrides().empty());
}

TEST_F(OverridesTest, RecordingStateMachine)
{
    using Capture = ShortcutRecorder::Capture;
    ShortcutRecorder recorder;
    auto press = [&](std::string_view keystroke, bool focus_inside = true) {
        return recorder.capture(t_, gui::Keystroke::from(keystroke), focus_inside);
    };
    // Kept as the base for the later checks: each reinstall of the bindings raises the generation
    // by one, while refused or cancelled keystrokes leave it alone.
    const auto generation = current_shortcut_generation(t_);

    // Idle: keystrokes take their normal course.
    EXPECT_EQ(press("ctrl-alt-u"), Capture::PassedOn);

    recorder.start(ShortcutId::PullChanges);
    EXPECT_EQ(recorder.recording(), ShortcutId::PullChanges);
    EXPECT_EQ(press("ctrl-alt-u", false), Capture::PassedOn); // focus left the page
    EXPECT_EQ(press("shift"), Capture::Ignored);
    // Here the key itself is "platform" with ctrl held. Without the modifier key check it would
    // pass the missing modifier rule, as ctrl is down.
    EXPECT_EQ(press("ctrl-platform"), Capture::Ignored);
    EXPECT_EQ(press("k"), Capture::Refused);
    EXPECT_EQ(recorder.capture_error(),
        (ShortcutCaptureError {
            "Shortcut must include Command, Control, Alt, or a function key.", ShortcutId::PullChanges }));
    // A second refusal replaces the first message and recording still goes on, so the user can try
    // again at once.
    EXPECT_EQ(press("ctrl-k"), Capture::Refused);
    EXPECT_EQ(recorder.capture_error()->message, "Conflicts with \"Command Palette\" in an overlapping context.");
    EXPECT_EQ(recorder.recording(), ShortcutId::PullChanges);

    // Escape, whatever the modifiers, ends recording without a change.
    EXPECT_EQ(press("ctrl-escape"), Capture::Cancelled);
    EXPECT_EQ(recorder.recording(), std::nullopt);
    EXPECT_EQ(recorder.capture_error(), std::nullopt);
    EXPECT_TRUE(ShortcutOverrides::get(t_).empty());
    EXPECT_EQ(current_shortcut_generation(t_), generation);

    // Starting another shortcut replaces the first; an accepted keystroke is stored and
    // installed as a new generation.
    recorder.start(ShortcutId::PullChanges);
    // Refused, to leave an error behind that the next start has to clear.
    press("k");
    recorder.start(ShortcutId::PushChanges);
    EXPECT_EQ(recorder.capture_error(), std::nullopt);
    EXPECT_EQ(press("alt-ctrl-p"), Capture::Accepted);
    EXPECT_EQ(recorder.recording(), std::nullopt);
    EXPECT_EQ(ShortcutOverrides::get(t_), (ShortcutOverrideMap { { ShortcutId::PushChanges, "ctrl-alt-p" } }));
    EXPECT_EQ(ConfigStore::load_shortcut_overrides(), ShortcutOverrides::get(t_));
    // One accepted keystroke means one reinstall, hence generation + 1.
    EXPECT_EQ(current_shortcut_generation(t_), generation + 1);

    // Pull Changes takes Push Changes' old default; resetting Push Changes, never
    // validated, then gives both the same keystroke.
    recorder.start(ShortcutId::PullChanges);
    // Accepted because Push Changes now sits on ctrl-alt-p; this is the second reinstall.
    EXPECT_EQ(press("ctrl-y"), Capture::Accepted);
    recorder.start(ShortcutId::PushChanges);
    // Resets the very shortcut being recorded, so recording ends too. The third reinstall makes it
    // generation + 3.
    recorder.reset(t_, ShortcutId::PushChanges);
    EXPECT_EQ(recorder.recording(), std::nullopt);
    EXPECT_FALSE(shortcut_is_customized(t_, ShortcutId::PushChanges));
    EXPECT_EQ(ConfigStore::load_shortcut_overrides(), (ShortcutOverrideMap { { ShortcutId::PullChanges, "ctrl-y" } }));
    EXPECT_EQ(current_shortcut_generation(t_), generation + 3);

    // Resetting another shortcut keeps the recording going.
    recorder.start(ShortcutId::OpenRepository);
    // Pull Changes held the last override, so the map is empty afterwards.
    recorder.reset(t_, ShortcutId::PullChanges);
    EXPECT_EQ(recorder.recording(), ShortcutId::OpenRepository);
    EXPECT_TRUE(ShortcutOverrides::get(t_).empty());
}

} // namespace
} // namespace workspace::shortcuts
