#include "platform/sentry/scope.h"

namespace platform::sentry {

void Scope::add_breadcrumb(Breadcrumb breadcrumb)
{
    if (max_breadcrumbs_ == 0)
        return;
    breadcrumbs_.push_back(std::move(breadcrumb));
    while (breadcrumbs_.size() > max_breadcrumbs_)
        breadcrumbs_.pop_front();
}

void Scope::apply_to(Event& event) const
{
    event.tags.insert(tags_.begin(), tags_.end());
    event.contexts.insert(contexts_.begin(), contexts_.end());
    event.extra.insert(extra_.begin(), extra_.end());
    if (!event.user)
        event.user = user_;
    event.breadcrumbs.insert(event.breadcrumbs.begin(), breadcrumbs_.begin(), breadcrumbs_.end());
}

} // namespace platform::sentry
