#include "kelvanor-desk/orsolt_cloud/upload_dialogs.hpp"

#include "cloud_fixture.hpp"

#include "telemetry-lib/util/log.hpp"

#include <spdlog/sinks/ringbuffer_sink.h>

namespace kelvanor::desk {
namespace {

using testing::teams;

struct UploadConfirmationTest : testing::CloudFixture {
    kui::Entity<RecordedLapView> lap_view =
        w.app.new_entity_with(RecordedLapView{std::make_shared<int>(1)});
    kui::Entity<LoadedOutingView> outing_view = w.app.new_entity_with(LoadedOutingView{});

    void confirm_lap() {
        run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            c.confirm_lap_upload(lap_view.downgrade(), {std::any(7), {}}, w.window, cx);
        });
    }
    void confirm_track() {
        run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            c.confirm_track_upload({"/tracks/spa.ktrck", {}}, w.window, cx);
        });
    }
    void confirm_outing() {
        run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            c.confirm_outing_upload(outing_view.downgrade(), {}, w.window, cx);
        });
    }
    // The combo box of the open dialog's team select shows this label.
    std::string shown_team() {
        w.test_app.draw(w.handle);
        for (const auto& node : w.window.access_nodes())
            if (node.info.role == kui::AccessRole::combo_box && node.info.text_value)
                return std::string(node.info.text_value->view());
        return "";
    }
};

