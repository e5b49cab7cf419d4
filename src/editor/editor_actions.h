#pragma once

// The handlers of the editor's keyboard actions and the listeners that bind them on the
// editor's root element. Movement tries the display-row operations first (which can
// place the caret on removed rows) and falls back to document offsets; every text change
// goes through the editor's one edit primitive.

#include "editor/actions.h"
#include "editor/editor.h"
#include "gui/div.h"

namespace editor::actions {

void left(Editor& editor);
void right(Editor& editor);
void alt_left(Editor& editor);
void alt_right(Editor& editor);
void cmd_left(Editor& editor);
void cmd_right(Editor& editor);
void up(Editor& editor);
void down(Editor& editor);
void cmd_up(Editor& editor);
void cmd_down(Editor& editor);
void home(Editor& editor);
void end(Editor& editor);
void select_left(Editor& editor);
void select_right(Editor& editor);
void select_word_left(Editor& editor);
void select_word_right(Editor& editor);
void select_cmd_left(Editor& editor);
void select_cmd_right(Editor& editor);
void select_cmd_up(Editor& editor);
void select_cmd_down(Editor& editor);
void select_up(Editor& editor);
void select_down(Editor& editor);
void select_all(Editor& editor);
void backspace(Editor& editor, gui::Context<Editor>& cx);
void backspace_word(Editor& editor, gui::Context<Editor>& cx);
void backspace_all(Editor& editor, gui::Context<Editor>& cx);
void delete_forward(Editor& editor, gui::Context<Editor>& cx);
void delete_word_forward(Editor& editor, gui::Context<Editor>& cx);
void cut(Editor& editor, gui::App& app, gui::Context<Editor>& cx);
void copy(Editor& editor, gui::App& app);
void paste(Editor& editor, gui::App& app, gui::Context<Editor>& cx);

// Adds the listeners of every editor action but Quit to `root`; while
// `inner_input_focused` only CloseFind is bound, so an inner text input edits itself.
void bind(gui::Div& root, const gui::Entity<Editor>& editor, bool inner_input_focused);

} // namespace editor::actions
