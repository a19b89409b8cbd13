#pragma once
// What the workspaces hear of the cloud session: who signed in (the cloud, the user, their team,
// the user's name, and whether the session was restored from an earlier run), or that the
// session ended. The program that runs the cloud tells them; the workspaces need no more of it.

#include <string>
#include <variant>

namespace kelvanor::desk {

struct CloudIdentity {
    std::string environment;
    std::string user_id;
    std::string team_id;
    std::string user_name;
    bool restored = false;
    friend bool operator==(const CloudIdentity&, const CloudIdentity&) = default;
};

struct CloudSessionEnded {
    friend bool operator==(const CloudSessionEnded&, const CloudSessionEnded&) = default;
};

using WorkspaceCloudEvent = std::variant<CloudIdentity, CloudSessionEnded>;

}  // namespace kelvanor::desk
