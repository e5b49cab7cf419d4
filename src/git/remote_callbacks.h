#pragma once

// What every network operation of the git layer installs on libgit2's remote callbacks:
// credentials that are offered once per kind, so a refused key ends the operation instead
// of being asked for again forever, and (for pushes) the server's verdict on each ref.

#include "git/libgit2.h"

#include <string>

namespace git {

// State of one fetch or push; lives on the caller's stack for the length of the call.
struct RemoteCallbackState {
    bool offered_agent_key = false;
    bool offered_default = false;
    bool credentials_exhausted = false;
    // The first ref the server refused during a push, and its status text.
    std::string rejected_ref;
    std::string rejection_status;
    // A forced push's lease: `lease_ref` on the server must still be at `lease_oid`
    // (all zeros: must not exist) or the push is abandoned before anything is sent.
    std::string lease_ref;
    git_oid lease_oid {};
    bool lease_broken = false;
};

// The network operation the callbacks serve.
enum class RemoteOperation { Fetch, Push };

// Callbacks with the credentials answer installed (and, for a push, the lease check and
// the per-ref push verdict), all pointing at `state`. Reads the certificate bundle the
// first time. Error: the bundle's (`ensure_libgit2_certificates`), with nothing sent.
[[nodiscard]] Result<git_remote_callbacks> remote_callbacks(RemoteCallbackState& state, RemoteOperation operation);

// The error for a failed network call `code`: when every credential was refused or the
// lease was broken, says so instead of libgit2's last message.
Error network_error(int code, const RemoteCallbackState& state);

// After a push call returned success: fails naming the ref the server refused, if any.
Result<void> check_push_verdict(const RemoteCallbackState& state);

} // namespace git
