#pragma once

// The application menus: "Norla", "Navigate" and "Edit". The desktop has no global menu
// bar here, so they are a model that the app keeps; every action in them also has a key
// binding or an entry in the user menu.

#include "gui/app.h"
#include "gui/menu.h"
#include "gui/subscription.h"

#include <vector>

namespace workspace {

// The three menus, newly built on each call.
std::vector<gui::Menu> build_app_menus();

// Installs the menus; each item records the binding its action has now.
void set_app_menus(gui::App& app);

// Keeps the installed menus in step with the bindings they show: sets them again after
// every key-binding installation (start-up, overrides loaded, an override recorded or
// reset) and every change of the sign-in state. Holds while the subscriptions live.
std::vector<gui::Subscription> keep_app_menus_current(gui::App& app);

} // namespace workspace
