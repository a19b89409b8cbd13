/*
 * Builds transfer errors and puts them into words. The kind decides which other fields mean
 * anything: the mismatch factories fill just the pair their kind needs, and text() reads a field
 * only under the kind it belongs to.
 */
#include "orsolt-api-client/transfer_error.hpp"

namespace orsolt::api {

TransferError TransferError::size_mismatch(std::uint64_t received, std::uint64_t expected) {
    return {.kind = Kind::size_mismatch, .received_size = received, .expected_size = expected};
}

TransferError TransferError::checksum_mismatch(std::string received, std::string expected) {
    return {.kind = Kind::checksum_mismatch,
            .received_sha256 = std::move(received),
            .expected_sha256 = std::move(expected)};
}

std::string io_error_message(const std::error_code& error) {
    const bool from_system =
        error.category() == std::system_category() || error.category() == std::generic_category();
    // A code of another category has a number that is no operating system error, so it keeps the
    // plain message. On Linux, ENOENT reads "No such file or directory (os error 2)".
    if (!from_system) {
        return error.message();
    }
    return error.message() + " (os error " + std::to_string(error.value()) + ")";
}

std::string TransferError::text() const {
    switch (kind) {
        case Kind::transport:
            return "transfer request failed: " + (transport ? transport->message() : "");
        case Kind::io:
            return "transfer file operation failed: " + io_error_message(io);
        case Kind::invalid_header:
            return "invalid transfer header";
        case Kind::size_mismatch:
            return "download size " + std::to_string(received_size) + " did not match expected " +
                   std::to_string(expected_size);
        case Kind::checksum_mismatch:
            return "download SHA-256 " + received_sha256 + " did not match expected " +
                   expected_sha256;
        case Kind::missing_etag:
            return "upload response did not contain an ETag";
        case Kind::cancelled:
            // Cancellation takes its text from the return after the switch, which keeps every path
            // returning a value.
            break;
    }
    return "transfer was cancelled";
}

}  // namespace orsolt::api
