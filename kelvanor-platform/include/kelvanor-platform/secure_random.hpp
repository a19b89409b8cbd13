#pragma once

#include <cstddef>

namespace kelvanor::platform {

// Fills the buffer with bytes from the system's cryptographic random source.
// Identities handed to clients (job ids, snapshot ids) come from here, so no
// client can guess another's.
void fill_secure_random(void* buffer, std::size_t size);

}  // namespace kelvanor::platform
