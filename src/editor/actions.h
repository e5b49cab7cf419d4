/*
 * Defines one distinct type per editor command and registers those types with the GUI framework. A
 * local macro stamps out the types, each carrying its qualified name as a compile-time string, and
 * is undefined once the list ends. `register_actions` then names the same types one by one, so the
 * two lists have to be kept in step by hand.
 */
#pragma once

// The editor's named actions. The reserved key bindings and the Edit menu dispatch them;
// the editor view handles them while it has focus, and `Quit` is handled application-wide.

#include <string_view>

#include "gui/action.h"

namespace editor {

// `#Type` turns the argument into a string literal that joins the one before it, so
// `EDITOR_ACTION(Undo)` yields `struct Undo` with `kName` "editor::Undo". Renaming a type
// therefore changes its name string as well. The body ends without a semicolon, which each use
// supplies. `gui::ActionBase` receives the new type as its template argument, so the base can
// refer to the concrete action.
#define EDITOR_ACTION(Type)                                                                                            \
    struct Type : gui::ActionBase<Type> {                                                                              \
        static constexpr std::string_view kName = "editor::" #Type;                                                    \
    }

EDITOR_ACTION(Enter);
EDITOR_ACTION(Tab);
EDITOR_ACTION(Backspace);
EDITOR_ACTION(BackspaceWord);
EDITOR_ACTION(BackspaceAll);
EDITOR_ACTION(DeleteWordForward);
EDITOR_ACTION(Delete);
EDITOR_ACTION(Up);
EDITOR_ACTION(Down);
EDITOR_ACTION(Left);
EDITOR_ACTION(AltLeft);
EDITOR_ACTION(CmdLeft);
EDITOR_ACTION(Right);
EDITOR_ACTION(AltRight);
EDITOR_ACTION(CmdRight);
EDITOR_ACTION(CmdUp);
EDITOR_ACTION(CmdDown);
EDITOR_ACTION(SelectUp);
EDITOR_ACTION(SelectDown);
EDITOR_ACTION(SelectCmdLeft);
EDITOR_ACTION(SelectCmdRight);
EDITOR_ACTION(SelectCmdUp);
EDITOR_ACTION(SelectCmdDown);
EDITOR_ACTION(SelectLeft);
EDITOR_ACTION(SelectWordLeft);
EDITOR_ACTION(SelectRight);
EDITOR_ACTION(SelectWordRight);
EDITOR_ACTION(SelectAll);
EDITOR_ACTION(Paste);
EDITOR_ACTION(Copy);
EDITOR_ACTION(Cut);
EDITOR_ACTION(Undo);
EDITOR_ACTION(Redo);
EDITOR_ACTION(Save);
EDITOR_ACTION(Find);
EDITOR_ACTION(CloseFind);
EDITOR_ACTION(Home);
EDITOR_ACTION(End);
EDITOR_ACTION(ShowCharacterPalette);
EDITOR_ACTION(Quit);

#undef EDITOR_ACTION

// Adds every action above to the framework's registry. Idempotent.
inline void register_actions()
{
    // Nothing links this list to the declarations above: an action that is declared but left out
    // here still compiles and simply is not registered by this call. A new action needs a line in
    // both places.
    gui::register_action<Enter>();
    gui::register_action<Tab>();
    gui::register_action<Backspace>();
    gui::register_action<BackspaceWord>();
    gui::register_action<BackspaceAll>();
    gui::register_action<DeleteWordForward>();
    gui::register_action<Delete>();
    gui::register_action<Up>();
    gui::register_action<Down>();
    gui::register_action<Left>();
    gui::register_action<AltLeft>();
    gui::register_action<CmdLeft>();
    gui::register_action<Right>();
    gui::register_action<AltRight>();
    gui::register_action<CmdRight>();
    gui::register_action<CmdUp>();
    gui::register_action<CmdDown>();
    gui::register_action<SelectUp>();
    gui::register_action<SelectDown>();
    gui::register_action<SelectCmdLeft>();
    gui::register_action<SelectCmdRight>();
    gui::register_action<SelectCmdUp>();
    gui::register_action<SelectCmdDown>();
    gui::register_action<SelectLeft>();
    gui::register_action<SelectWordLeft>();
    gui::register_action<SelectRight>();
    gui::register_action<SelectWordRight>();
    gui::register_action<SelectAll>();
    gui::register_action<Paste>();
    gui::register_action<Copy>();
    gui::register_action<Cut>();
    gui::register_action<Undo>();
    gui::register_action<Redo>();
    gui::register_action<Save>();
    gui::register_action<Find>();
    gui::register_action<CloseFind>();
    gui::register_action<Home>();
    gui::register_action<End>();
    gui::register_action<ShowCharacterPalette>();
    gui::register_action<Quit>();
}

} // namespace editor
