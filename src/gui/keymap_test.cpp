/*
 * Checks key handling in layers: parsing predicates and keystrokes, building and comparing
 * actions, then whole key presses sent through a window. The dispatch tests use a small workspace
 * whose element tree gives each focus target its own stack of contexts, outermost first. Bindings
 * are matched against the stack of the focused element, and whichever handler takes the key
 * appends a line to the workspace's log. Comparing that log with the expected lines shows who took
 * the key and in what order.
 */
#include "gui/keymap.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "gui/div.h"
#include "gui/input_handler.h"
#include "gui/test/test_app.h"

namespace gui {
namespace {

// Lists contexts outermost first, so a position in the list is the depth that match_depth reports.
// Each text must be a valid context, because the parse result is dereferenced unchecked.
std::vector<KeyContext> contexts(std::initializer_list<const char*> texts)
{
    std::vector<KeyContext> stack;
    for (const char* text : texts)
        stack.push_back(*KeyContext::parse(text));
    return stack;
}

TEST(KeyPredicate, EvaluatesAgainstTheWholeContextStack)
{
    struct Case {
        const char* predicate;
        std::vector<KeyContext> stack;
        std::optional<int> depth;
    };
    const auto stack
        = contexts({ "Workspace WorkspaceGit workspace_shortcuts_generation=3", "Editor mode=full", "Input" });
    // In the shared stack Workspace is 0, Editor 1 and Input 2. A conjunction reports the deeper
    // of its matches, so Editor && Workspace gives 1. A negation looks at the whole stack: !Input
    // fails although two contexts lack that name, while !CommandPalette holds and gives -1, a
    // match tied to no context. An empty depth means no match.
    const std::vector<Case> cases = {
        { "Workspace", stack, 0 },
        { "Input", stack, 2 },
        { "Editor && Workspace", stack, 1 },
        { "Missing", stack, std::nullopt },
        { "!CommandPalette", stack, -1 },
        { "!Input", stack, std::nullopt },
        { "Missing || Editor", stack, 1 },
        { "workspace_shortcuts_generation == 3", stack, 0 },
        { "workspace_shortcuts_generation == 2", stack, std::nullopt },
        { "mode != auto", stack, 1 },
        { "((WorkspaceGit) && !CommandPalette && !GitRepoSelect) && workspace_shortcuts_generation == 3", stack, 0 },
        { "Workspace && !(Editor || Terminal)", stack, std::nullopt },
        { "Workspace", contexts({ "Workspace", "CommandPalette" }), 0 },
        { "Workspace && !CommandPalette", contexts({ "Workspace", "CommandPalette" }), std::nullopt },
    };
    for (const auto& c : cases) {
        auto predicate = KeyPredicate::parse(c.predicate);
        // Stops the test before the dereference below; error() is read only on the failing path.
        ASSERT_TRUE(predicate.has_value()) << c.predicate << ": " << predicate.error().to_string();
        EXPECT_EQ(predicate->match_depth(c.stack), c.depth) << c.predicate;
    }
}

TEST(KeyPredicate, RejectsMalformedText)
{
    // Covers empty text, operators missing one or both operands, an open parenthesis, two names
    // with no operator between them, and a comparison without a name.
    for (const char* text : { "", "&&", "A &&", "(A", "A B", "== 3", "!" })
        EXPECT_FALSE(KeyPredicate::parse(text).has_value()) << text;
}

TEST(Keystroke, ParsesAnyModifierOrderAndWritesCanonically)
{
    struct Case {
        const char* text;
        const char* canonical;
    };
    // Rows whose two texts differ show the rewriting: cmd-shift-[ comes back as shift-cmd-[, and K
    // as k with no shift added. The secondary row expects ctrl, which parse sets when __APPLE__ is
    // not defined.
    for (auto [text, canonical] :
        std::initializer_list<Case> { { "shift-cmd-[", "shift-cmd-[" }, { "cmd-shift-[", "shift-cmd-[" },
            { "secondary-enter", "ctrl-enter" }, { "alt-ctrl-fn-f5", "ctrl-alt-fn-f5" }, { "ctrl--", "ctrl--" },
            { "K", "k" }, { "shift-cmd-y", "shift-cmd-y" } }) {
        auto parsed = Keystroke::parse(text);
        ASSERT_TRUE(parsed.has_value()) << text;
        EXPECT_EQ(parsed->to_string(), canonical) << text;
    }
    EXPECT_FALSE(Keystroke::parse("hyper-k").has_value());
    EXPECT_EQ(Keystroke::from("ctrl-shift-k").display_label(), "Ctrl+Shift+K");
}

// Actions of a small workspace.
struct Enter : ActionBase<Enter> {
    static constexpr std::string_view kName = "test::Enter";
};
struct Backspace : ActionBase<Backspace> {
    static constexpr std::string_view kName = "test::Backspace";
};
struct InputBackspace : ActionBase<InputBackspace> {
    static constexpr std::string_view kName = "test::InputBackspace";
};
// Its handler logs and then propagates, which lets CloseFind, bound to the same key, run after it.
struct InputEscape : ActionBase<InputEscape> {
    static constexpr std::string_view kName = "test::InputEscape";
};
struct CloseFind : ActionBase<CloseFind> {
    static constexpr std::string_view kName = "test::CloseFind";
};
struct OpenPalette : ActionBase<OpenPalette> {
    static constexpr std::string_view kName = "test::OpenPalette";
};
struct OpenPaletteStale : ActionBase<OpenPaletteStale> {
    static constexpr std::string_view kName = "test::OpenPaletteStale";
};
struct Confirm : ActionBase<Confirm> {
    static constexpr std::string_view kName = "test::Confirm";
    bool secondary = false;
    bool operator==(const Confirm&) const = default;
    // Fails for any input, so the registry test can check that this message reaches the caller of
    // build.
    static Result<std::unique_ptr<Action>> build_from_json(const nlohmann::json&)
    {
        return platform::fail("test::Confirm cannot be built from JSON");
    }
};

TEST(Actions, RegistryBuildsByNameAndComparesByTypeAndData)
{
    register_action<Enter>();
    register_action<Confirm>();
    auto& registry = ActionRegistry::instance();
    for (auto json : { nlohmann::json(), nlohmann::json(3), nlohmann::json::object({ { "a", 1 } }) }) {
        auto built = registry.build("test::Enter", json);
        ASSERT_TRUE(built.has_value());
        EXPECT_TRUE((*built)->equals(Enter {}));
    }
    auto confirm = registry.build("test::Confirm", nlohmann::json::object());
    ASSERT_FALSE(confirm.has_value());
    EXPECT_EQ(confirm.error().to_string(), "test::Confirm cannot be built from JSON");
    EXPECT_FALSE(registry.build("test::Nope", {}).has_value());

    // Equal types with different data are unequal, a clone keeps the data, and different types are
    // unequal even without data.
    Confirm secondary;
    secondary.secondary = true;
    EXPECT_FALSE(Confirm {}.equals(secondary));
    EXPECT_TRUE(secondary.clone()->equals(secondary));
    EXPECT_FALSE(Enter {}.equals(Backspace {}));
}

class RecordingInput final : public InputHandler {
public:
    // The log is borrowed and must outlive the handler; render passes the workspace's own vector.
    explicit RecordingInput(std::vector<std::string>* log)
        : log_(log)
    {
    }
    std::optional<Utf16Selection> selected_text_range() override { return Utf16Selection {}; }
    std::optional<Utf16Range> marked_text_range() override { return std::nullopt; }
    std::optional<std::string> text_for_range(Utf16Range, std::optional<Utf16Range>*) override { return ""; }
    void replace_text_in_range(std::optional<Utf16Range>, const std::string& text) override
    {
        log_->push_back("typed " + text);
    }
    void replace_and_mark_text_in_range(
        std::optional<Utf16Range>, const std::string&, std::optional<Utf16Range>) override
    {
    }
    void unmark_text() override { }
    std::optional<Bounds> bounds_for_range(Utf16Range) override { return std::nullopt; }

private:
    std::vector<std::string>* log_;
};

// The root has three children: Terminal, Editor with Input inside it, and CommandPalette. A test
// picks the context stack by choosing which handle to focus.
struct Workspace {
    // The tests fill these five by position in an aggregate initializer, so adding or moving a
    // handle affects both of those lists.
    FocusHandle root, terminal, editor, find_input, palette;
    int generation = 2;
    std::vector<std::string> log;

