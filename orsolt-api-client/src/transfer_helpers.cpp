/*
 * Derives the ".part" path of a transfer target and adds a set of headers to a request, where one
 * invalid name or value refuses the whole set.
 */
#include "orsolt-api-client/transfer_helpers.hpp"

namespace orsolt::api {

std::filesystem::path transfer_part_path(const std::filesystem::path& target) {
    std::filesystem::path part = target;
    // Appends without a separator: "a/lap.bin" becomes "a/lap.bin.part", in the same directory.
    part += ".part";
    return part;
}

std::expected<HttpRequest, TransferError> apply_transfer_headers(
    HttpRequest request, const std::map<std::string, std::string, std::less<>>& headers) {
    for (const auto& [name, value] : headers) {
        if (!is_valid_header_name(name) || !is_valid_header_value(value)) {
            return std::unexpected(TransferError{.kind = TransferError::Kind::invalid_header});
        }
        request.headers.push_back({.name = name, .value = value, .sensitive = false});
    }
    return request;
}

}  // namespace orsolt::api
