#pragma once

// Runs a document's highlighting on the UI framework's executors: UI jobs on the main
// thread's queue (after a delay through the dispatcher's timers), background work on its
// CPU pool. The dispatcher must outlive every document that uses this executor.

#include "editor/highlight_executor.h"
#include "gui/executor.h"

namespace editor {

class GuiHighlightExecutor final : public HighlightExecutor {
public:
    explicit GuiHighlightExecutor(gui::Dispatcher& dispatcher)
        : dispatcher_(dispatcher)
    {
    }

    void post_ui(std::chrono::milliseconds delay, std::function<void()> job) override
    {
        if (delay.count() <= 0)
            dispatcher_.post_foreground(std::move(job));
        else
            dispatcher_.schedule(delay, std::move(job));
    }

    void post_background(std::function<void()> job) override { dispatcher_.post_background(std::move(job)); }

private:
    gui::Dispatcher& dispatcher_;
};

} // namespace editor
