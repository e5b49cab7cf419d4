#pragma once

// The command palette's five list delegates. Each keeps the host's records, filters them
// by the query the kit's list hands over (already trimmed) with case-insensitive
// substring tests in the host's order, and draws a row of an icon and a label.

#include <string>

#include "ui/command_palette_command.h"
#include "ui/shared_list_delegate.h"

namespace ui::command_palette {

// Commands, kept by `CommandPaletteCommand::matches`.
class CommandListDelegate final : public SharedListDelegate<CommandPaletteCommand> {
public:
    using SharedListDelegate::SharedListDelegate;

protected:
    void prepare_search(const std::string& query) override;
    bool keep(const CommandPaletteCommand& item, std::size_t index) const override;
    gui::AnyElement render_row(
        const CommandPaletteCommand& item, std::size_t row, bool selected, gui::App& app) override;

private:
    std::string lower_query_;
};

// Branches, kept when their name contains the query.
class BranchesListDelegate final : public SharedListDelegate<CommandPaletteBranch> {
public:
    using SharedListDelegate::SharedListDelegate;

protected:
    void prepare_search(const std::string& query) override;
    bool keep(const CommandPaletteBranch& item, std::size_t index) const override;
    gui::AnyElement render_row(
        const CommandPaletteBranch& item, std::size_t row, bool selected, gui::App& app) override;

private:
    std::string lower_query_;
};

// The Switch branch list: the two create rows, then the branches.
class BranchesListWithCommandsDelegate final : public SharedListDelegate<BranchListWithCommands> {
public:
    using SharedListDelegate::SharedListDelegate;

protected:
    void prepare_search(const std::string& query) override;
    bool keep(const BranchListWithCommands& item, std::size_t index) const override;
    gui::AnyElement render_row(
        const BranchListWithCommands& item, std::size_t row, bool selected, gui::App& app) override;

private:
    std::string lower_query_;
};

// Recent repositories, kept when their path contains the query; paths shown as given.
class RepositoriesListDelegate final : public SharedListDelegate<CommandPaletteRepository> {
public:
    using SharedListDelegate::SharedListDelegate;

protected:
    void prepare_search(const std::string& query) override;
    bool keep(const CommandPaletteRepository& item, std::size_t index) const override;
    gui::AnyElement render_row(
        const CommandPaletteRepository& item, std::size_t row, bool selected, gui::App& app) override;

private:
    std::string lower_query_;
};

// Stash entries, kept when the message, the commit id, "#N" or "N" contains the query.
class StashesListDelegate final : public SharedListDelegate<CommandPaletteStash> {
public:
    using SharedListDelegate::SharedListDelegate;

protected:
    void prepare_search(const std::string& query) override;
    bool keep(const CommandPaletteStash& item, std::size_t index) const override;
    gui::AnyElement render_row(const CommandPaletteStash& item, std::size_t row, bool selected, gui::App& app) override;

private:
    std::string lower_query_;
};

// One palette row: the icon element and the label, cut with "…" when it does not fit.
gui::AnyElement palette_row(std::size_t row, bool selected, gui::AnyElement icon, std::string label, gui::App& app);

} // namespace ui::command_palette
