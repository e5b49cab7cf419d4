/*
 * Checks a keystroke recorded for a shortcut, stores or clears it, and words the reason for a
 * refusal. Conflicts are found by comparing canonical texts, so the order in which modifiers are
 * written makes no difference. Validation only reads the map it is given, and storing does not
 * validate, so the caller has to validate first. A change goes to both the app's override map and
 * the configuration store.
 */
#include "workspace/shortcuts/shortcut_overrides.h"

#include "workspace/config/config_store.h"
#include "workspace/shortcuts/key_bindings.h"
#include "workspace/shortcuts/shortcut_definitions.h"

#include <algorithm>
#include <charconv>

namespace workspace::shortcuts {

namespace {

// Joins several lambdas into one callable, so that std::visit picks the one for the alternative
// held; an alternative that no lambda takes does not compile.
template<typename... F> struct Overloaded : F... {
    using F::operator()...;
};

bool is_function_key(std::string_view key)
{
    if (key.size() < 2 || key[0] != 'f')
        return false;
    int number = 0;
    auto digits = key.substr(1);
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
    // The whole rest must be a number from 1 to 24 without a leading zero: "f5" passes, while
    // "f05", "f1a" and "f25" fail. A number too large for int fails through `error`.
    return error == std::errc() && end == digits.data() + digits.size() && digits[0] != '0' && number >= 1
        && number <= 24;
}

bool share_a_context(const ShortcutDefinition& a, const ShortcutDefinition& b)
{
    return std::ranges::any_of(a.contexts,
        [&](std::string_view context) { return std::ranges::find(b.contexts, context) != b.contexts.end(); });
}

} // namespace

std::string ShortcutOverrideError::message() const
{
    return std::visit(Overloaded {
                          [](const MissingModifier&) {
                              return std::string("Shortcut must include Command, Control, Alt, or a function key.");
                          },
                          [](const ReservedConflict& conflict) {
                              return "Conflicts with the reserved app shortcut \"" + std::string(conflict.label)
                                  + "\".";
                          },
                          [](const ShortcutConflict& conflict) {
                              return "Conflicts with \"" + std::string(shortcut_definition(conflict.id).label)
                                  + "\" in an overlapping context.";
                          },
                      },
        reason);
}

std::string serialize_keystroke(const gui::Keystroke& keystroke)
{
    // The typed character is dropped, so shift-k gives the same text whether or not it carries
    // "K".
    gui::Keystroke canonical { keystroke.modifiers, keystroke.key, std::nullopt };
    return canonical.to_string();
}

std::expected<void, ShortcutOverrideError> validate_shortcut_override(
    ShortcutId id, const gui::Keystroke& keystroke, const ShortcutOverrideMap& overrides)
{
    const auto& held = keystroke.modifiers;
    if (!held.platform && !held.control && !held.alt && !is_function_key(keystroke.key))
        return std::unexpected(ShortcutOverrideError { ShortcutOverrideError::MissingModifier {} });

    const std::string text = serialize_keystroke(keystroke);
    // A row not bound on this desktop gives nullopt, which equals no text. The row's context is
    // not looked at, so a match refuses the keystroke whatever pages `id` works on.
    for (const auto& reserved : RESERVED_APP_SHORTCUTS)
        if (reserved_keystroke_text(reserved) == text)
            return std::unexpected(
                ShortcutOverrideError { ShortcutOverrideError::ReservedConflict { reserved.label } });

    const auto& recorded = shortcut_definition(id);
    for (const auto& other : SHORTCUT_DEFINITIONS) {
        // Skipping its own row lets a shortcut be given the keystroke it already has.
        if (other.id == id)
            continue;
        // Parsed and written out again so that a different modifier order cannot hide a match; a
        // text that does not parse is passed over.
        auto effective = gui::Keystroke::parse(effective_shortcut_keystroke_text(other.id, overrides));
        if (effective && effective->to_string() == text && share_a_context(recorded, other))
            return std::unexpected(ShortcutOverrideError { ShortcutOverrideError::ShortcutConflict { other.id } });
    }
    return {};
}

void set_shortcut_override(gui::App& app, ShortcutId id, const gui::Keystroke& keystroke)
{
    const std::string text = serialize_keystroke(keystroke);
    ShortcutOverrideMap overrides = ShortcutOverrides::get(app);
    // An entry equal to the default is never kept, which lets `shortcut_is_customized` be a plain
    // lookup.
    if (text != shortcut_definition(id).native_default_keystroke()) {
        overrides.insert_or_assign(id, text);
        config::ConfigStore::persist_shortcut_override(id, text);
    } else {
        ShortcutOverrides::remove(overrides, id);
        config::ConfigStore::clear_shortcut_override(id);
    }
    ShortcutOverrides::set(app, std::move(overrides));
}

void clear_shortcut_override(gui::App& app, ShortcutId id)
{
    ShortcutOverrideMap overrides = ShortcutOverrides::get(app);
    ShortcutOverrides::remove(overrides, id);
    ShortcutOverrides::set(app, std::move(overrides));
    config::ConfigStore::clear_shortcut_override(id);
}

bool shortcut_is_customized(gui::App& app, ShortcutId id)
{
    return ShortcutOverrides::get(app).contains(id);
}

} // namespace workspace::shortcuts
