/*
 * Keeps the current path in one app-wide global: reading falls back to "/" without creating it,
 * while replacing the path installs it first when absent.
 */
#include "workspace/navigation/router.h"

namespace workspace {

void Router::init(gui::App& app)
{
    app.set_global(Router {});
}

std::string Router::pathname(gui::App& app)
{
    auto* router = app.try_global<Router>();
    return router ? router->pathname_ : std::string("/");
}

void Router::replace_pathname(gui::App& app, std::string path)
{
    if (!app.has_global<Router>())
        init(app);
    app.global<Router>().pathname_ = std::move(path);
}

} // namespace workspace
