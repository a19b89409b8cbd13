#pragma once
// The fate of one record a live archive took, told once the live outing decided it: applied
// (with the frames the connection has committed), skipped, a checkpoint reset, or failed. A
// receipt dropped without a word records that the record was abandoned. The archive publishes
// its records in order and holds each back until its fate is known. An empty receipt (a record
// no archive took) tells nothing.

#include <cstdint>
#include <memory>
#include <optional>

#include "kelvanor-application/sealed_input/sealed_input.hpp"

namespace kelvanor::desk::live_telemetry {

class ArchiveReceipt {
  public:
    ArchiveReceipt() = default;
    explicit ArchiveReceipt(application::DeliveryTicket ticket)
        : ticket_(std::make_unique<application::DeliveryTicket>(std::move(ticket))) {}

    // A header that (re)connected the outing, with the frames committed before it.
    void connected(std::uint64_t committed_frames) {
        if (auto ticket = std::move(ticket_))
            std::move(*ticket).connected(committed_frames);
    }
    void applied(std::uint64_t committed_frames) {
        if (auto ticket = std::move(ticket_))
            std::move(*ticket).accepted(committed_frames);
    }
    void skipped() {
        if (auto ticket = std::move(ticket_))
            std::move(*ticket).skipped();
    }
    void checkpoint_reset() {
        if (auto ticket = std::move(ticket_))
            std::move(*ticket).checkpoint_required();
    }
    void failed() {
        if (auto ticket = std::move(ticket_))
            std::move(*ticket).fail();
    }
    explicit operator bool() const { return ticket_ != nullptr; }
    // The record's place in the archive; none for a record no archive took.
    std::optional<std::uint64_t> ordinal() const {
        return ticket_ ? std::optional(ticket_->ordinal()) : std::nullopt;
    }

  private:
    std::unique_ptr<application::DeliveryTicket> ticket_;
};

}  // namespace kelvanor::desk::live_telemetry
