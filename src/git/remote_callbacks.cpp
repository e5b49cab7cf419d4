#include "git/remote_callbacks.h"

namespace git {
namespace {

// Offers the agent's key for a user named in the URL, then the default credentials,
// each once; libgit2 calls again after every refusal, so a fixed answer would loop.
int credentials(git_credential** out, const char* /*url*/, const char* username_from_url,
    unsigned int /*allowed_types*/, void* payload)
{
    auto& state = *static_cast<RemoteCallbackState*>(payload);
    if (username_from_url && *username_from_url && !state.offered_agent_key) {
        state.offered_agent_key = true;
        if (git_credential_ssh_key_from_agent(out, username_from_url) == 0)
            return 0;
    }
    if (!state.offered_default) {
        state.offered_default = true;
        if (git_credential_default_new(out) == 0)
            return 0;
    }
    state.credentials_exhausted = true;
    git_error_set_str(GIT_ERROR_NET, "authentication failed: every available credential was refused");
    return GIT_EAUTH;
}

int push_update_reference(const char* refname, const char* status, void* payload)
{
    auto& state = *static_cast<RemoteCallbackState*>(payload);
    if (status && state.rejected_ref.empty()) {
        state.rejected_ref = refname ? refname : "";
        state.rejection_status = status;
    }
    return 0;
}

// The server's advertised value of each ref is what the update would replace.
int push_negotiation(const git_push_update** updates, size_t count, void* payload)
{
    auto& state = *static_cast<RemoteCallbackState*>(payload);
    if (state.lease_ref.empty())
        return 0;
    for (size_t i = 0; i < count; ++i) {
        const git_push_update* update = updates[i];
        if (update->dst_refname && state.lease_ref == update->dst_refname
            && !git_oid_equal(&update->src, &state.lease_oid)) {
            state.lease_broken = true;
            git_error_set_str(GIT_ERROR_NET, "remote branch changed since last fetch");
            return -1;
        }
    }
    return 0;
}

} // namespace

Result<git_remote_callbacks> remote_callbacks(RemoteCallbackState& state, RemoteOperation operation)
{
    // Every fetch and push is set up here, before libgit2 may open a TLS connection.
    TRY(ensure_libgit2_certificates());
    git_remote_callbacks callbacks;
    git_remote_init_callbacks(&callbacks, GIT_REMOTE_CALLBACKS_VERSION);
    callbacks.credentials = credentials;
    if (operation == RemoteOperation::Push) {
        callbacks.push_negotiation = push_negotiation;
        callbacks.push_update_reference = push_update_reference;
    }
    callbacks.payload = &state;
    return callbacks;
}

Error network_error(int code, const RemoteCallbackState& state)
{
    if (state.lease_broken)
        return Error(
            "remote branch " + state.lease_ref + " changed since last fetch; fetch and review it before forcing");
    if (state.credentials_exhausted)
        return Error("authentication failed: every available credential was refused");
    return libgit2_error(code);
}

Result<void> check_push_verdict(const RemoteCallbackState& state)
{
    if (state.rejected_ref.empty())
        return {};
    return platform::fail("the remote refused to update " + state.rejected_ref + ": " + state.rejection_status);
}

} // namespace git
