/*
 * Maps the account reply and its connection between C++ members and their keys. Each spec is a
 * function-local static, built on the first call and shared by reference afterwards, so it depends
 * on no initialization order at program start. MeResponse nests ConnectionSummary, so a change to
 * the connection's keys changes the account reply as well.
 */
#include "orsolt-api-client/records/account.hpp"

namespace orsolt::api::records {

namespace kinds = kelvanor::application::kinds;
using kelvanor::application::declare_record;
using kelvanor::application::field;
using kelvanor::application::Record;
using kelvanor::application::UnknownKeys;

// Both times are declared as plain text, so code that compares or sorts them has to parse them
// itself.
const RecordSpec<ConnectionSummary>& ConnectionSummary::spec() {
    using R = ConnectionSummary;
    static const auto spec = declare_record<R>(
        {.name = "ConnectionSummary",
         .identity = "orsolt_api::ConnectionSummary",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::client_id, kinds::Text>("clientId"),
         field<&R::scopes, kinds::List<kinds::Text>>("scopes", {.defaulted = true}),
         field<&R::connected_at, kinds::Text>("connectedAt"),
         field<&R::last_used_at, kinds::Text>("lastUsedAt")});
    return spec;
}

// organizations is marked defaulted and uploadOrganizations is not, though both are lists of the
// same record; keep that difference when editing the fields.
const RecordSpec<MeResponse>& MeResponse::spec() {
    using R = MeResponse;
    static const auto spec =
        declare_record<R>({.name = "MeResponse",
                           .identity = "orsolt_api::MeResponse",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::user, Record<UserSummary>>("user"),
                           field<&R::connection, Record<ConnectionSummary>>("connection"),
                           field<&R::organizations, kinds::List<Record<OrganizationRef>>>(
                               "organizations", {.defaulted = true}),
                           field<&R::upload_organizations, kinds::List<Record<OrganizationRef>>>(
                               "uploadOrganizations")});
    return spec;
}

}  // namespace orsolt::api::records
