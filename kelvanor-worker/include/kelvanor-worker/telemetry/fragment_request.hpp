#pragma once

#include <optional>
#include <string_view>

#include "kelvanor-application/records/worker/input_message.hpp"

// The fast path of the input exchange. Most of the bytes a sender of
// telemetry writes are record fragments, whose 64 KiB of payload travel as a
// JSON array of numbers; read as a general document each byte would become a
// JSON node. This reads an `__input` request of kind "fragment" in any member
// order and with any white space:
//   {"operation":"__input","source":"","context":{"kind":"fragment",
//    "source":"<uuid>","ordinal":N,"decision":"<decision>",
//    "native_revision":N|null,"offset":N,"total":N,"bytes":[b,...]}}
// (`native_revision` may be left out). Anything else, including a body that
// is not valid JSON, a repeated or unknown member and a string with escapes,
// gives nothing and takes the general path, which answers it exactly.
namespace kelvanor::worker {

std::optional<application::records::worker::FragmentInput> read_fragment_request(
    std::string_view body);

}  // namespace kelvanor::worker
