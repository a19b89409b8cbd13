#pragma once

// The `live` feature's `connect`: an exact session found by the cloud
// catalog's live-device discovery, checked here against the published live
// state and staged as the command the live coordinator performs on the UI
// thread under a new connection identity, which the call reports as its
// target. A discovered device is also checked before the live link turns it
// into a connection.
//
// Refusals: the decoder's text; invalid_arguments "Use exact organization,
// device and logical-session IDs from live-device discovery."; a stale
// revision, conflict "The object changed; inspect it before retrying."; busy
// (250 ms) "Live connection capacity is full. Remove an outing in Kelvanor
// before adding another.".

#include "kelvanor-application/jobs/cloud_catalog_requests.hpp"
#include "kelvanor-application/records/live_controls/live_control_records.hpp"
#include "kelvanor-application/registry/feature_handler.hpp"

namespace kelvanor::application {

// Fewer than this many connections and outings may be registered before another attaches.
inline constexpr std::uint64_t live_connection_capacity = 16;

struct ConnectCommand {
    records::live_controls::connect::Connect arguments;
    Uuid connection;  // the new connection's identity
    Uuid client;      // as the operation service passed it
};

// invalid_arguments "Use an exact cloud resource ID returned by the catalog."
// for an identity that is not 1 to 256 ASCII letters, digits, "_" or "-";
// limit_exceeded "The live device name exceeds the bounded connection view."
// for a name over 1024 bytes or with a control character.
std::expected<void, ApplicationError> check_live_device(const LiveDevice& device);

std::expected<void, ApplicationError> check_connect_ids(std::string_view organization_id,
                                                        std::string_view device_id,
                                                        std::string_view logical_session_id);

// The staged change carries the ConnectCommand and names the new connection
// as its "target"; it costs no recovery.
ChangeOutcome prepare_live_connect(const Json& live_state, MutationRequest request,
                                   const Uuid& client);

OperationDescriptor connect_descriptor();

}  // namespace kelvanor::application