TEST_F(UploadConfirmationTest, NoConfirmationOpensUnlessTheCloudIsReady) {
    struct Case {
        const char* name;
        std::function<void(OrsoltCloud&)> spoil;
    };
    const std::vector<Case> cases = {
        {"signed out", [](OrsoltCloud& c) { c.signed_out = true; }},
        {"session reset", [](OrsoltCloud& c) { c.session_reset = true; }},
        {"team switch loading", [](OrsoltCloud& c) { c.switching_team_id = "team-2"; }},
        {"no runtime", [](OrsoltCloud& c) { c.runtime.reset(); }},
        {"no account", [](OrsoltCloud& c) { c.account.reset(); }},
        {"no teams", [](OrsoltCloud& c) { c.account->teams.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sign_in(teams(3), "team-1");
        change([&](OrsoltCloud& s) {
            s.signed_out = s.session_reset = false;
            s.switching_team_id.reset();
            c.spoil(s);
        });
        confirm_lap();
        confirm_track();
        confirm_outing();
        EXPECT_EQ(w.dialog_count(), 0u);
        EXPECT_TRUE(channel->posted.empty());
        EXPECT_TRUE(state().upload_queue.empty());
    }
}

TEST_F(UploadConfirmationTest, OneTeamStartsLapAndTrackUploadsAtOnceButAsksForAnOuting) {
    sign_in(teams(1), "team-1");
    confirm_lap();
    confirm_track();
    EXPECT_EQ(w.dialog_count(), 0u);
    ASSERT_EQ(channel->of<StartLapUpload>().size(), 1u);
    ASSERT_EQ(channel->of<StartFileUpload>().size(), 1u);
    EXPECT_EQ(channel->of<StartLapUpload>()[0]->team.id, "team-1");
    EXPECT_EQ(std::any_cast<int>(channel->of<StartLapUpload>()[0]->request.extras[0]), 7);
    EXPECT_EQ(channel->of<StartFileUpload>()[0]->kind, upload_kind_track_definition);
    EXPECT_EQ(state().upload_queue, (std::deque<std::uint64_t>{1, 2}));
    EXPECT_EQ(state().running_uploads.size(), 2u);
    EXPECT_EQ(state().status_text, "Preparing...");

    confirm_outing();
    EXPECT_EQ(w.dialog_count(), 1u);
    EXPECT_TRUE(channel->of<StartFilesUpload>().empty());
}

TEST(TeamSelect, DefaultsToTheActiveTeamByIdElseTheFirst) {
    std::vector<OrganizationRef> twins = {{"a", "Same", {}}, {"b", "Same", {}}};
    struct Case {
        const char* name;
        std::vector<OrganizationRef> teams;
        std::optional<std::string> active;
        std::optional<std::size_t> chosen;
    };
    const std::vector<Case> cases = {
        {"third active", teams(3), "team-3", 2},       {"no such team", teams(3), "team-9", 0},
        {"no active team", teams(2), std::nullopt, 0}, {"same names", twins, "b", 1},
        {"no teams", {}, "a", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CloudSelect select = team_select_for(c.teams, c.active);
        EXPECT_EQ(select.options.size(), c.teams.size());
        EXPECT_EQ(select.selected, c.chosen);
    }
    CloudSelect select = team_select_for(twins, "b");
    EXPECT_EQ(select.options[1],
              (CloudSelectOption{"b", "Same", CloudAvatar{"Same", std::nullopt}, true}));
}

TEST_F(UploadConfirmationTest, TheLapConfirmationUploadsForTheChosenTeam) {
    sign_in(teams(3), "team-3");
    confirm_lap();
    ASSERT_EQ(w.dialog_count(), 1u);
    EXPECT_EQ(shown_team(), "Team 3");
    const kui::Window::AccessNode* upload = w.button("Upload");
    ASSERT_NE(upload, nullptr);
    // A later switch of the account's active team does not reach the open dialog.
    change([](OrsoltCloud& c) { c.account->active_team_id = "team-1"; });
    EXPECT_EQ(shown_team(), "Team 3");

    ASSERT_TRUE(w.click("Upload"));
    EXPECT_EQ(w.dialog_count(), 0u);
    ASSERT_EQ(channel->of<StartLapUpload>().size(), 1u);
    EXPECT_EQ(channel->of<StartLapUpload>()[0]->team.id, "team-3");
    // Its progress notification is on the window's root.
    EXPECT_EQ(w.app.read(w.root().notification_list()).notifications().size(), 1u);
}

TEST_F(UploadConfirmationTest, ATeamChosenInTheDialogsSelectIsTheOneUploadedFor) {
    struct Case {
        const char* name;
        std::function<void(UploadConfirmationTest&)> open;
        std::function<std::string(UploadConfirmationTest&)> uploaded_team;
    };
    const std::vector<Case> cases = {
        {"lap", [](UploadConfirmationTest& t) { t.confirm_lap(); },
         [](UploadConfirmationTest& t) {
             auto started = t.channel->of<StartLapUpload>();
             return started.size() == 1 ? started[0]->team.id : std::string();
         }},
        {"outing", [](UploadConfirmationTest& t) { t.confirm_outing(); },
         [](UploadConfirmationTest& t) {
             auto started = t.channel->of<StartFilesUpload>();
             return started.size() == 1 ? started[0]->upload.team.id : std::string();
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sign_in(teams(3), "team-3");
        c.open(*this);
        ASSERT_EQ(shown_team(), "Team 3");
        // Open the select at its left end (the field is as wide as its text), move past the last
        // team to the first, and confirm it.
        const kui::Window::AccessNode* field = w.node(kui::AccessRole::combo_box, "Team");
        ASSERT_NE(field, nullptr);
        w.click_at(
            {field->bounds.origin.x + 8, field->bounds.origin.y + field->bounds.size.height / 2});
        w.key("down");
        w.key("enter");
        EXPECT_EQ(shown_team(), "Team 1");
        EXPECT_EQ(w.dialog_count(), 1u);  // the select took the enter, not the dialog

        ASSERT_TRUE(w.click("Upload"));
        EXPECT_EQ(w.dialog_count(), 0u);
        EXPECT_EQ(c.uploaded_team(*this), "team-1");
        channel->posted.clear();
    }
}

TEST_F(UploadConfirmationTest, DialogTextsAndFilterFieldFollowTheKindOfUpload) {
    confirm_track();
    ASSERT_EQ(w.dialog_count(), 1u);
    EXPECT_EQ(w.dialog_title(), "Upload Track to Cloud");
    ASSERT_NE(w.dialog_panel(), nullptr);
    EXPECT_FLOAT_EQ(w.dialog_panel()->bounds.size.width, 420);
    ASSERT_NE(w.button("Upload"), nullptr);
    ASSERT_NE(w.node(kui::AccessRole::combo_box, "Team"), nullptr);

    ASSERT_TRUE(w.click("Cancel"));
    EXPECT_EQ(w.dialog_count(), 0u);
    EXPECT_TRUE(channel->posted.empty());

    confirm_lap();
    EXPECT_EQ(w.dialog_title(), "Upload Lap to Cloud");
}

TEST_F(UploadConfirmationTest, ATeamMissingFromTheDialogsListKeepsItOpen) {
    auto select = w.app.new_entity_with(team_select_for(teams(2), "team-1"));
    TeamUploadDialogData data{
        .teams = teams(2),
        .team_select = select,
        .team_field = team_select_field(select, w.window, w.app),
        .cloud = cloud.downgrade(),
        .request = std::make_shared<const TeamUploadRequest>(TrackUploadRequest{"/t.ktrck", {}}),
        .title = "Upload Track to Cloud",
        .element_id = "upload-track-to-cloud-confirm",
        .is_lap = false};
    DialogForm form = render_team_upload_dialog(data, w.window, w.app);
    EXPECT_EQ(form.confirm_id, "upload-track-to-cloud-confirm");
    EXPECT_EQ(form.buttons.confirm_label, "Upload");

    data.teams.erase(data.teams.begin());  // the chosen team-1 is gone
    EXPECT_FALSE(confirm_track_upload_dialog(data, w.app));
    w.app.update(select, [](CloudSelect& s, kui::Context<CloudSelect>&) { s.selected.reset(); });
    EXPECT_FALSE(confirm_track_upload_dialog(data, w.app));
    EXPECT_TRUE(channel->posted.empty());

    w.app.update(select, [](CloudSelect& s, kui::Context<CloudSelect>&) { s.selected = 1; });
    EXPECT_TRUE(confirm_track_upload_dialog(data, w.app));
    ASSERT_EQ(channel->of<StartFileUpload>().size(), 1u);
    EXPECT_EQ(channel->of<StartFileUpload>()[0]->team.id, "team-2");
}

TEST_F(UploadConfirmationTest, AGoneLapOrAnOutingThatCannotBeUploadedOpensNothing) {
    lap_view = w.app.new_entity_with(RecordedLapView{});  // holds no lap data
    confirm_lap();
    {
        auto live = w.app.new_entity_with(LiveLapView{std::make_shared<int>(2)});
        kui::WeakEntity<LiveLapView> weak = live.downgrade();
        live = w.app.new_entity_with(LiveLapView{});
        run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            c.confirm_lap_upload(weak, {}, w.window, cx);
        });
    }
    w.app.update(outing_view, [](LoadedOutingView& v, kui::Context<LoadedOutingView>&) {
        v.not_uploadable = true;
    });
    confirm_outing();
    EXPECT_EQ(w.dialog_count(), 0u);
    EXPECT_TRUE(channel->posted.empty());
}

TEST_F(UploadConfirmationTest, TheOutingUploadStartsOnlyInTheSessionItOpenedIn) {
    sign_in(teams(2), "team-2");
    confirm_outing();
    ASSERT_EQ(w.dialog_count(), 1u);
    EXPECT_EQ(w.dialog_title(), "Upload Outing to Cloud");
    EXPECT_EQ(shown_team(), "Team 2");

    change([](OrsoltCloud& c) { c.runtime->begin_session(); });
    ASSERT_TRUE(w.click("Upload"));
    EXPECT_EQ(w.dialog_count(), 1u);
    EXPECT_TRUE(channel->posted.empty());

    ASSERT_TRUE(w.click("Cancel"));
    confirm_outing();
    ASSERT_TRUE(w.click("Upload"));
    EXPECT_EQ(w.dialog_count(), 0u);
    ASSERT_EQ(channel->of<StartFilesUpload>().size(), 1u);
    const FilesUpload& upload = channel->of<StartFilesUpload>()[0]->upload;
    EXPECT_EQ(upload.team.id, "team-2");
    EXPECT_EQ(upload.choices.size(), 3u);
    EXPECT_TRUE(std::holds_alternative<OutingUploadRequest>(upload.request));
}

struct CancelTest : UploadConfirmationTest {
    std::uint64_t start_upload() {
        run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            c.notification_window = w.handle;
            c.start_lap_upload({lap_view.downgrade(), {}}, teams(1)[0], cx);
        });
        return state().last_upload_id;
    }
    void cancel(std::uint64_t id) {
        run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.cancel_upload(id, cx); });
    }
    const CloudProgress& progress(std::uint64_t id) {
        return std::get<CloudProgress>(state().operation_notifications.at(id).content.state);
    }
};

