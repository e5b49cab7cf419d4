#pragma once

// The desktop's secret service as a `CredentialStore`, through QtKeychain (Secret
// Service or KWallet). Its clear-text fallback stays off: without a secret service every
// call fails with the keychain's message. With a secret-service library that cannot be
// loaded every call fails with that error ("could not load libsecret-1.so.0 from <file>:
// <reason>", told once to the deferred libraries' failure hook). Needs the Qt event loop
// of the main thread.

#include <memory>

#include "gui/credentials.h"

namespace gui {

std::shared_ptr<CredentialStore> create_keychain_store();

} // namespace gui
