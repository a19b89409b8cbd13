#pragma once
// The HTTP transfer of one outing from a logger device on the local network: one GET of the
// link's address as given, direct (no proxy), never following a redirect, with the product's
// user agent. The connection must be made within 10 s and every read of the answer (its head,
// then each piece of the body) must come within 60 s of the one before; the whole may take as
// long as it needs. The body streams into the partial file piece by piece, progress is told at
// most every 100 ms, and the partial file becomes the finished one only when every expected byte
// has arrived. Failure texts are the failure and its cause joined with ": ".

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "kelvanor-desk-model/device_download/device_outing_download.hpp"

namespace kelvanor::desk {

inline constexpr std::string_view device_user_agent = "Kelvanor";
inline constexpr std::string_view device_unreachable_text =
    "Could not connect to the device. Check its network connection.";
inline constexpr std::string_view device_status_text = "The device returned HTTP {}.";
inline constexpr std::string_view device_interrupted_text = "The device download was interrupted.";
inline constexpr std::string_view device_write_failed_text =
    "Could not write the temporary download.";
inline constexpr std::string_view device_incomplete_text = "The device download is incomplete.";
inline constexpr std::string_view decoded_length_header = "x-orsolt-decoded-content-length";
inline constexpr std::chrono::milliseconds device_progress_interval{100};

struct DeviceHttpTimeouts {
    std::chrono::milliseconds connect{10'000};
    // The longest wait for the next read of the answer (its head, then each piece of the body),
    // measured from the read before; looked at about once a second.
    std::chrono::milliseconds read{60'000};
};

// The length a device announces in its decoded-length header: visible ASCII (or tabs) reading
// as an unsigned 64-bit decimal, with an optional leading "+"; none for anything else.
std::optional<std::uint64_t> read_decoded_length(std::string_view value);

// The client of one download of `url`; the error is the HTTP library's when it cannot make one.
std::expected<DeviceTransfer, std::string> build_device_http_client(
    std::string url, DeviceHttpTimeouts timeouts = {});

}  // namespace kelvanor::desk