TEST_F(CancelTest, CancellingTheFrontUploadWithdrawsItsPendingLapChoiceOnce) {
    std::uint64_t front = start_upload();
    std::uint64_t back = start_upload();
    change([](OrsoltCloud& c) {
        c.pending_lap_choice = PendingLapChoice{"token-1", {"lap 1", "lap 2"}};
        c.lap_choice_selection = {0, 1};
    });
    channel->posted.clear();

    cancel(back);
    EXPECT_TRUE(state().running_uploads.at(back)->load());
    EXPECT_TRUE(state().pending_lap_choice);
    EXPECT_EQ(progress(back).message, "Cancelling...");
    EXPECT_TRUE(channel->posted.empty());

    cancel(front);
    cancel(front);
    EXPECT_TRUE(state().running_uploads.at(front)->load());
    EXPECT_FALSE(state().pending_lap_choice);
    EXPECT_TRUE(state().lap_choice_selection.empty());
    EXPECT_EQ(state().status_text, "Cancelling upload...");
    ASSERT_EQ(channel->of<WithdrawLapChoice>().size(), 1u);
    EXPECT_EQ(channel->of<WithdrawLapChoice>()[0]->token, "token-1");
    EXPECT_TRUE(progress(front).cancel_requested);
    CloudNotificationContent shown{progress(front)};
    EXPECT_EQ(shown.shown_message(), "Cleaning up...");

    cancel(99);  // not running: nothing happens
    EXPECT_EQ(channel->posted.size(), 1u);
}

