#pragma once
// Fetching a cloud file by its download ticket: the ticket's URL with its headers (no access
// token), written to "{destination}.part" as it arrives (no download is held in memory, whatever
// its size) and moved to the destination only once its size and SHA-256 are the ticket's. A cut
// connection, a refusal or a mismatch leaves the destination untouched; every transfer starts at
// byte 0 (nothing is resumed).

#include "orsolt-api-client/api_client.hpp"
#include "orsolt-api-client/cancel_flag.hpp"
#include "orsolt-api-client/transfer_error.hpp"

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>

namespace kelvanor::desk {

using DownloadProgress = std::function<void(std::uint64_t done, std::uint64_t total)>;

// Leaves the part file behind after a failure, for the caller to remove.
std::expected<void, orsolt::api::TransferError> download_ticket_to_file(
    const orsolt::api::HttpClient& client, const orsolt::api::DownloadTicket& ticket,
    const std::filesystem::path& destination, const orsolt::api::CancelFlag& cancel,
    const DownloadProgress& progress);

// How often a download's byte progress is shown: the first report, the one that reaches the
// total, and otherwise one every 50 ms at most, so that a fast download does not flood the
// window with cards to redraw.
class DownloadReportPacing {
  public:
    static constexpr std::chrono::milliseconds interval{50};
    // Whether a report of `done` bytes at `now` is due; a due report counts as made.
    bool due(std::uint64_t done, std::uint64_t total, std::chrono::steady_clock::time_point now);

  private:
    std::optional<std::chrono::steady_clock::time_point> last_;
};

// The progress in per mille that a managed download shows: 350 at the start of the transfer,
// 980 when all bytes are in.
std::uint32_t download_per_mille(std::uint64_t done, std::uint64_t total);

}  // namespace kelvanor::desk
