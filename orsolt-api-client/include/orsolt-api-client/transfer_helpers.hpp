#pragma once

// What the upload and download procedures share besides their errors: the
// partial file a download writes before it takes the target's name, and
// the headers a ticket asks to be sent with a part or an artifact request.

#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "orsolt-api-client/http_client.hpp"
#include "orsolt-api-client/transfer_error.hpp"

namespace orsolt::api {

// The target with ".part" after its whole name: lap.kln gives lap.kln.part
// in the same folder.
std::filesystem::path transfer_part_path(const std::filesystem::path& target);

// Adds each header in the map's (sorted) order beside any header of the
// same name already there, not sensitive. A name that is no HTTP token or a
// value with a control character (a tab aside) discards the request with
// invalid_header, so nothing is sent.
std::expected<HttpRequest, TransferError> apply_transfer_headers(
    HttpRequest request, const std::map<std::string, std::string, std::less<>>& headers);

}  // namespace orsolt::api
