/*
 * Declares the messages for a live telemetry subscription set up through an SDP offer and answer.
 * The offer goes out with the stream's id, and the subscription comes back with the answer, its
 * own id and an expiry time. Completion then names the data channel, and renewal carries an expiry
 * time. The specs are independent statics, except that completion nests the data channel record.
 */
#include "orsolt-api-client/records/live_subscription.hpp"

namespace orsolt::api::records {

namespace kinds = kelvanor::application::kinds;
using kelvanor::application::declare_record;
using kelvanor::application::field;
using kelvanor::application::Record;
using kelvanor::application::UnknownKeys;

// The SDP offer travels as one text value; its line breaks are part of the format and must survive
// inside the string.
const RecordSpec<CreateTelemetrySubscription>& CreateTelemetrySubscription::spec() {
    using R = CreateTelemetrySubscription;
    static const auto spec =
        declare_record<R>({.name = "CreateTelemetrySubscription",
                           .identity = "orsolt_api::CreateTelemetrySubscription",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::telemetry_stream_id, kinds::Text>("telemetryStreamId"),
                           field<&R::sdp_offer, kinds::Text>("sdpOffer")});
    return spec;
}

// Besides the answer, this carries what describes the stream's data: a header, a protocol version
// and a schema fingerprint. The header is declared as text, so any binary content has to be in a
// text encoding. None of the fields is optional or defaulted.
const RecordSpec<TelemetrySubscription>& TelemetrySubscription::spec() {
    using R = TelemetrySubscription;
    static const auto spec = declare_record<R>(
        {.name = "TelemetrySubscription",
         .identity = "orsolt_api::TelemetrySubscription",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::id, kinds::Text>("id"), field<&R::sdp_answer, kinds::Text>("sdpAnswer"),
         field<&R::akln_header, kinds::Text>("aklnHeader"),
         field<&R::protocol_version, kinds::U32>("protocolVersion"),
         field<&R::schema_fingerprint, kinds::Text>("schemaFingerprint"),
         field<&R::logical_session_id, kinds::Text>("logicalSessionId"),
         field<&R::epoch_id, kinds::Text>("epochId"),
         field<&R::expires_at, kinds::Text>("expiresAt")});
    return spec;
}

// The expiry uses the same key and kind as in TelemetrySubscription, so one way of handling the
// time fits both.
const RecordSpec<RenewTelemetrySubscription>& RenewTelemetrySubscription::spec() {
    using R = RenewTelemetrySubscription;
    static const auto spec =
        declare_record<R>({.name = "RenewTelemetrySubscription",
                           .identity = "orsolt_api::RenewTelemetrySubscription",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::expires_at, kinds::Text>("expiresAt")});
    return spec;
}

// The id is U16 because WebRTC data channel ids are 16-bit numbers.
const RecordSpec<TelemetryDataChannel>& TelemetryDataChannel::spec() {
    using R = TelemetryDataChannel;
    static const auto spec =
        declare_record<R>({.name = "TelemetryDataChannel",
                           .identity = "orsolt_api::TelemetryDataChannel",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::name, kinds::Text>("name"), field<&R::id, kinds::U16>("id")});
    return spec;
}

// The channel is nested under "dataChannel" rather than flattened, so its name and id don't mix
// with keys of the outer object.
const RecordSpec<CompleteTelemetrySubscription>& CompleteTelemetrySubscription::spec() {
    using R = CompleteTelemetrySubscription;
    static const auto spec =
        declare_record<R>({.name = "CompleteTelemetrySubscription",
                           .identity = "orsolt_api::CompleteTelemetrySubscription",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::data_channel, Record<TelemetryDataChannel>>("dataChannel")});
    return spec;
}

}  // namespace orsolt::api::records
