/*
 * Installs the application's key bindings and answers which keystroke triggers a shortcut right
 * now. Overrides and the generation counter live in app globals: an installation reads both,
 * raises the counter and binds the customizable table again under the new number. The context text
 * built for the workspace root names that same number, which is what makes the newest set match.
 * After changing an override, install again and then re-render the root, or the page keeps naming
 * the previous generation.
 */
#include "workspace/shortcuts/key_bindings.h"

#include "gui/keymap.h"
#include "gui/window.h"

#include <cstdio>
#include <cstdlib>
#include <limits>
#include <vector>

namespace workspace::shortcuts {

ShortcutOverrideMap ShortcutOverrides::get(gui::App& app)
{
    if (auto* global = app.try_global<ShortcutOverrides>())
        return global->overrides;
    return {};
}

void ShortcutOverrides::set(gui::App& app, ShortcutOverrideMap overrides)
{
    app.set_global(ShortcutOverrides { std::move(overrides) });
}

std::uint32_t current_shortcut_generation(gui::App& app)
{
    auto* generation = app.try_global<ShortcutGeneration>();
    return generation ? generation->value : 0;
}

namespace {

// Builds one binding per reserved shortcut, skipping those without a keystroke on this desktop.
// The table is fixed in the program, so an entry that cannot be bound is a programming error and
// aborts.
std::vector<gui::KeyBinding> reserved_bindings()
{
    std::vector<gui::KeyBinding> bindings;
    for (const auto& reserved : RESERVED_APP_SHORTCUTS) {
        auto keystroke = reserved_keystroke_text(reserved);
        if (!keystroke)
            continue;
        auto binding = gui::KeyBinding::create(*keystroke, reserved.make_action(), reserved.context);
        if (!binding) {
            std::fprintf(stderr, "invalid reserved binding: %s\n", binding.error().to_string().c_str());
            std::abort();
        }
        bindings.push_back(std::move(*binding));
    }
    return bindings;
}

} // namespace

void install_app_key_bindings(gui::App& app)
{
    ShortcutOverrideMap overrides = ShortcutOverrides::get(app);
    ShortcutGeneration previous;
    if (auto* generation = app.try_global<ShortcutGeneration>())
        previous = *generation;

    // Reserved bindings carry no generation, so a second set would match alongside the first.
    if (!previous.reserved_installed)
        app.bind_keys(reserved_bindings());

    // Saturates instead of wrapping, since small numbers are still carried by old bindings in the
    // keymap.
    std::uint32_t next
        = previous.value == std::numeric_limits<std::uint32_t>::max() ? previous.value : previous.value + 1;
    app.set_global(ShortcutGeneration { next, true });

    std::vector<gui::KeyBinding> bindings;
    for (const auto& definition : SHORTCUT_DEFINITIONS)
        bindings.push_back(
            definition.key_binding_with_keystroke(effective_shortcut_keystroke_text(definition.id, overrides), next));
    app.bind_keys(std::move(bindings));
}

std::string effective_shortcut_keystroke_text(ShortcutId id, const ShortcutOverrideMap& overrides)
{
    if (auto found = overrides.find(id); found != overrides.end())
        return found->second;
    return shortcut_definition(id).native_default_keystroke();
}

std::string_view key_context_for_route(const ParsedRoute& route)
{
    const WorkspacePageFacts& facts = page_facts(route.page);
    // "/github/octo/site/code" shows files and gets the files context; a page with no such context
    // falls back to its ordinary one.
    bool shows_files = route.repository_code || route.pull_request_changes;
    return shows_files && !facts.files_key_context.empty() ? facts.files_key_context : facts.key_context;
}

std::string_view key_context_for_pathname(std::string_view path)
{
    return key_context_for_route(parse_route(path));
}

std::string current_key_context_for_route(const ParsedRoute& route, gui::App& app)
{
    return std::string(key_context_for_route(route)) + " " + std::string(kGenerationKey) + "="
        + std::to_string(current_shortcut_generation(app));
}

std::string current_key_context_for_pathname(std::string_view path, gui::App& app)
{
    return current_key_context_for_route(parse_route(path), app);
}

gui::Keystroke resolved_shortcut_keystroke_in(
    gui::App& app, gui::Window& window, ShortcutId id, std::string_view page_context)
{
    auto action = shortcut_action(id);
    const gui::KeyBinding* binding = nullptr;
    std::string text = std::string(page_context) + " " + std::string(kGenerationKey) + "="
        + std::to_string(current_shortcut_generation(app));
    // The stack holds this one context only, so the focused element has no say in the first
    // lookup. Text that does not parse simply leaves the next step to answer.
    if (auto context = gui::KeyContext::parse(text)) {
        std::vector<gui::KeyContext> stack { std::move(*context) };
        binding = app.keymap().binding_for_action(*action, stack);
    }
    if (!binding)
        binding = app.keymap().binding_for_action(*action, window.context_stack());
    if (binding)
        return binding->keystroke;
    // The last resort is the table's default; the override map is not consulted here.
    return gui::Keystroke::from(shortcut_definition(id).native_default_keystroke());
}

} // namespace workspace::shortcuts
