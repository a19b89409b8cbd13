#pragma once
// The cloud account as the cloud state holds it: the signed-in user, their teams in the order the
// account gives them, and the active team.

#include <optional>
#include <string>
#include <vector>

namespace kelvanor::desk {

struct OrganizationRef {
    std::string id;
    std::string name;
    std::optional<std::string> logo_url;
    friend bool operator==(const OrganizationRef&, const OrganizationRef&) = default;
};

struct UserSummary {
    std::string id;
    std::string email;
    std::string display_name;
    std::optional<std::string> avatar_url;
    friend bool operator==(const UserSummary&, const UserSummary&) = default;
};

struct CloudAccount {
    UserSummary user;
    std::vector<OrganizationRef> teams;
    std::string active_team_id;
    // The teams the account may upload for, in the cloud's order; a team the account only reads
    // is not among them.
    std::vector<OrganizationRef> upload_teams{};
};

// The first team whose id equals `id` byte for byte, or null.
const OrganizationRef* find_team(const std::vector<OrganizationRef>& teams, std::string_view id);

// The identity of an uploaded cloud resource as the runtime reports it.
struct CloudResourceIdentity {
    std::string id;
    std::vector<std::string> texts;
    std::optional<std::string> detail;
    bool flag = false;
    friend bool operator==(const CloudResourceIdentity&, const CloudResourceIdentity&) = default;
    friend auto operator<=>(const CloudResourceIdentity&, const CloudResourceIdentity&) = default;
};

}  // namespace kelvanor::desk
