#pragma once
// The stop signal of a live attachment, a link or an attempt, shared by the reception side and
// the transport: one type on both sides of the link.

#include "kelvanor-desk/live_telemetry/transport/cancellation_token.hpp"

namespace kelvanor::desk::live_telemetry {

using live::CancellationToken;

}  // namespace kelvanor::desk::live_telemetry
