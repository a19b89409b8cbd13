#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "telemetry-lib/scripting/session/script_session.hpp"

namespace kelvanor::telemetry::scripting::session_detail {

// The engine row fields of a block with `channel_count` channels, in the
// order SampleBlock::columns gives them.
std::vector<std::string> block_field_names(std::size_t channel_count);

// A chunk taking (make_row, build_lap, proxy, cell) and returning a function
// of (declaration, state, emit, current lap, previous time) that makes a
// block's row function and its outcome reader.
std::string block_driver_source(std::size_t channel_count);

// What the row functions of block drivers say of their channel values c1 to
// cn: the parameters (", c1, c2" or nothing) and the lines that make those
// that are NaN nil.
struct RowChannelCode {
    std::string params;
    std::string nan_to_nil;
};
RowChannelCode row_channel_code(std::size_t channel_count);

}  // namespace kelvanor::telemetry::scripting::session_detail
