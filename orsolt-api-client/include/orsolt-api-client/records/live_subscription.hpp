#pragma once

// The set-up of a live telemetry subscription: the request that opens it
// with the subscriber's WebRTC offer, the reply with the answer and the
// stream's identity, the data channel named when it is completed, and the
// new lapse time of a renewal. Texts are kept as sent; unknown keys are
// skipped; every member is required.

#include <cstdint>
#include <string>

#include "kelvanor-application/records/record_declaration.hpp"

namespace orsolt::api::records {

using kelvanor::application::RecordSpec;

// Written as {"telemetryStreamId": …, "sdpOffer": …}.
struct CreateTelemetrySubscription {
    std::string telemetry_stream_id{};
    std::string sdp_offer{};
    static const RecordSpec<CreateTelemetrySubscription>& spec();
};

struct TelemetrySubscription {
    std::string id{};
    std::string sdp_answer{};
    std::string akln_header{};  // standard base64 with padding
    std::uint32_t protocol_version = 0;
    std::string schema_fingerprint{};
    std::string logical_session_id{};
    std::string epoch_id{};
    std::string expires_at{};
    static const RecordSpec<TelemetrySubscription>& spec();
};

struct RenewTelemetrySubscription {
    std::string expires_at{};
    static const RecordSpec<RenewTelemetrySubscription>& spec();
};

struct TelemetryDataChannel {
    std::string name{};
    std::uint16_t id = 0;
    static const RecordSpec<TelemetryDataChannel>& spec();
};

struct CompleteTelemetrySubscription {
    TelemetryDataChannel data_channel{};
    static const RecordSpec<CompleteTelemetrySubscription>& spec();
};

}  // namespace orsolt::api::records
