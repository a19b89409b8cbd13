#pragma once

// Why moving a file to or from the cloud's storage failed: the HTTP exchange,
// a file operation, a ticket header that cannot be sent, a download whose
// size or SHA-256 is not the one announced, a part upload answered without
// the ETag that completing the upload needs, or a cancellation.

#include <cstdint>
#include <optional>
#include <string>
#include <system_error>

#include "orsolt-api-client/transport_error.hpp"

namespace orsolt::api {

struct TransferError {
    enum class Kind {
        transport,
        io,
        invalid_header,
        size_mismatch,
        checksum_mismatch,
        missing_etag,
        cancelled
    };
    Kind kind = Kind::transport;
    std::optional<TransportError> transport{};  // for transport
    std::error_code io{};                       // for io
    std::uint64_t received_size = 0;            // for size_mismatch
    std::uint64_t expected_size = 0;
    std::string received_sha256{};  // for checksum_mismatch
    std::string expected_sha256{};

    static TransferError size_mismatch(std::uint64_t received, std::uint64_t expected);
    static TransferError checksum_mismatch(std::string received, std::string expected);

    // "transfer request failed: {the HTTP client's message}", "transfer file
    // operation failed: {the I/O error's text}", "invalid
    // transfer header", "download size {received} did not match expected
    // {expected}", "download SHA-256 {received} did not match expected
    // {expected}", "upload response did not contain an ETag" or "transfer was
    // cancelled".
    std::string text() const;
};

// The text of an I/O error: for an error of the operating system its message
// followed by " (os error {code})", else the error's own message.
std::string io_error_message(const std::error_code& error);

}  // namespace orsolt::api
