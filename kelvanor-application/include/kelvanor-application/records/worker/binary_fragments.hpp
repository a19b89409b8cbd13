#pragma once

// Record fragments in a binary frame body, the fast form of the `__input`
// fragments: no JSON document begins with the byte 0, so a body that does is
// told apart from every request by its first byte. Layout: the five bytes
// "\0KFB1", then one or more fragments, each
//   source (16 bytes), ordinal (u64), decision (u8, in InputDecision order),
//   native revision present (u8, 0 or 1) and value (u64), offset (u64),
//   total (u64), byte count (u32), the bytes;
// integers little-endian. The worker answers the frame as it answers the
// fragments one by one as JSON: with the acknowledgement of the last one, or
// the error of the first that fails (the later ones are not applied).

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-application/records/worker/input_message.hpp"

namespace kelvanor::application::records::worker {

bool is_binary_fragment_frame(std::string_view body);

// The fragments; nothing for a body that breaks the layout anywhere.
std::optional<std::vector<FragmentInput>> read_binary_fragments(std::string_view body);

// Appends the frame of `fragments` to `body`, the magic first when it is empty.
void write_binary_fragment(std::string& body, const FragmentInput& fragment);

}  // namespace kelvanor::application::records::worker
