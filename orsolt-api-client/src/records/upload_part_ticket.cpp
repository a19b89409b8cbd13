/*
 * Declares the ticket for sending one part of an upload: where to send it, with which method and
 * headers, and until when.
 */
#include "orsolt-api-client/records/upload_part_ticket.hpp"

namespace orsolt::api::records {

// headers is a map because its names come from the reply and can't be listed as fields. It is
// marked defaulted, unlike the URL, method and expiry.
const RecordSpec<UploadPartTicket>& UploadPartTicket::spec() {
    namespace kinds = kelvanor::application::kinds;
    using kelvanor::application::field;
    using R = UploadPartTicket;
    static const auto spec = kelvanor::application::declare_record<R>(
        {.name = "UploadPartTicket",
         .identity = "orsolt_api::UploadPartTicket",
         .unknown_keys = kelvanor::application::UnknownKeys::skip},
        {field<&R::url, kinds::Text>("url"), field<&R::method, kinds::Text>("method"),
         field<&R::headers, kinds::Map<kinds::Text>>("headers", {.defaulted = true}),
         field<&R::expires_at, kinds::Text>("expiresAt")});
    return spec;
}

}  // namespace orsolt::api::records
