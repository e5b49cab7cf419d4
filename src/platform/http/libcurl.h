#pragma once

// libcurl, loaded into the process by the client's first request instead of by the
// program's start. With the libraries it brings (two TLS stacks, LDAP, SASL, SSH,
// Kerberos, HTTP/2, IDN) it was most of what the dynamic loader mapped and relocated
// before `main` (about 14 ms) and several MB of the memory of the first frame, which sends
// no request. Internal to the client.

#include "platform/base/error.h"

#include <curl/curl.h>

namespace platform::http::detail {

// The libcurl functions the client calls, under libcurl's names without "curl_".
struct Libcurl {
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_reset) easy_reset;
    decltype(&::curl_easy_strerror) easy_strerror;
    decltype(&::curl_share_init) share_init;
    decltype(&::curl_share_setopt) share_setopt;
    decltype(&::curl_share_cleanup) share_cleanup;
    decltype(&::curl_slist_append) slist_append;
    decltype(&::curl_slist_free_all) slist_free_all;
    decltype(&::curl_url) url;
    decltype(&::curl_url_set) url_set;
    decltype(&::curl_url_get) url_get;
    decltype(&::curl_url_cleanup) url_cleanup;
    decltype(&::curl_free) free;
};

// libcurl, loaded and globally initialised the first time; an error naming what failed
// when the library cannot be loaded, lacks a function or does not initialise. Any thread.
Result<const Libcurl*> load_libcurl();

// The library `load_libcurl` loaded; only for code that holds a libcurl handle, which
// exists only once it has.
const Libcurl& libcurl();

} // namespace platform::http::detail