TEST_F(CancelTest, TheUploadsCardShowsItsProgressAndItsCancelButtonCancelsIt) {
    std::uint64_t id = start_upload();
    change([&](OrsoltCloud& c) {
        auto& shown = std::get<CloudProgress>(c.operation_notifications.at(id).content.state);
        shown.progress = 140;  // drawn clamped
    });
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.show_operation_status(id, c.operation_notifications.at(id).content, cx);
    });
    const kui::Window::AccessNode* bar = w.node(kui::AccessRole::progress_bar, "Progress");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->info.text_value);
    EXPECT_EQ(bar->info.text_value->view(), "100%");

    ASSERT_TRUE(w.click("Cancel"));
    EXPECT_TRUE(state().running_uploads.at(id)->load());
    EXPECT_TRUE(progress(id).cancel_requested);
    EXPECT_EQ(w.app.read(w.root().notification_list()).notifications().size(), 1u);

    // Once the upload has its outcome the card has neither bar nor button.
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.show_operation_status(
            id, CloudNotificationContent{CloudOutcome{.label = "Lap", .message = "Uploaded"}}, cx);
    });
    EXPECT_EQ(w.button("Cancel"), nullptr);
    EXPECT_EQ(w.node(kui::AccessRole::progress_bar, "Progress"), nullptr);
}

TEST_F(CancelTest, CancellingWithoutARuntimeStillSetsTheFlagAndStatus) {
    std::uint64_t id = start_upload();
    change([](OrsoltCloud& c) {
        c.pending_lap_choice = PendingLapChoice{"token-1", {}};
        c.runtime.reset();
    });
    channel->posted.clear();
    cancel(id);
    EXPECT_TRUE(state().running_uploads.at(id)->load());
    EXPECT_EQ(state().status_text, "Cancelling upload...");
    EXPECT_TRUE(channel->posted.empty());
}

TEST_F(CancelTest, AClosedRuntimeChannelDropsTheCommandWithAWarning) {
    auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
    telemetry::set_module_log_sinks({ring});
    telemetry::module_logger(cloud_runtime_log_target)->set_level(spdlog::level::trace);
    channel->closed = true;
    state().runtime->send_command(LoadTeamResources{});
    auto records = ring->last_raw();
    telemetry::set_module_log_sinks({});
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, spdlog::level::warn);
    EXPECT_EQ(std::string(records[0].payload.begin(), records[0].payload.end()),
              "Orsolt Cloud runtime stopped before accepting a command");
    EXPECT_EQ(std::string(records[0].logger_name.begin(), records[0].logger_name.end()),
              cloud_runtime_log_target);
}

TEST_F(UploadConfirmationTest, AFinishedUploadLeavesTheTransfersAndIsAnnounced) {
    CloudResourceIdentity done{.id = "lap-9", .texts = {"Lap 9"}, .detail = {}, .flag = true};
    CloudResourceIdentity other{.id = "lap-8", .texts = {}, .detail = {}, .flag = false};
    auto registry = w.app.new_entity_with(TransfersRegistry{{{done, 40.f}, {other, 10.f}}});
    change([&](OrsoltCloud& c) { c.transfers = registry; });
    std::vector<CloudResourceIdentity> announced;
    auto subscription = w.app.subscribe<CloudUploadFinished>(
        cloud, [&](const OrsoltCloudEntity&, const CloudUploadFinished& e, kui::App&) {
            announced.push_back(e.resource);
        });
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.complete_upload(done, cx); });
    EXPECT_EQ(registry.read(w.app).percent_by_resource.size(), 1u);
    EXPECT_TRUE(registry.read(w.app).percent_by_resource.contains(other));
    EXPECT_EQ(announced, std::vector<CloudResourceIdentity>{done});
}

}  // namespace
}  // namespace kelvanor::desk
