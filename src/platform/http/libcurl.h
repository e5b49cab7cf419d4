#pragma once

// libcurl, loaded into the process by the client's first request instead of by the
// program's start. With the libraries it brings (two TLS stacks, LDAP, SASL, SSH,
// Kerberos, HTTP/2, IDN) it was most of what the dynamic loader mapped and relocated
// before `main` (about 14 ms) and several MB of the memory of the first frame, which sends
// no request. It is one of the deferred libraries (src/platform/deferred/): the client
// calls libcurl's functions by their own names, and a copy that cannot be loaded is an
// error naming the library, its file and the reason, told once to their failure hook.
// Internal to the client.

#include "platform/base/error.h"

#include <curl/curl.h>

namespace platform::http::detail {

// Loads libcurl and initialises it globally, the first time; later calls answer as the
// first did. The client calls no libcurl function before this succeeded. Error: "could
// not load libcurl.so.4 from <file>: <reason>" (`platform::deferred::load`), or "could
// not initialise libcurl: <its message>". Any thread.
[[nodiscard]] Result<void> load_libcurl();

} // namespace platform::http::detail
