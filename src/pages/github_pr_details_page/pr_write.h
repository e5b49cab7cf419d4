#pragma once

// The page's writes to the backend (labels, people, comments, reviews, the merge and the
// branch's state): every one runs on the blocking pool for the pull request shown when it
// started and comes back on the UI thread while the page exists, told whether that pull
// request is still the one shown. A write keeps a task slot of its own that no read,
// refresh or load drops, so its outcome always arrives; the page draws after it.
// UI thread only.

#include <cstdint>
#include <map>
#include <utility>

#include "gui/app.h"
#include "gui/task.h"
#include "pages/github_pr_details_page/pr_context.h"
#include "workspace/api/api_client.h"
#include "workspace/api/github_pull_request_details.h"

namespace workspace::github_pr_details_page {

class GithubPrDetailsPage;
using PrPageContext = gui::Context<GithubPrDetailsPage>;

// The pull request the shown details name: where their writes go.
[[nodiscard]] inline CurrentPrContext write_target(const api::GithubPullRequestDetails& details)
{
    return { details.repository.owner, details.repository.repo, details.number };
}

// Runs `call(client, target)` on the blocking pool, then `done(page, result, same, cx)` on
// the page with `same` telling whether `target` is still the pull request shown, then
// notifies. Dropping the returned task drops the outcome.
template<typename Call, typename Done>
gui::Task<void> start_pr_write(
    const api::ApiClient& client, const CurrentPrContext& target, PrPageContext& cx, Call call, Done done);

// A write of which one runs at a time: in flight from `start` until its outcome was handled.
class PrWrite {
public:
    [[nodiscard]] bool in_flight() const { return task_.is_active(); }

    // As `start_pr_write`; `slot(page)` finds this write again when the outcome arrives,
    // which frees it before `done` runs (so `done` may start it again). Nothing while in flight.
    template<typename Slot, typename Call, typename Done>
    void start(Slot slot, const api::ApiClient& client, const CurrentPrContext& target, PrPageContext& cx, Call call,
        Done done);

private:
    gui::Task<void> task_;
};

// Writes that run side by side (the diff editor's comment writes), each in a slot of its own
// for as long as it runs.
class PrWrites {
public:
    [[nodiscard]] std::size_t in_flight() const { return jobs_.size(); }

    // As `PrWrite::start`, with `slots(page)` finding this set again.
    template<typename Slots, typename Call, typename Done>
    void start(Slots slots, const api::ApiClient& client, const CurrentPrContext& target, PrPageContext& cx, Call call,
        Done done);

private:
    std::map<std::uint64_t, gui::Task<void>> jobs_; // by job number
    std::uint64_t next_job_ = 0;
};

} // namespace workspace::github_pr_details_page

namespace workspace::github_pr_details_page {

template<typename Call, typename Done>
gui::Task<void> start_pr_write(
    const api::ApiClient& client, const CurrentPrContext& target, PrPageContext& cx, Call call, Done done)
{
    // The page is named through `auto` so that this header needs only its declaration.
    return gui::spawn_blocking([client, target, call = std::move(call)] {
        return call(client, target);
    }).then(cx.weak_entity(), [target, done = std::move(done)](auto& page, auto result, auto& cx) mutable {
        const bool same = page.current_pr() == target;
        done(page, std::move(result), same, cx);
        cx.notify();
    });
}

template<typename Slot, typename Call, typename Done>
void PrWrite::start(
    Slot slot, const api::ApiClient& client, const CurrentPrContext& target, PrPageContext& cx, Call call, Done done)
{
    if (in_flight())
        return;
    task_ = start_pr_write(client, target, cx, std::move(call),
        [slot = std::move(slot), done = std::move(done)](auto& page, auto result, bool same, auto& cx) mutable {
            slot(page).task_ = {};
            done(page, std::move(result), same, cx);
        });
}

template<typename Slots, typename Call, typename Done>
void PrWrites::start(
    Slots slots, const api::ApiClient& client, const CurrentPrContext& target, PrPageContext& cx, Call call, Done done)
{
    const std::uint64_t job = next_job_++;
    jobs_[job] = start_pr_write(client, target, cx, std::move(call),
        [slots = std::move(slots), done = std::move(done), job](auto& page, auto result, bool same, auto& cx) mutable {
            slots(page).jobs_.erase(job);
            done(page, std::move(result), same, cx);
        });
}

} // namespace workspace::github_pr_details_page
