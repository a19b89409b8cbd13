#pragma once
// A cloud state on a window with a root, talking to a runtime whose command channel records
// what is posted (and can be closed), and an account whose teams a test chooses.

#include "kelvanor-desk/orsolt_cloud/orsolt_cloud.hpp"

#include "support/root_window.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kelvanor::desk::testing {

struct RecordingChannel : CloudCommandChannel {
    std::vector<TaggedCloudCommand> posted;
    bool closed = false;
    bool post(TaggedCloudCommand command) override {
        if (closed)
            return false;
        posted.push_back(std::move(command));
        return true;
    }
    template <class C>
    std::vector<const C*> of() const {
        std::vector<const C*> out;
        for (const auto& tagged : posted)
            if (const auto* c = std::get_if<C>(&tagged.command))
                out.push_back(c);
        return out;
    }
};

inline std::vector<OrganizationRef> teams(std::size_t count) {
    std::vector<OrganizationRef> out;
    for (std::size_t i = 0; i < count; ++i)
        out.push_back({.id = "team-" + std::to_string(i + 1),
                       .name = "Team " + std::to_string(i + 1),
                       .logo_url = std::nullopt});
    return out;
}

struct CloudFixture : ::testing::Test {
    RootWindow w;
    std::shared_ptr<RecordingChannel> channel = std::make_shared<RecordingChannel>();
    OrsoltCloudEntity cloud = w.app.new_entity_with(OrsoltCloud());

    CloudFixture() { sign_in(teams(3), "team-1"); }

    // Signed in with `list` as the teams, each of which the account may upload for unless
    // `upload_list` names others.
    void sign_in(std::vector<OrganizationRef> list, std::string active,
                 std::string environment = "production",
                 std::optional<std::vector<OrganizationRef>> upload_list = std::nullopt) {
        change([&](OrsoltCloud& c) {
            c.runtime = std::make_shared<CloudRuntime>(std::move(environment), channel);
            std::vector<OrganizationRef> uploads = upload_list.value_or(list);
            c.account = CloudAccount{
                .user = {.id = "user-1", .email = "a@b.c", .display_name = "Ana", .avatar_url = {}},
                .teams = std::move(list),
                .active_team_id = std::move(active),
                .upload_teams = std::move(uploads)};
        });
    }
    template <class F>
    void change(F&& f) {
        w.app.update(cloud, [&](OrsoltCloud& c, kui::Context<OrsoltCloud>&) { f(c); });
    }
    // Runs an operation of the cloud state with its context and the window.
    template <class F>
    void run(F&& f) {
        w.app.update(cloud, [&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { f(c, cx); });
    }
    const OrsoltCloud& state() { return cloud.read(w.app); }
};

}  // namespace kelvanor::desk::testing
