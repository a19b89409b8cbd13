#pragma once

// Entries written into the private keyring past the store's own calls, as another program could
// leave them: a second entry of the same service and account in the keyring's session
// collection, or a secret that is bytes rather than text.

#include <string>
#include <string_view>

#include "kelvanor-platform/credential_store.hpp"

namespace kelvanor::platform::testing {

// Adds an entry for `entry` to the session collection, beside one the default collection may
// hold, with `secret` stored under `content_type` ("text/plain" for text); false with the
// store's reason in `why` when it refuses.
bool add_session_credential(const CredentialEntry& entry, std::string_view secret,
                            const char* content_type, std::string& why);

}  // namespace kelvanor::platform::testing
