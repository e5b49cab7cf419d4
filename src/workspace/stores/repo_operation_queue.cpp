#include "workspace/stores/repo_operation_queue.h"

namespace workspace {

std::shared_ptr<RepoOperationQueue::Lanes> RepoOperationQueue::of(gui::App& app)
{
    if (!app.has_global<RepoOperationQueue>())
        app.set_global(RepoOperationQueue {});
    return app.global<RepoOperationQueue>().lanes_;
}

std::string RepoOperationQueue::lane_key(const std::filesystem::path& repo)
{
    std::string key = repo.lexically_normal().string();
    while (key.size() > 1 && key.back() == '/')
        key.pop_back();
    return key;
}

std::size_t RepoOperationQueue::pending(gui::App& app, const std::filesystem::path& repo)
{
    return of(app)->pending(lane_key(repo));
}

void RepoOperationQueue::Lanes::submit(const std::string& key, std::function<void()> start)
{
    Lane& lane = lanes_[key];
    if (lane.running) {
        lane.waiting.push_back(std::move(start));
        return;
    }
    lane.running = true;
    start();
}

void RepoOperationQueue::Lanes::finish(const std::string& key)
{
    auto it = lanes_.find(key);
    if (it == lanes_.end())
        return;
    Lane& lane = it->second;
    if (lane.waiting.empty()) {
        lanes_.erase(it);
        return;
    }
    auto next = std::move(lane.waiting.front());
    lane.waiting.pop_front();
    next();
}

std::size_t RepoOperationQueue::Lanes::pending(const std::string& key) const
{
    auto it = lanes_.find(key);
    if (it == lanes_.end())
        return 0;
    return it->second.waiting.size() + (it->second.running ? 1 : 0);
}

} // namespace workspace
