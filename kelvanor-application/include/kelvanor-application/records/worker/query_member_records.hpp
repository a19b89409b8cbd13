#pragma once

// The channel names and event filters inside a worker telemetry query. They
// hold the same members as the desktop's own query arguments, but the worker
// skips keys it does not know inside them, so a newer desktop program may add
// members without its queries being refused.

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-application/records/telemetry/query_arguments.hpp"

namespace kelvanor::application::records::worker {

const RecordSpec<telemetry::ChannelName>& query_channel_name_spec();
using QueryChannelName = RecordOf<telemetry::ChannelName, &query_channel_name_spec>;

const RecordSpec<telemetry::EventFilter>& query_event_filter_spec();
using QueryEventFilter = RecordOf<telemetry::EventFilter, &query_event_filter_spec>;

}  // namespace kelvanor::application::records::worker
