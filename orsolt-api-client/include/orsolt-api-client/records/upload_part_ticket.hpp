#pragma once

// Where and how one part of an upload is sent: the address, the method, the
// headers to send with it and when the ticket expires. Unknown keys are
// skipped; absent headers are an empty map.

#include <functional>
#include <map>
#include <string>

#include "kelvanor-application/records/record_declaration.hpp"

namespace orsolt::api::records {

using kelvanor::application::RecordSpec;

struct UploadPartTicket {
    std::string url{};
    std::string method{};
    std::map<std::string, std::string, std::less<>> headers{};
    std::string expires_at{};
    static const RecordSpec<UploadPartTicket>& spec();
};

}  // namespace orsolt::api::records
