/*
 * Checks which shortcut each menu item shows after `App::set_menus`. The tests bind keys, some
 * under a context predicate, set the menus and compare the flattened labels with the expected
 * list. Labels are filled in when the menus are set, so bindings, focus and a drawn frame must be
 * in place before that call.
 */
#include "gui/menu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gui/div.h"
#include "gui/keymap.h"
#include "gui/test/test_app.h"

namespace gui {
namespace {

struct OpenSettings : ActionBase<OpenSettings> {
    static constexpr std::string_view kName = "test::OpenSettings";
};
struct GoBack : ActionBase<GoBack> {
    static constexpr std::string_view kName = "test::GoBack";
};
struct Undo : ActionBase<Undo> {
    static constexpr std::string_view kName = "test::Undo";
};
struct Quit : ActionBase<Quit> {
    static constexpr std::string_view kName = "test::Quit";
};

struct Shell {
    FocusHandle focus;
    int generation = 1;
    // The generation goes into the key context, so changing it and drawing again switches which
    // predicates match: at 1 the Settings binding applies, at 2 the Back one.
    AnyElement render(Window&, Context<Shell>&)
    {
        return div().key_context("Workspace generation=" + std::to_string(generation)).track_focus(focus).size_full();
    }
};

std::vector<Menu> app_menus(std::string first_title)
{
    return {
        { std::move(first_title),
            { MenuItem::action_item("Settings...", OpenSettings {}), MenuItem::separator(),
                MenuItem::action_item("Quit", Quit {}) } },
        { "Navigate", { MenuItem::action_item("Back", GoBack {}) } },
        { "Edit", { MenuItem::action_item("Undo", Undo {}, EditCommand::Undo) } },
    };
}

// (menu, item) -> the label shown beside the item
std::vector<std::string> key_labels(const App& app)
{
    // Menus are flattened in order without their titles; a separator gives "---" and an unbound
    // action leaves nothing after "=", as in "Quit=".
    std::vector<std::string> labels;
    for (const auto& menu : app.menus())
        for (const auto& item : menu.items)
            labels.push_back(item.kind == MenuItem::Kind::Separator ? "---" : item.label + "=" + item.key_label());
    return labels;
}

TEST(Menus, ItemsShowTheBindingTheirActionHasWhenTheMenusAreSet)
{
    test::TestApp t;
    t.app().bind_keys({
        KeyBinding::make("ctrl-z", Undo {}),
        KeyBinding::make("ctrl-,", OpenSettings {}, "Workspace && generation == 1"),
        KeyBinding::make("ctrl-[", GoBack {}, "Workspace && generation == 2"),
    });
    auto shell = t.app().new_entity<Shell>([](Context<Shell>& cx) { return Shell { cx.focus_handle() }; });
    auto window = t.open_window<Shell>([&](Window&, App&) { return shell; });
    // Context-bound shortcuts need a focused element whose context is known, hence focus and a
    // draw before the menus are set.
    window.window().focus(shell.read(t).focus);
    window.draw();

    t.app().set_menus(app_menus("Norla"));
    EXPECT_EQ(
        key_labels(t), (std::vector<std::string> { "Settings...=Ctrl+,", "---", "Quit=", "Back=", "Undo=Ctrl+Z" }));
    EXPECT_EQ(t.app().menus()[2].items[0].edit_command, EditCommand::Undo);

    // Overrides arrive as a new generation of bindings; setting the menus again replaces
    // the whole model and picks up the bindings as they are now.
    t.app().bind_keys({ KeyBinding::make("ctrl-shift-z", Undo {}), KeyBinding::make("ctrl-q", Quit {}) });
    // Notifying and then drawing renders the shell again, so its context reads generation 2 by the
    // time the menus are set.
    shell.update(t.app(), [](Shell& s, Context<Shell>& cx) {
        s.generation = 2;
        cx.notify();
    });
    window.draw();
    t.app().set_menus(app_menus("Application"));
    EXPECT_EQ(t.app().menus().size(), 3u);
    EXPECT_EQ(t.app().menus()[0].title, "Application");
    // Settings loses its label because its predicate wants generation 1; Undo has two context-free
    // bindings and shows the one added later.
    EXPECT_EQ(key_labels(t),
        (std::vector<std::string> { "Settings...=", "---", "Quit=Ctrl+Q", "Back=Ctrl+[", "Undo=Ctrl+Shift+Z" }));

    t.app().set_menus({});
    EXPECT_TRUE(t.app().menus().empty());
}

TEST(Menus, BeforeAnyWindowOnlyContextFreeBindingsApply)
{
    test::TestApp t;
    t.app().bind_keys(
        { KeyBinding::make("ctrl-z", Undo {}), KeyBinding::make("ctrl-,", OpenSettings {}, "Workspace") });
    t.app().set_menus(app_menus("Norla"));
    // Without a window there is no "Workspace" context to match, so Settings stays blank while
    // Undo, bound without a predicate, keeps its label.
    EXPECT_EQ(key_labels(t), (std::vector<std::string> { "Settings...=", "---", "Quit=", "Back=", "Undo=Ctrl+Z" }));
}

} // namespace
} // namespace gui