    template<typename A>
    static std::function<void(const A&, Window&, App&)> record(
        WeakEntity<Workspace> weak, std::string line, bool propagate = false)
    {
        return [weak, line, propagate](const A&, Window&, App& app) {
            (void)weak.update(app, [&](Workspace& w, Context<Workspace>&) { w.log.push_back(line); });
            // Without this call a handled action ends the key press. With it the next matching
            // binding gets its turn: escape in the input logs input escape, then close find.
            if (propagate)
                app.propagate();
        };
    }

    AnyElement render(Window& window, Context<Workspace>& cx)
    {
        auto weak = cx.weak_entity();
        auto* log_ptr = &this->log;
        // The handler holds a plain pointer into this workspace, so the log must stay in place
        // while the handler is in use.
        window.handle_input(find_input, std::make_shared<RecordingInput>(log_ptr));
        // The generation is copied into the context text at render time, so changing the field
        // affects key lookup only after another render.
        return div()
            .size_full()
            .key_context("Workspace workspace_shortcuts_generation=" + std::to_string(generation))
            .track_focus(root)
            .on_action<OpenPalette>(record<OpenPalette>(weak, "open palette"))
            .on_action<OpenPaletteStale>(record<OpenPaletteStale>(weak, "stale palette"))
            .child(div()
                       .key_context("Terminal")
                       .track_focus(terminal)
                       .h(px(20))
                       .on_key_down([weak](const KeyDownEvent& e, Window& w, App& app) {
                           (void)weak.update(app, [&](Workspace& ws, Context<Workspace>&) {
                               // Enter and backspace get this far because the ordinary bindings
                               // for them have no handler on the terminal's path, while ctrl-k is
                               // taken first by the palette handler on the root.
                               ws.log.push_back("terminal " + e.keystroke.to_string());
                           });
                           // Marks the key as taken; otherwise the backspace fallback could run as
                           // well and log open palette.
                           w.stop_propagation();
                       }))
            .child(div()
                       .key_context("Editor")
                       .track_focus(editor)
                       .on_action<Enter>(record<Enter>(weak, "editor enter"))
                       .on_action<Backspace>(record<Backspace>(weak, "editor backspace"))
                       .on_action<CloseFind>(record<CloseFind>(weak, "close find"))
                       .child(div()
                                  .key_context("Input")
                                  .track_focus(find_input)
                                  .on_action<InputBackspace>(record<InputBackspace>(weak, "input backspace"))
                                  .on_action<InputEscape>(record<InputEscape>(weak, "input escape", true))))
            .child(div().key_context("CommandPalette").track_focus(palette));
    }
};

TEST(KeyDispatch, PrecedenceAndFallThroughFollowTheFocusPath)
{
    test::TestApp t;
    t.app().bind_keys({
        KeyBinding::make("enter", Enter {}),
        KeyBinding::make("backspace", Backspace {}),
        KeyBinding::make("backspace", InputBackspace {}, "Input"),
        KeyBinding::make("escape", CloseFind {}, "Editor"),
        KeyBinding::make("escape", InputEscape {}, "Input"),
        KeyBinding::make("ctrl-k", OpenPaletteStale {}, "Workspace && workspace_shortcuts_generation == 1"),
        KeyBinding::make(
            "ctrl-k", OpenPalette {}, "Workspace && !CommandPalette && workspace_shortcuts_generation == 2"),
        // Added last, yet tried last.
        KeyBinding::make_fallback("backspace", OpenPalette {}),
    });
    auto workspace = t.app().new_entity<Workspace>([](Context<Workspace>& cx) {
        return Workspace { cx.focus_handle(), cx.focus_handle(), cx.focus_handle(), cx.focus_handle(),
            cx.focus_handle() };
    });
    auto window = t.open_window<Workspace>([&](Window&, App&) { return workspace; });

    struct Case {
        const char* name;
        FocusHandle Workspace::*focus;
        const char* keys;
        std::vector<std::string> expected;
    };
    // With the palette focused the stack is Workspace, then CommandPalette. For ctrl-k,
    // OpenPalette fails on its exclusion and the stale binding on the generation, so the log stays
    // empty. Backspace meets neither a Backspace handler nor a key listener on that path, which
    // leaves it to the fallback, handled at the root.
    const std::vector<Case> cases = {
        { "terminal gets enter although a context-free binding names it", &Workspace::terminal, "enter",
            { "terminal enter" } },
        { "workspace shortcut wins over the terminal", &Workspace::terminal, "ctrl-k", { "open palette" } },
        { "input's own binding beats the context-free one", &Workspace::find_input, "backspace",
            { "input backspace" } },
        { "context-free binding reaches the editor", &Workspace::editor, "backspace", { "editor backspace" } },
        { "unhandled escape falls through to the next binding", &Workspace::find_input, "escape",
            { "input escape", "close find" } },
        { "shortcut disabled inside an excluded context", &Workspace::palette, "ctrl-k", {} },
        { "keys with text reach the input handler", &Workspace::find_input, "a", { "typed a" } },
        { "a fallback binding waits for the elements' own key handling", &Workspace::terminal, "backspace",
            { "terminal backspace" } },
        { "a fallback binding runs when nothing took the key", &Workspace::palette, "backspace", { "open palette" } },
    };
    for (const auto& c : cases) {
        // The keys are sent after this update has returned, since the handlers they run update the
        // same workspace.
        workspace.update(t.app(), [&](Workspace& w, Context<Workspace>&) {
            w.log.clear();
            window.window().focus(w.*(c.focus));
        });
        window.simulate_keystrokes(c.keys);
        EXPECT_EQ(workspace.read(t).log, c.expected) << c.name;
    }

    // A new generation on the workspace root switches which binding applies.
    workspace.update(t.app(), [&](Workspace& w, Context<Workspace>& cx) {
        w.generation = 1;
        w.log.clear();
        window.window().focus(w.editor);
        // Asks for a new render, which writes generation 1 into the root's context so the stale
        // binding matches.
        cx.notify();
    });
    window.simulate_keystrokes("ctrl-k");
    EXPECT_EQ(workspace.read(t).log, std::vector<std::string> { "stale palette" });

    // An interceptor stops everything.
    auto interceptor = t.app().intercept_keystrokes([&](const Keystroke& k, Window&, App&) { return k.key == "k"; });
    workspace.update(t.app(), [](Workspace& w, Context<Workspace>&) { w.log.clear(); });
    // The interceptor looks at the key alone, so ctrl-k counts. The press is reported as handled,
    // yet nothing is logged, although the same keys logged stale palette just before.
    EXPECT_TRUE(window.simulate_keystrokes("ctrl-k"));
    EXPECT_TRUE(workspace.read(t).log.empty());
}

TEST(KeyDispatch, FocusPathEventsAndKeyBadgeQuery)
{
    test::TestApp t;
    t.app().bind_keys({ KeyBinding::make("ctrl-b", Backspace {}), KeyBinding::make("ctrl-i", Backspace {}, "Input") });
    auto workspace = t.app().new_entity<Workspace>([](Context<Workspace>& cx) {
        return Workspace { cx.focus_handle(), cx.focus_handle(), cx.focus_handle(), cx.focus_handle(),
            cx.focus_handle() };
    });
    std::vector<std::string> events;
    auto window = t.open_window<Workspace>([&](Window&, App&) { return workspace; });
    const auto& ws = workspace.read(t);
    // Focus on a descendant counts for these events: this test never focuses the editor itself,
    // only the input inside it.
    auto in = window.window().on_focus_in(ws.editor, [&](Window&, App&) { events.push_back("editor in"); });
    auto out = window.window().on_focus_out(ws.editor, [&](Window&, App&) { events.push_back("editor out"); });

    window.window().focus(ws.find_input);
    window.draw();
    EXPECT_TRUE(ws.editor.contains_focused(window.window()));
    EXPECT_FALSE(ws.editor.is_focused(window.window()));
    auto stack = window.window().context_stack();
    // Both bindings match the stack Workspace, Editor, Input; the one bound to Input is chosen.
    EXPECT_EQ(t.app().keymap().binding_for_action(Backspace {}, stack)->keystroke.to_string(), "ctrl-i");

    // The terminal lies outside the editor, so this move has to add one out event and no second
    // in.
    window.window().focus(ws.terminal);
    window.draw();
    EXPECT_EQ(events, (std::vector<std::string> { "editor in", "editor out" }));
    EXPECT_EQ(t.app().keymap().binding_for_action(Backspace {}, window.window().context_stack())->keystroke.to_string(),
        "ctrl-b");
}

} // namespace
} // namespace gui
