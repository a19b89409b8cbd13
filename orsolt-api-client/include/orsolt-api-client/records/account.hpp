#pragma once

// Who is signed in: the reply of the account request with the user, the
// client connection of the account and the organizations it can work with
// and upload to. Read only; unknown keys are skipped; an absent list of
// organizations or of scopes is empty.

#include <string>
#include <vector>

#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"

namespace orsolt::api::records {

using kelvanor::application::RecordSpec;
using kelvanor::application::records::cloud_catalog::OrganizationRef;
using kelvanor::application::records::cloud_catalog::UserSummary;

struct ConnectionSummary {
    std::string client_id{};
    std::vector<std::string> scopes{};
    std::string connected_at{};  // as sent, not parsed
    std::string last_used_at{};
    static const RecordSpec<ConnectionSummary>& spec();
};

struct MeResponse {
    UserSummary user{};
    ConnectionSummary connection{};
    std::vector<OrganizationRef> organizations{};
    std::vector<OrganizationRef> upload_organizations{};
    static const RecordSpec<MeResponse>& spec();
};

}  // namespace orsolt::api::records
