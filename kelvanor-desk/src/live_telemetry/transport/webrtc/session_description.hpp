#pragma once
// The SDP of a data-channel-only peer: the offer this side writes (one application section,
// ICE credentials, the DTLS certificate's fingerprint, the SCTP port and the gathered
// candidates) and what it reads from the remote answer.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace kelvanor::desk::live::webrtc {

struct IceCandidateLine {
    std::string foundation;
    unsigned component = 1;
    std::string transport;  // "udp"
    std::uint32_t priority = 0;
    std::string address;
    std::uint16_t port = 0;
    std::string type;  // "host", "srflx", "prflx", "relay"
};

struct LocalOffer {
    std::string ice_ufrag;
    std::string ice_pwd;
    std::string fingerprint;  // "sha-256 AB:CD:..."
    std::uint16_t sctp_port = 5000;
    std::vector<IceCandidateLine> candidates;
};

// Who starts the DTLS handshake, from the answer's "a=setup".
enum class DtlsRole { client, server };

struct RemoteAnswer {
    std::string ice_ufrag;
    std::string ice_pwd;
    std::string fingerprint_algorithm;  // lower-case, "sha-256"
    std::string fingerprint;            // upper-case hex pairs joined by ':'
    DtlsRole local_role = DtlsRole::client;
    std::uint16_t sctp_port = 5000;
    std::vector<IceCandidateLine> candidates;
};

std::string write_offer(const LocalOffer& offer, std::uint64_t session_id);
// Fails on a text that is not an answer with one data-channel section and its ICE and DTLS
// attributes.
std::expected<RemoteAnswer, std::string> read_answer(const std::string& sdp);
// A candidate attribute's value ("candidate:" prefix optional); unknown extensions are skipped.
std::expected<IceCandidateLine, std::string> read_candidate(std::string_view value);
std::string write_candidate(const IceCandidateLine& candidate);

}  // namespace kelvanor::desk::live::webrtc
