#pragma once
// Random version-4 UUIDs, lower-case and hyphenated (36 characters), for client file identifiers,
// idempotency keys and staging file names.

#include <string>

namespace kelvanor::desk {

std::string random_uuid_v4();

}  // namespace kelvanor::desk
