#pragma once

#include <optional>
#include <string_view>

#include "kelvanor-application/records/worker/input_message.hpp"

// The fast path of the input exchange. Most of the bytes the desktop program
// sends are record fragments, whose 64 KiB of payload travel as a JSON array
// of numbers; read as a general document each byte would become a JSON node.
// This reads the one layout the desktop program writes for them:
//   {"operation":"__input","source":"","context":{"kind":"fragment",
//    "source":"<uuid>","ordinal":N,"decision":"accepted","native_revision":N|null,
//    "offset":N,"total":N,"bytes":[b,...]}}
// (without white space). Anything else, including a body that is not valid
// JSON, gives nothing and takes the general path, which answers it exactly.
namespace kelvanor::mcp::worker {

std::optional<application::records::worker::FragmentInput> read_fragment_request(
    std::string_view body);

}  // namespace kelvanor::mcp::worker
