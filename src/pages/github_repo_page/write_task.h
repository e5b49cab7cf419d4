#pragma once

// The one shape of the repository page's writes (an issue comment added, edited or
// deleted, an issue's description saved). The call runs on the blocking pool and nothing
// cancels it, neither a newer load nor closing the view that started it, so the owner's
// `…_in_flight` flag is always cleared: first thing once the answer is back on the UI
// thread. The landing then learns whether the owner still shows what the write was made
// for (the same repository, the same issue); only then may the answer change what is
// shown. Once the owner is gone the answer goes to `orphaned`, to tell the user of a
// failure. UI thread only.

#include <type_traits>
#include <utility>

#include "gui/app.h"
#include "gui/task.h"

namespace workspace::github_repo_page {

// Sets `in_flight(owner)`, runs `work()` on the blocking pool and, back on the UI thread,
// clears the flag and calls `land(owner, answer, owner.shows(target), cx)` while the owner
// lives, else `orphaned(answer)`. The owner is notified before and after.
template<typename Owner, typename Target, typename Work, typename Land, typename Orphaned>
void start_write(Owner& owner, gui::Context<Owner>& cx, std::type_identity_t<bool& (*)(Owner&)> in_flight,
    Target target, Work work, Land land, Orphaned orphaned)
{
    using Answer = std::invoke_result_t<Work&>;
    in_flight(owner) = true;
    cx.notify();
    gui::spawn_blocking(std::move(work))
        .then([weak = cx.weak_entity(), in_flight, target = std::move(target), land = std::move(land),
                  orphaned = std::move(orphaned)](Answer answer) mutable {
            auto entity = weak.upgrade();
            if (!entity) {
                orphaned(answer);
                return;
            }
            entity->update(gui::App::current(), [&](Owner& landed, gui::Context<Owner>& lcx) {
                in_flight(landed) = false;
                const bool shown = landed.shows(target);
                land(landed, std::move(answer), shown, lcx);
                lcx.notify();
            });
        })
        .detach();
}

} // namespace workspace::github_repo_page
