/*
 * Checks how OrsoltCloud takes an upload from its confirmation through an optional team dialog and
 * a local export to a command on the runtime's channel. The tests call OrsoltCloud through the
 * fixture's run and change helpers, then read three things: the window's dialogs and cards, the
 * cloud's queue and notifications, and the commands posted to a fake channel. Subjects stand for
 * loaded data: their export either writes a small file at once or is parked so that a test can
 * feed reports and the result by hand. Where a test counts commands from one step only, it clears
 * the channel's posted list first. A second fixture adds cancelling and the progress cards on top
 * of the first.
 */
#include "kelvanor-desk/orsolt_cloud/upload_dialogs.hpp"

#include "cloud_fixture.hpp"
#include "drawn_cards.hpp"

#include "support/temporary_folder.hpp"

#include "kelvanor-desk-model/state/track_state.hpp"
#include "telemetry-lib/track/track.hpp"
#include "telemetry-lib/track/track_file.hpp"

#include "telemetry-lib/util/log.hpp"

#include <spdlog/sinks/ringbuffer_sink.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <utility>

namespace kelvanor::desk {
namespace {

using testing::teams;

// The export of loaded data as the files panel runs it, held until the test lets it go on.
struct HeldExport {
    // The flag is shared with the cloud, and the upload command that follows the export is
    // expected to carry this same pointer.
    std::shared_ptr<std::atomic<bool>> cancel;
    LocalExportReport report;
    LocalExportDone done;
};

// Gives the tests one way to start each kind of upload and a private folder for exported files.
// One switch, hold_exports, decides whether an export finishes inside the confirm call or waits in
// held for the test to finish it.
struct UploadConfirmationTest : testing::CloudFixture {
    // The folder's name contains the fixture's address, so two fixtures alive at once in one
    // process do not share files. A test can therefore check that the folder is empty without
    // seeing another fixture's exports.
    std::filesystem::path folder =
        std::filesystem::temp_directory_path() /
        ("kelvanor-local-upload-" + std::to_string(reinterpret_cast<std::uintptr_t>(this)));
    // Exports are added in the order they start, so held[0] belongs to the first upload. A further
    // export may move the entries, so a reference into the vector is good only until the next one
    // starts.
    std::vector<HeldExport> held;
    // Exports at once into a file of its own unless held.
    bool hold_exports = false;

    // The folder must exist before the first export, because an ofstream does not create missing
    // parent folders.
    UploadConfirmationTest() { std::filesystem::create_directories(folder); }
    ~UploadConfirmationTest() override { std::filesystem::remove_all(folder); }

    // Writes upload-0, upload-1 and so on, counting up files_written. The stream is a temporary,
    // so it is closed and its text is on disk before the path is returned.
    std::filesystem::path exported_file() {
        const auto path = folder / ("upload-" + std::to_string(files_written++));
        std::ofstream(path) << "telemetry";
        return path;
    }
    // The export function captures the fixture, so a subject must not outlive it. It reads
    // hold_exports when the export starts, not when the subject is built; setting the switch any
    // time before the confirm call is enough.
    LocalUploadSubject subject(std::string name) {
        return {
            .name = std::move(name),
            .export_file = [this](std::shared_ptr<std::atomic<bool>> cancel,
                                  LocalExportReport report, LocalExportDone done, kui::App& app) {
                if (hold_exports) {
                    // Neither callback is called here. The upload stays in its exporting phase
                    // until the test calls report and done itself.
                    held.push_back({std::move(cancel), std::move(report), std::move(done)});
                    return;
                }
                // Reports the full 1000 before finishing and does both synchronously, so with no
                // dialog in the way the upload command is already posted when confirm_lap returns.
                report(ExportProgress{.per_mille = 1000}, app);
                done(exported_file(), app);
            }};
    }
    void confirm_lap() {
        run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            c.confirm_lap_upload(subject("Spa - Lap 7"), w.window, cx);
        });
    }
    // The path is merely passed along: nothing here creates the file, and the upload is still
    // expected to start.
    void confirm_track() {
        run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            c.confirm_track_upload({"/tracks/spa.ktrck", {}}, w.window, cx);
        });
    }
    void confirm_outing() {
        run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            c.confirm_outing_upload({subject("Morning run")}, w.window, cx);
        });
    }
    // Laps and outings both travel as StartFilesUpload and differ only in the kind inside, while a
    // track definition travels as StartFileUpload and never shows up here. The pointers are
    // borrowed from the channel, so read them before its posted list is cleared.
    std::vector<const StartFilesUpload*> uploads_of_kind(std::uint8_t kind) {
        std::vector<const StartFilesUpload*> out;
        for (const StartFilesUpload* upload : channel->of<StartFilesUpload>())
            if (upload->upload.kind == kind)
                out.push_back(upload);
        return out;
    }
    // Doubles as the number of the next file and as the count of files written so far, which lets
    // a test prove that an export did or did not run.
    std::size_t files_written = 0;
    // The combo box of the open dialog's team select shows this label.
    std::string shown_team() {
        // Draws first, so that the nodes read below reflect the latest state and not an earlier
        // frame.
        w.test_app.draw(w.handle);
        for (const auto& node : w.window.access_nodes())
            if (node.info.role == kui::AccessRole::combo_box && node.info.text_value)
                return std::string(node.info.text_value->view());
        // An empty string matches no team's name, so a missing dialog fails the caller's
        // comparison instead of crashing.
        return "";
    }
};

TEST_F(UploadConfirmationTest, NoConfirmationOpensUnlessTheCloudIsReady) {
    struct Case {
        const char* name;
        std::function<void(OrsoltCloud&)> spoil;
    };
    // Each case spoils one condition of an otherwise ready cloud, so a case that fails points at
    // the one check that was lost.
    const std::vector<Case> cases = {
        {"signed out", [](OrsoltCloud& c) { c.connecting = true; }},
        {"session reset", [](OrsoltCloud& c) { c.session_reset = true; }},
        {"team switch loading", [](OrsoltCloud& c) { c.switching_team_id = "team-2"; }},
        {"no runtime", [](OrsoltCloud& c) { c.runtime.reset(); }},
        {"no account", [](OrsoltCloud& c) { c.account.reset(); }},
        {"no team to upload for", [](OrsoltCloud& c) { c.account->upload_teams.clear(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Signs in again for each case, because an earlier one may have dropped the account; the
        // last case dereferences it to empty its teams.
        sign_in(teams(3), "team-1");
        // Clears the flags of earlier cases before spoiling the state. In the other order the
        // reset would undo the spoiling, and without it a leftover session_reset could be what
        // blocks a later case.
        change([&](OrsoltCloud& s) {
            s.connecting = s.session_reset = false;
            s.switching_team_id.reset();
            c.spoil(s);
        });
        // With three teams a ready cloud would open a dialog, so the zero dialogs below come from
        // the spoiled state. The posted list and the queue are checked too, to rule out an upload
        // that starts without asking.
        confirm_lap();
        confirm_track();
        confirm_outing();
        EXPECT_EQ(w.dialog_count(), 0u);
        EXPECT_TRUE(channel->posted.empty());
        EXPECT_TRUE(state().upload_queue.empty());
    }
}

// With a single team there is nothing to choose for a lap or a track. An outing still needs its
// dialog, since its upload also carries choices besides the team.
TEST_F(UploadConfirmationTest, OneTeamStartsLapAndTrackUploadsAtOnceButAsksForAnOuting) {
    sign_in(teams(1), "team-1");
    confirm_lap();
    confirm_track();
    EXPECT_EQ(w.dialog_count(), 0u);
    ASSERT_EQ(uploads_of_kind(upload_kind_laps).size(), 1u);
    ASSERT_EQ(channel->of<StartFileUpload>().size(), 1u);
    EXPECT_EQ(uploads_of_kind(upload_kind_laps)[0]->upload.team.id, "team-1");
    EXPECT_EQ(channel->of<StartFileUpload>()[0]->kind, upload_kind_track_definition);
    // Ids start at 1 and rise with each upload, whichever of the two command types carries it: the
    // lap is 1 and the track is 2.
    EXPECT_EQ(state().upload_queue, (std::deque<std::uint64_t>{1, 2}));
    EXPECT_EQ(state().running_uploads.size(), 2u);
    EXPECT_EQ(state().status_text, "Preparing...");

    // Two uploads are already running here, which does not keep the outing's dialog from opening.
    // Opening it alone posts nothing.
    confirm_outing();
    EXPECT_EQ(w.dialog_count(), 1u);
    EXPECT_TRUE(uploads_of_kind(upload_kind_outing).empty());
}

// Only the teams the account may upload for are offered: one of them starts the upload at once
// even when the account reads more teams, and the team dialog lists the upload teams alone.
TEST_F(UploadConfirmationTest, UploadsGoOnlyToTheTeamsTheAccountMayUploadFor) {
    const std::vector<OrganizationRef> all = teams(3);
    // The account reads three teams but may upload for team-2 only. With one upload team no dialog
    // opens, and the active team-1 must not be used as a fallback.
    sign_in(all, "team-1", "production", std::vector<OrganizationRef>{all[1]});
    confirm_lap();
    confirm_track();
    EXPECT_EQ(w.dialog_count(), 0u);
    ASSERT_EQ(uploads_of_kind(upload_kind_laps).size(), 1u);
    EXPECT_EQ(uploads_of_kind(upload_kind_laps)[0]->upload.team.id, "team-2");
    ASSERT_EQ(channel->of<StartFileUpload>().size(), 1u);
    EXPECT_EQ(channel->of<StartFileUpload>()[0]->team.id, "team-2");

    // The active team is not an upload team: the first upload team is chosen in the dialog.
    channel->posted.clear();
    // Two upload teams bring the dialog back. The active team-1 is not among them, so the select
    // starts at its first entry, team-2.
    sign_in(all, "team-1", "production", std::vector<OrganizationRef>{all[1], all[2]});
    confirm_track();
    ASSERT_EQ(w.dialog_count(), 1u);
    ASSERT_TRUE(w.click("Upload"));
    ASSERT_EQ(channel->of<StartFileUpload>().size(), 1u);
    EXPECT_EQ(channel->of<StartFileUpload>()[0]->team.id, "team-2");
}

// Covers how the preselected row is found: team-3 among three teams gives index 2, an unknown or
// missing active id gives index 0, and an empty list gives no selection at all.
TEST(TeamSelect, DefaultsToTheActiveTeamByIdElseTheFirst) {
    // Both teams have the same name, so only the id can tell them apart. A match by name would
    // pick index 0 where the active team "b" must give 1.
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
    // Compares a whole option, so its id, label and avatar are all pinned. The avatar is built
    // from the team's name here, as the team has no logo.
    EXPECT_EQ(select.options[1],
              (CloudSelectOption{"b", "Same", CloudAvatar{"Same", std::nullopt}, true}));
}

// The dialog takes the active team as its starting choice when it opens and keeps its own
// selection from then on. The upload goes to that selection.
TEST_F(UploadConfirmationTest, TheLapConfirmationUploadsForTheChosenTeam) {
    sign_in(teams(3), "team-3");
    confirm_lap();
    ASSERT_EQ(w.dialog_count(), 1u);
    EXPECT_EQ(shown_team(), "Team 3");
    const kui::Window::AccessNode* upload = w.button("Upload");
    ASSERT_NE(upload, nullptr);
    // A later switch of the account's active team does not reach the open dialog.
    change([](OrsoltCloud& c) { c.account->active_team_id = "team-1"; });
    // Reading the label draws the window again, so a dialog that looked up the active team while
    // drawing would show Team 1 here.
    EXPECT_EQ(shown_team(), "Team 3");

    ASSERT_TRUE(w.click("Upload"));
    EXPECT_EQ(w.dialog_count(), 0u);
    ASSERT_EQ(uploads_of_kind(upload_kind_laps).size(), 1u);
    EXPECT_EQ(uploads_of_kind(upload_kind_laps)[0]->upload.team.id, "team-3");
    // Its progress notification is on the window's root.
    EXPECT_EQ(w.app.read(w.root().notification_list()).notifications().size(), 1u);
}

TEST_F(UploadConfirmationTest, ATeamChosenInTheDialogsSelectIsTheOneUploadedFor) {
    struct Case {
        const char* name;
        std::function<void(UploadConfirmationTest&)> open;
        // Returns the team's id only if exactly one upload was started. None or a duplicate gives
        // an empty string, which fails the comparison with team-1.
        std::function<std::string(UploadConfirmationTest&)> uploaded_team;
    };
    const std::vector<Case> cases = {
        {"lap", [](UploadConfirmationTest& t) { t.confirm_lap(); },
         [](UploadConfirmationTest& t) {
             auto started = t.uploads_of_kind(upload_kind_laps);
             return started.size() == 1 ? started[0]->upload.team.id : std::string();
         }},
        {"outing", [](UploadConfirmationTest& t) { t.confirm_outing(); },
         [](UploadConfirmationTest& t) {
             // Takes uploads of either kind, which works because the list holds just this round's
             // commands.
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
        // Clicks 8 in from the left edge and halfway down.
        w.click_at(
            {field->bounds.origin.x + 8, field->bounds.origin.y + field->bounds.size.height / 2});
        w.key("down");
        w.key("enter");
        EXPECT_EQ(shown_team(), "Team 1");
        EXPECT_EQ(w.dialog_count(), 1u);  // the select took the enter, not the dialog

        ASSERT_TRUE(w.click("Upload"));
        EXPECT_EQ(w.dialog_count(), 0u);
        EXPECT_EQ(c.uploaded_team(*this), "team-1");
        // Without this the lap's command would still be listed in the outing's round, two uploads
        // would be found, and the outing's uploaded_team would return an empty string.
        channel->posted.clear();
    }
}

TEST_F(UploadConfirmationTest, DialogTextsAndFilterFieldFollowTheKindOfUpload) {
    // There is no sign_in first: the fixture's starting account must offer more than one upload
    // team, otherwise the track would start at once and no dialog would open.
    confirm_track();
    ASSERT_EQ(w.dialog_count(), 1u);
    EXPECT_EQ(w.dialog_title(), "Upload Track to Cloud");
    ASSERT_NE(w.dialog_panel(), nullptr);
    EXPECT_FLOAT_EQ(w.dialog_panel()->bounds.size.width, 420);
    ASSERT_NE(w.button("Upload"), nullptr);
    ASSERT_NE(w.node(kui::AccessRole::combo_box, "Team"), nullptr);

    // Cancelling closes the dialog and must leave the channel untouched, since nothing is sent
    // before the confirmation.
    ASSERT_TRUE(w.click("Cancel"));
    EXPECT_EQ(w.dialog_count(), 0u);
    EXPECT_TRUE(channel->posted.empty());

    confirm_lap();
    EXPECT_EQ(w.dialog_title(), "Upload Lap to Cloud");
}

// The team dialogs set their field apart from the dialog's edges as the outing dialog does.
TEST_F(UploadConfirmationTest, TheTeamDialogsFieldStandsAsFarInAsTheOutingDialogs) {
    // Measures how far the Team field's top left corner lies from the panel's. The inset does not
    // depend on where the dialog stands in the window, so different dialogs can be compared.
    const auto field_inset = [&](auto confirm) {
        confirm();
        const kui::Window::AccessNode* field = w.node(kui::AccessRole::combo_box, "Team");
        const kui::Window::AccessNode* panel = w.dialog_panel();
        // ASSERT macros cannot be used here because the lambda returns a value. The test goes on
        // after a failure, which is why the lines below check both pointers again before reading
        // bounds.
        EXPECT_TRUE(field && panel);
        const kui::Point inset = field && panel
                                     ? kui::Point{field->bounds.left() - panel->bounds.left(),
                                                  field->bounds.top() - panel->bounds.top()}
                                     : kui::Point{};
        // Closes the dialog and settles the window, so that the next measurement finds its own
        // field and panel. The inset is worked out beforehand, while the nodes of the open dialog
        // are still current.
        orsolt::ui::close_top_dialog(w.window, w.app);
        w.settle();
        return inset;
    };
    // The outing's dialog is the reference; the other two must match it on both axes.
    const kui::Point outing = field_inset([&] { confirm_outing(); });
    for (const auto& [name, confirm] : std::vector<std::pair<const char*, std::function<void()>>>{
             {"track", [&] { confirm_track(); }}, {"lap", [&] { confirm_lap(); }}}) {
        const kui::Point inset = field_inset(confirm);
        EXPECT_FLOAT_EQ(inset.x, outing.x) << name;
        EXPECT_FLOAT_EQ(inset.y, outing.y) << name;
    }
}

// The track dialog's team list has a search: typing narrows the rows, and the row chosen among
// those shown is the team uploaded for, not the team at that row of the whole list.
TEST_F(UploadConfirmationTest, TheTrackDialogsTeamSearchNarrowsTheTeamsChosenFrom) {
    sign_in(teams(3), "team-1");
    confirm_track();
    ASSERT_EQ(shown_team(), "Team 1");
    const kui::Window::AccessNode* field = w.node(kui::AccessRole::combo_box, "Team");
    ASSERT_NE(field, nullptr);
    w.click_at(
        {field->bounds.origin.x + 8, field->bounds.origin.y + field->bounds.size.height / 2});
    // Typing highlights the first team found, so Enter alone takes it.
    w.key("3");
    // "3" leaves only Team 3, so Enter takes row 0 of the narrowed list, which is index 2 of the
    // whole list. Using row 0 on the whole list would upload for team-1 instead.
    w.key("enter");
    EXPECT_EQ(shown_team(), "Team 3");

    ASSERT_TRUE(w.click("Upload"));
    ASSERT_EQ(channel->of<StartFileUpload>().size(), 1u);
    EXPECT_EQ(channel->of<StartFileUpload>()[0]->kind, upload_kind_track_definition);
    EXPECT_EQ(channel->of<StartFileUpload>()[0]->team.id, "team-3");
}

// The search's first team is highlighted even when the chosen team is among those found, so
// Enter takes what the person typed for rather than keeping the old choice.
TEST_F(UploadConfirmationTest, EnterInTheTeamSearchTakesTheFirstTeamFoundOverTheChosenOne) {
    // Starts with Team 2 chosen, so that the first team found and the team already chosen differ.
    sign_in(teams(3), "team-2");
    confirm_track();
    ASSERT_EQ(shown_team(), "Team 2");
    const kui::Window::AccessNode* field = w.node(kui::AccessRole::combo_box, "Team");
    ASSERT_NE(field, nullptr);
    w.click_at(
        {field->bounds.origin.x + 8, field->bounds.origin.y + field->bounds.size.height / 2});
    // "team" matches all three names whatever their case, so the list stays whole and still
    // contains the chosen Team 2. Enter must take the first row, Team 1.
    for (const char* key : {"t", "e", "a", "m"})
        w.key(key);
    w.key("enter");
    EXPECT_EQ(shown_team(), "Team 1");
    // Enter is used up by the open select; if it reached the dialog, the upload would be confirmed
    // and the dialog closed.
    EXPECT_EQ(w.dialog_count(), 1u);
}

// The dialog's Team select draws each team as the cloud option it is: the team's avatar before
// its name, which ends in "…" where the row cuts it, in the closed field and in the open list.
TEST_F(UploadConfirmationTest, TheTeamSelectDrawsEachTeamWithItsAvatarBeforeItsCutName) {
    // Long enough that the field has to cut it. Its first two words give the initials NS, which
    // the check below looks for.
    const std::string long_name =
        "North Star Motorsport, the endurance racing team of the whole "
        "northern coast and its two islands";
    sign_in({{.id = "team-1", .name = long_name, .logo_url = {}},
             {.id = "team-2", .name = "South", .logo_url = {}}},
            "team-1");
    confirm_lap();
    ASSERT_EQ(w.dialog_count(), 1u);
    const kui::Window::AccessNode* field = w.node(kui::AccessRole::combo_box, "Team");
    ASSERT_NE(field, nullptr);
    // A copy of the bounds, because the open list is later located relative to the closed field,
    // after a click that may have replaced the node.
    const kui::Bounds closed = field->bounds;
    // The texts drawn inside `area`, or below it with `below`.
    const auto texts = [&](const kui::Bounds& area, bool below) {
        std::vector<const kui::TextPrimitive*> found;
        for (const kui::TextPrimitive* text : w.window.scene().all<kui::TextPrimitive>()) {
            // Uses the middle of the text's line, so a text that slightly overlaps the edge of the
            // area is still counted on the side where most of it lies.
            const float y = text->origin.y + text->line_height / 2;
            // Only the vertical position counts. With `below` this takes every text under the
            // field, not just the list's rows, so callers must look for particular texts and not
            // count the results.
            if (below ? y > area.bottom() : (y > area.origin.y && y < area.bottom()))
                found.push_back(text);
        }
        return found;
    };
    // Finds the initials and the name among the given texts and compares their left edges. A
    // failed ASSERT leaves only this lambda, so the test carries on to the other place where the
    // team is drawn.
    const auto avatar_then_cut_name = [&](const std::vector<const kui::TextPrimitive*>& drawn) {
        const kui::TextPrimitive* initials = nullptr;
        const kui::TextPrimitive* name = nullptr;
        for (const kui::TextPrimitive* text : drawn) {
            if (text->line.text() == "NS")
                initials = text;
            else if (text->line.text().starts_with("North Star"))
                name = text;
        }
        ASSERT_NE(initials, nullptr) << "the team's avatar";
        ASSERT_NE(name, nullptr);
        EXPECT_LT(initials->origin.x, name->origin.x) << "the avatar comes first";
        const std::string& cut = name->line.text();
        EXPECT_TRUE(cut.ends_with("\u2026")) << cut;
        // The ellipsis takes three bytes in UTF-8, so dropping the last three leaves the visible
        // part, which must be an unchanged beginning of the full name.
        EXPECT_TRUE(long_name.starts_with(cut.substr(0, cut.size() - 3))) << cut;
    };
    {
        SCOPED_TRACE("the closed field");
        avatar_then_cut_name(texts(closed, false));
    }
    w.click_at({closed.origin.x + 8, closed.origin.y + closed.size.height / 2});
    {
        SCOPED_TRACE("the open list");
        const auto listed = texts(closed, true);
        avatar_then_cut_name(listed);
        // South has a single word, so its initials are its first two letters, SO. Finding them
        // proves that the list draws the avatar of a team that is not chosen as well.
        EXPECT_TRUE(std::ranges::any_of(listed, [](const kui::TextPrimitive* text) {
            return text->line.text() == "SO";
        })) << "the other team's avatar";
    }
}

TEST_F(UploadConfirmationTest, ATeamMissingFromTheDialogsListKeepsItOpen) {
    auto select = w.app.new_entity_with(team_select_for(teams(2), "team-1"));
    // The dialog's data holds its own list of teams beside the select's options, and the two can
    // drift apart. It refers to the cloud by a downgraded handle.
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

    // The select still offers both teams and has index 0, team-1, chosen, while the data now lists
    // team-2 alone. Confirming must return false, which keeps the dialog open, and must not fall
    // through to whichever team is now at index 0.
    data.teams.erase(data.teams.begin());  // the chosen team-1 is gone
    EXPECT_FALSE(confirm_track_upload_dialog(data, w.app));
    // A select without a choice is refused the same way.
    w.app.update(select, [](CloudSelect& s, kui::Context<CloudSelect>&) { s.selected.reset(); });
    EXPECT_FALSE(confirm_track_upload_dialog(data, w.app));
    EXPECT_TRUE(channel->posted.empty());

    // Index 1 refers to the select's options, where it is team-2. The data's list has just one
    // entry left, so the team has to be looked up by id: index 1 would be past its end.
    w.app.update(select, [](CloudSelect& s, kui::Context<CloudSelect>&) { s.selected = 1; });
    EXPECT_TRUE(confirm_track_upload_dialog(data, w.app));
    ASSERT_EQ(channel->of<StartFileUpload>().size(), 1u);
    EXPECT_EQ(channel->of<StartFileUpload>()[0]->team.id, "team-2");
}

TEST_F(UploadConfirmationTest, TheOutingUploadStartsOnlyInTheSessionItOpenedIn) {
    sign_in(teams(2), "team-2");
    confirm_outing();
    ASSERT_EQ(w.dialog_count(), 1u);
    EXPECT_EQ(w.dialog_title(), "Upload Outing to Cloud");
    EXPECT_EQ(shown_team(), "Team 2");

    // The open dialog belongs to the session it was opened in. Once a new one begins, its
    // confirmation is refused: the dialog stays open and nothing is posted.
    change([](OrsoltCloud& c) { c.runtime->begin_session(); });
    ASSERT_TRUE(w.click("Upload"));
    EXPECT_EQ(w.dialog_count(), 1u);
    EXPECT_TRUE(channel->posted.empty());
    EXPECT_EQ(w.node(kui::AccessRole::label, session_expired_message), nullptr)
        << "the dialog shows no message";

    ASSERT_TRUE(w.click("Cancel"));
    // A dialog opened after the change belongs to the new session, so the same click now goes
    // through.
    confirm_outing();
    ASSERT_TRUE(w.click("Upload"));
    EXPECT_EQ(w.dialog_count(), 0u);
    ASSERT_EQ(channel->of<StartFilesUpload>().size(), 1u);
    const FilesUpload& upload = channel->of<StartFilesUpload>()[0]->upload;
    EXPECT_EQ(upload.team.id, "team-2");
    EXPECT_EQ(upload.choices.size(), 3u);
    // The loaded outing went as the file its export wrote, which the runtime removes.
    const auto* file = std::get_if<FileUploadRequest>(&upload.request);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->temporary);
    // The file has to outlive the confirmation, because the runtime gets only its path.
    EXPECT_TRUE(std::filesystem::exists(file->data_file));
}

// Starts uploads without dialogs and gives short access to their cancel flags and progress cards.
struct CancelTest : UploadConfirmationTest {
    std::uint64_t start_upload() {
        run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
            // start_lap_upload is given no window, so the one that shows the cards has to be set
            // beforehand.
            c.notification_window = w.handle;
            // The export finishes within this call unless held, so the start command is already
            // posted on return. Tests that count later commands clear the list first.
            c.start_lap_upload({subject("Lap")}, teams(1)[0], cx);
        });
        return state().last_upload_id;
    }
    void cancel(std::uint64_t id) {
        run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.cancel_upload(id, cx); });
    }
    // Works only while the operation shows progress: an unknown id makes at() throw, and a card
    // that already holds its outcome makes std::get throw.
    const CloudProgress& progress(std::uint64_t id) {
        return std::get<CloudProgress>(state().operation_notifications.at(id).content.state);
    }
};

TEST_F(CancelTest, CancellingTheFrontUploadWithdrawsItsPendingLapChoiceOnce) {
    std::uint64_t front = start_upload();
    std::uint64_t back = start_upload();
    // The pending choice is set by hand and belongs to the upload at the head of the queue, which
    // is the first one started.
    change([](OrsoltCloud& c) {
        c.pending_lap_choice = PendingLapChoice{"token-1", {"lap 1", "lap 2"}};
        c.lap_choice_selection = {0, 1};
    });
    channel->posted.clear();

    // The upload at the back does not own the lap choice. Cancelling it sets its flag and changes
    // its message, but the choice stays and no command is sent.
    cancel(back);
    EXPECT_TRUE(state().running_uploads.at(back)->load());
    EXPECT_TRUE(state().pending_lap_choice);
    EXPECT_EQ(progress(back).message, "Cancelling...");
    EXPECT_TRUE(channel->posted.empty());

    cancel(front);
    // The second cancel finds the choice already withdrawn. Sending the command again would show
    // up as a second WithdrawLapChoice below.
    cancel(front);
    EXPECT_TRUE(state().running_uploads.at(front)->load());
    EXPECT_FALSE(state().pending_lap_choice);
    EXPECT_TRUE(state().lap_choice_selection.empty());
    EXPECT_EQ(state().status_text, "Cancelling upload...");
    ASSERT_EQ(channel->of<WithdrawLapChoice>().size(), 1u);
    EXPECT_EQ(channel->of<WithdrawLapChoice>()[0]->token, "token-1");
    EXPECT_TRUE(progress(front).cancel_requested);

    cancel(99);  // not running: nothing happens
    // Still the single withdrawal from before: an unknown id adds no command.
    EXPECT_EQ(channel->posted.size(), 1u);
}

// Downloads are operations of their own: one started, or one whose copy is already on disk, while
// an upload waits for its lap choice leaves that upload at the head of the queue, so its choice
// and its cancel stay its own.
TEST_F(CancelTest, DownloadsStayOutOfTheUploadQueue) {
    const std::uint64_t upload = start_upload();
    change([](OrsoltCloud& c) {
        c.pending_lap_choice = PendingLapChoice{"token-1", {"lap 1"}};
        c.lap_choice_selection = {0};
    });
    ManagedDownloads downloads;
    // The folders must be set before local_path is asked for the recorded copy's place further
    // down.
    downloads.folder = folder / "downloads";
    downloads.data_root = folder;
    const ManagedResourceKey present{.environment = "production",
                                     .user_id = "u-1",
                                     .team_id = "team-1",
                                     .kind = ManagedResourceKind::TrackDefinition,
                                     .resource_id = "td-1"};
    ManagedDownload recorded;
    recorded.key = present;
    recorded.name = "Ring";
    recorded.relative_path = "ring.ktrck";
    downloads.downloads.push_back(recorded);
    const auto copy = downloads.local_path(downloads.downloads.front());
    ASSERT_TRUE(copy);
    // The recorded file really has to be on disk, since the first download below is expected to
    // end without a command because its copy is present.
    std::filesystem::create_directories(copy->parent_path());
    std::ofstream(*copy) << "track";
    auto store = w.app.new_entity_with(std::move(downloads));
    // The same key apart from the resource id, and with neither a record nor a file, so this is
    // the one that needs a real download.
    ManagedResourceKey absent = present;
    absent.resource_id = "td-2";
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.managed_downloads = store;
        c.start_managed_download({.key = present, .user_name = "", .team_name = "", .name = "Ring"},
                                 cx);
        c.start_managed_download({.key = absent, .user_name = "", .team_name = "", .name = "Spa"},
                                 cx);
    });
    // Two downloads were asked for and one command was sent: the one whose copy is on disk needs
    // no runtime.
    ASSERT_EQ(channel->of<StartManagedDownload>().size(), 1u);
    const std::uint64_t download = channel->of<StartManagedDownload>()[0]->operation_id;
    EXPECT_NE(download, upload);
    // Neither download may enter this queue, because the lap choice is tied to whatever stands at
    // its head.
    EXPECT_EQ(state().upload_queue, (std::deque<std::uint64_t>{upload}));
    // Downloads share the map of cancel flags with uploads, so it holds two entries while the
    // queue holds one.
    EXPECT_EQ(state().running_uploads.size(), 2u) << "the running download can be cancelled";

    cancel(upload);
    EXPECT_FALSE(state().pending_lap_choice) << "the waiting upload's choice is withdrawn";
    ASSERT_EQ(channel->of<WithdrawLapChoice>().size(), 1u);
    // Cancelling the upload must leave the download's flag alone.
    EXPECT_FALSE(state().running_uploads.at(download)->load());
}

TEST_F(CancelTest, TheUploadsCardShowsItsProgressAndItsCancelButtonCancelsIt) {
    std::uint64_t id = start_upload();
    change([&](OrsoltCloud& c) {
        // Puts an out of range value straight into the stored card; 140 must be drawn as 100%, so
        // the clamping happens when the card is shown.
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
    // The card is updated in place: a cancel must not add a second notification.
    EXPECT_EQ(w.app.read(w.root().notification_list()).notifications().size(), 1u);
    // A second click finds the button off: the cancel is under way.
    const auto* again = w.button("Cancel");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(again->info.state.disabled);

    // Once the upload has its outcome the card has neither bar nor button.
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        // An outcome replaces the progress under the same operation id, and with it go the bar and
        // the Cancel button.
        c.show_operation_status(
            id, CloudNotificationContent{CloudOutcome{.label = "Lap", .message = "Uploaded"}}, cx);
    });
    EXPECT_EQ(w.button("Cancel"), nullptr);
    EXPECT_EQ(w.node(kui::AccessRole::progress_bar, "Progress"), nullptr);
    EXPECT_EQ(w.button("Open"), nullptr) << "nothing the web app could show";
    // Moves the test clock on by 30 seconds, enough to reveal a card that hides itself after a
    // short time.
    w.test_app.advance_clock(std::chrono::seconds(30));
    w.settle();
    EXPECT_EQ(w.app.read(w.root().notification_list()).notifications().size(), 1u)
        << "the outcome stays until it is dismissed";

    // An outcome that names what the upload made opens its page.
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        c.show_operation_status(id,
                                CloudNotificationContent{CloudOutcome{
                                    .label = "Lap",
                                    .message = "Uploaded",
                                    .open_url = "https://app.orsolt-telemetry.com/laps/lap-9"}},
                                cx);
    });
    // The button depends on open_url: the outcome before had none and showed no Open.
    EXPECT_NE(w.button("Open"), nullptr);
}

// A failed operation's card tells the failure in the user's words, not the runtime's raw text;
// a text no rule knows is shown as it is, ending in one full stop.
TEST_F(CancelTest, AFailedOperationsCardTellsTheFailureInTheUsersWords) {
    // The first two raw texts are replaced as a whole, one for a transport error and one for a
    // code inside the message. The third matches no rule and only gains its full stop.
    const struct {
        const char* raw;
        const char* shown;
    } cases[] = {
        {"transfer request failed: error sending request for url (https://storage/x)",
         "The connection was interrupted. Check your connection and try again."},
        {"Upload rejected: storage_quota_exceeded",
         "This upload does not fit in your team's available Orsolt Cloud storage. Delete stored "
         "files or cancel uploads in progress to free space, then try again."},
        {"The lap import is failed", "The lap import is failed."},
    };
    for (const auto& c : cases) {
        // Each case starts an upload of its own, so its outcome lands on a new card and not on one
        // that already shows another failure.
        const std::uint64_t id = start_upload();
        run([&](OrsoltCloud& cloud, kui::Context<OrsoltCloud>& cx) {
            cloud.show_operation_status(
                id,
                CloudNotificationContent{CloudOutcome{
                    .kind = orsolt::ui::NotificationKind::Error, .label = "Lap", .message = c.raw}},
                cx);
        });
        // Collects the cards' drawn texts into one string, so the checks look for a part of it and
        // do not compare the whole. In the third case the shown text begins with the raw one; the
        // added space separates "failed." from "failed ".
        const std::string told = testing::drawn_card_texts(w);
        EXPECT_NE(told.find(c.shown), std::string::npos) << c.raw;
        // Each drawn line ends in a space: the raw text is never shown as it is.
        EXPECT_EQ(told.find(std::string(c.raw) + " "), std::string::npos) << c.raw;
    }
}

TEST_F(CancelTest, CancellingWithoutARuntimeStillSetsTheFlagAndStatus) {
    std::uint64_t id = start_upload();
    // A lap choice is pending but there is no runtime to withdraw it from. The cancel must get
    // past that and still do its local part.
    change([](OrsoltCloud& c) {
        c.pending_lap_choice = PendingLapChoice{"token-1", {}};
        c.runtime.reset();
    });
    // Drops the start command, so that an empty list afterwards means the cancel sent nothing.
    channel->posted.clear();
    cancel(id);
    EXPECT_TRUE(state().running_uploads.at(id)->load());
    EXPECT_EQ(state().status_text, "Cancelling upload...");
    EXPECT_TRUE(channel->posted.empty());
}

TEST_F(CancelTest, AClosedRuntimeChannelDropsTheCommandWithAWarningThatNamesWhatItRefused) {
    struct Case {
        CloudCommand command;
        std::string warning;
    };
    // Downloads and both upload commands are named in their warnings; the other commands share the
    // general wording.
    const Case cases[] = {
        {LoadTeamResources{}, "Orsolt Cloud runtime stopped before accepting a command"},
        {WithdrawLapChoice{"token-1"}, "Orsolt Cloud runtime stopped before accepting a command"},
        {StartManagedDownload{}, "Orsolt Cloud runtime stopped before accepting a download"},
        {StartFileUpload{}, "Orsolt Cloud runtime stopped before accepting an upload"},
        {StartFilesUpload{}, "Orsolt Cloud runtime stopped before accepting an upload"},
    };
    channel->closed = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.warning);
        // A new sink for each case keeps earlier warnings out, so exactly one record is expected
        // each time.
        auto ring = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(8);
        telemetry::set_module_log_sinks({ring});
        // Opens the logger to all levels, so that a level set elsewhere cannot hide the warning or
        // an unwanted extra record.
        telemetry::module_logger(cloud_runtime_log_target)->set_level(spdlog::level::trace);
        EXPECT_FALSE(state().runtime->send_command(c.command));
        auto records = ring->last_raw();
        // The log sinks are shared by the whole process, so they are reset before the first
        // ASSERT. A failure then cannot leave this ring attached for later tests. The records are
        // copies that own their text and stay readable.
        telemetry::set_module_log_sinks({});
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].level, spdlog::level::warn);
        EXPECT_EQ(std::string(records[0].payload.begin(), records[0].payload.end()), c.warning);
        EXPECT_EQ(std::string(records[0].logger_name.begin(), records[0].logger_name.end()),
                  cloud_runtime_log_target);
    }
}

// A finished upload leaves no running transfer of its resource in the transfers' rows, and is
// announced with the resource it made.
TEST_F(UploadConfirmationTest, AFinishedUploadIsAnnouncedWithTheResourceItMade) {
    CloudResourceIdentity done{.id = "lap-9", .texts = {"Lap 9"}, .detail = "laps", .flag = false};
    const ManagedResourceKey uploaded{.environment = "production",
                                      .user_id = "u-1",
                                      .team_id = "team-1",
                                      .kind = ManagedResourceKind::Lap,
                                      .resource_id = "lap-9"};
    // Differs from the finished lap in its resource id alone, so clearing too much, such as the
    // whole team's transfers, would be noticed.
    ManagedResourceKey other = uploaded;
    other.resource_id = "lap-10";
    ManagedDownloads downloads;
    downloads.mark_in_progress(uploaded, "Uploading...");
    downloads.mark_in_progress(other, "Downloading...");
    auto store = w.app.new_entity_with(std::move(downloads));
    change([&](OrsoltCloud& c) { c.managed_downloads = store; });
    std::vector<CloudResourceIdentity> announced;
    auto subscription = w.app.subscribe<CloudUploadFinished>(
        cloud, [&](const OrsoltCloudEntity&, const CloudUploadFinished& e, kui::App&) {
            announced.push_back(e.resource);
        });
    bool refreshed = false;
    // Observes the store from before the upload completes: clearing the mark must also notify, or
    // the rows on screen would keep showing the transfer.
    auto observed = w.app.observe(
        store, [&](const kui::Entity<ManagedDownloads>&, kui::App&) { refreshed = true; });
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.complete_upload(done, cx); });
    EXPECT_EQ(announced, std::vector<CloudResourceIdentity>{done});
    EXPECT_FALSE(store.read(w.app).download_in_progress(uploaded));
    EXPECT_TRUE(store.read(w.app).download_in_progress(other));
    EXPECT_TRUE(refreshed);
}

// Loaded data is written into a file before it is uploaded: the notification follows the export
// from "Exporting..." to its last report, then the runtime gets the file to upload and remove.
TEST_F(UploadConfirmationTest, LoadedDataIsExportedThenUploadedAsTheFileItsExportWrote) {
    sign_in(teams(1), "team-1");
    // Has to be set before confirm_lap, which starts the export straight away for an account with
    // one team.
    hold_exports = true;
    confirm_lap();
    ASSERT_EQ(held.size(), 1u);
    // The upload takes its id and its place in the queue when the export starts, not when the file
    // is ready.
    ASSERT_EQ(state().upload_queue, (std::deque<std::uint64_t>{1}));
    // Looks the card up again and returns a copy on each call, so every check sees the state after
    // the latest report.
    const auto shown = [&] {
        return std::get<CloudProgress>(state().operation_notifications.at(1).content.state);
    };
    EXPECT_EQ(shown().label, "Spa - Lap 7");
    EXPECT_EQ(shown().message, "Exporting...");
    EXPECT_EQ(shown().detail, std::nullopt);
    EXPECT_FLOAT_EQ(shown().progress, 0);
    EXPECT_TRUE(channel->posted.empty()) << "nothing is uploaded before the file is written";

    // This reference stays good because no further export starts in this test.
    HeldExport& running = held[0];
    running.report(ExportProgress{.per_mille = 999}, w.app);
    // The export fills the first 20 percent of the bar: 999 of 1000 gives 0.999 * 20 = 19.98. The
    // later report of 500 would give 10 and is ignored for being lower.
    EXPECT_FLOAT_EQ(shown().progress, 19.98f);
    running.report(ExportProgress{.per_mille = 500}, w.app);
    EXPECT_FLOAT_EQ(shown().progress, 19.98f) << "the bar never moves back";
    running.report(ExportStage{.text = "Writing laps..."}, w.app);
    EXPECT_EQ(shown().message, "Writing laps...");
    running.report(ExportProgress{.per_mille = 1000}, w.app);
    EXPECT_FLOAT_EQ(shown().progress, 20);
    // Once 1000 has been reported, later stage texts are dropped and the message stays as it was.
    running.report(ExportStage{.text = "late"}, w.app);
    EXPECT_EQ(shown().message, "Writing laps...") << "the export's last report was its 1000";

    // The held export wrote nothing, so the test makes the file itself before handing its path to
    // done.
    const auto file = exported_file();
    running.done(file, w.app);
    const auto uploads = uploads_of_kind(upload_kind_laps);
    ASSERT_EQ(uploads.size(), 1u);
    // The command keeps the id given at the start, so the runtime's reports reach the card that
    // already showed the export.
    EXPECT_EQ(uploads[0]->upload_id, 1u);
    EXPECT_EQ(uploads[0]->upload.team.id, "team-1");
    EXPECT_EQ(uploads[0]->cancel, held[0].cancel) << "one cancel flag for export and upload";
    const auto& request = std::get<FileUploadRequest>(uploads[0]->upload.request);
    EXPECT_EQ(request.data_file, file);
    EXPECT_TRUE(request.temporary);
    EXPECT_EQ(request.display_name, "Spa - Lap 7") << "it goes by the name it is shown under";
    EXPECT_EQ(state().upload_queue, (std::deque<std::uint64_t>{1})) << "the runtime ends it";
}

// A loaded lap is measured against the current track: its file goes with the exported laps, so
// the cloud gets a track for them; without a current track nothing goes beside them.
TEST_F(UploadConfirmationTest, ALoadedLapTakesTheCurrentTracksFileAlong) {
    sign_in(teams(1), "team-1");
    // The smallest track the test needs: two points and one sector. What goes up is the file named
    // by source_path, not this object.
    const auto track = std::make_shared<const telemetry::Track>(telemetry::Track(
        47.2, 14.76, {{47.2, 14.76}, {47.201, 14.76}},
        {telemetry::Sector{.name = std::nullopt, .start_point = {47.2, 14.76}}}, "Ring West"));
    w.app.set_global(
        GlobalTrack{.track = CurrentTrack{.track = track, .source_path = "/tracks/ring.ktrck"}});
    confirm_lap();
    // Clears the current track, so the second lap shows that the earlier path is not carried over.
    w.app.set_global(GlobalTrack{});
    confirm_lap();
    const auto uploads = uploads_of_kind(upload_kind_laps);
    ASSERT_EQ(uploads.size(), 2u);
    const auto& with_track = std::get<FileUploadRequest>(uploads[0]->upload.request);
    EXPECT_EQ(with_track.further_files, std::vector<std::filesystem::path>{"/tracks/ring.ktrck"});
    EXPECT_TRUE(with_track.temporary);
    EXPECT_TRUE(std::get<FileUploadRequest>(uploads[1]->upload.request).further_files.empty());
}

// A loaded outing carries the current track's file it was timed on: it goes up beside the
// exported outing.
TEST_F(UploadConfirmationTest, ALoadedOutingTakesTheTrackFileItCarriesAlong) {
    // Even with a single team the outing opens its dialog, which is why the test has to click
    // Upload.
    sign_in(teams(1), "team-1");
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) {
        // The track's path is part of the request here. This test sets no current track, unlike
        // the lap test, where the path comes from there.
        c.confirm_outing_upload(
            {.subject = subject("Morning run"), .track_file = "/tracks/ring.ktrck"}, w.window, cx);
    });
    ASSERT_TRUE(w.click("Upload"));
    const auto uploads = uploads_of_kind(upload_kind_outing);
    ASSERT_EQ(uploads.size(), 1u);
    const auto& request = std::get<FileUploadRequest>(uploads[0]->upload.request);
    EXPECT_EQ(request.further_files, std::vector<std::filesystem::path>{"/tracks/ring.ktrck"});
    EXPECT_TRUE(request.temporary);
    EXPECT_EQ(request.display_name, "Morning run");
}

TEST_F(UploadConfirmationTest, AnExportThatEndsWithoutAFileEndsItsUploadWithItsMessage) {
    sign_in(teams(1), "team-1");
    hold_exports = true;
    confirm_lap();
    confirm_lap();
    ASSERT_EQ(held.size(), 2u);
    // Only the second upload is cancelled. Both exports then end without a file, but the cancelled
    // one must finish as Info and the other as Error.
    run([&](OrsoltCloud& c, kui::Context<OrsoltCloud>& cx) { c.cancel_upload(2, cx); });
    held[1].report(ExportCancelling{}, w.app);
    // The failure arrives as the unexpected value of done, and its text becomes the card's message
    // unchanged.
    held[0].done(std::unexpected(std::string("Failed to prepare lap data: disk full")), w.app);
    held[1].done(std::unexpected(std::string("The export was cancelled.")), w.app);
    for (const auto& [id, kind, message] :
         {std::tuple{1, orsolt::ui::NotificationKind::Error,
                     "Failed to prepare lap data: disk full"},
          std::tuple{2, orsolt::ui::NotificationKind::Info, "The export was cancelled."}}) {
        const auto& outcome = std::get<CloudOutcome>(
            state().operation_notifications.at(static_cast<std::uint64_t>(id)).content.state);
        EXPECT_EQ(outcome.kind, kind) << id;
        EXPECT_EQ(outcome.message, message);
    }
    // No runtime command was sent for these uploads, so the desk itself has to take them out of
    // the queue and drop their cancel flags.
    EXPECT_TRUE(state().upload_queue.empty());
    EXPECT_TRUE(state().running_uploads.empty());
    EXPECT_TRUE(channel->posted.empty());
}

TEST_F(UploadConfirmationTest, AnUploadOfLoadedDataIsNamedByItsSubjectElseByItsKind) {
    sign_in(teams(1), "team-1");
    hold_exports = true;
    struct Case {
        std::string name;
        bool outing;
        std::string shown;
    };
    // Blanks around a name are trimmed, the no-break space included. If nothing is left, an outing
    // becomes "Unnamed outing" and a lap simply "lap".
    const Case cases[] = {{"  Spa \u00a0", true, "Spa"},
                          {" \t ", true, "Unnamed outing"},
                          {"", false, "lap"},
                          {"Spa - Lap 3", false, "Spa - Lap 3"}};
    for (const Case& c : cases) {
        run([&](OrsoltCloud& cloud, kui::Context<OrsoltCloud>& cx) {
            // The request is left empty because the file is not known until the export is done.
            // The exports are held, so all four uploads are still queued at the end.
            cloud.start_local_upload(subject(c.name),
                                     {.kind = c.outing ? upload_kind_outing : upload_kind_laps,
                                      .request = FileUploadRequest{},
                                      .team = teams(1)[0],
                                      .choices = {}},
                                     cx);
        });
        EXPECT_EQ(state().operation_label(state().last_upload_id, ""), c.shown) << c.name;
    }
    // Two uploads started one after the other are queued in that order.
    EXPECT_EQ(state().upload_queue, (std::deque<std::uint64_t>{1, 2, 3, 4}));
}

// A track definition's upload is shown under the name of the track its file holds; a track
// without a name, or a file that is no track, under the file's name.
TEST_F(UploadConfirmationTest, ATrackUploadIsNamedByTheTrackItsFileHolds) {
    sign_in(teams(1), "team-1");
    testing::TemporaryFolder tracks;
    // Saves a small valid track under the given name. It uses EXPECT because it returns the path,
    // and an ASSERT would need a void function.
    const auto saved = [&](std::string file, std::string name) {
        const telemetry::Track track(
            47.2, 14.76, {{47.2, 14.76}, {47.201, 14.76}},
            {telemetry::Sector{.name = std::nullopt, .start_point = {47.2, 14.76}}},
            std::move(name));
        const auto path = tracks.path() / file;
        EXPECT_TRUE(telemetry::save_track_file(track, path));
        return path;
    };
    std::ofstream(tracks.path() / "notes.ktrck") << "not a track";
    const struct {
        std::filesystem::path file;
        std::string shown;
    } cases[] = {{saved("ring.ktrck", " Ring West\u00a0"), "Ring West"},
                 {saved("blank.ktrck", " "), "blank.ktrck"},
                 {tracks.path() / "notes.ktrck", "notes.ktrck"}};
    for (const auto& c : cases) {
        // With one team the upload starts without a dialog, so last_upload_id belongs to this case
        // right after the call.
        run([&](OrsoltCloud& cloud, kui::Context<OrsoltCloud>& cx) {
            cloud.confirm_track_upload({c.file, {}}, w.window, cx);
        });
        EXPECT_EQ(state().operation_label(state().last_upload_id, ""), c.shown) << c.file;
    }
}

TEST_F(UploadConfirmationTest, AFileTheRuntimeNoLongerTakesIsRemoved) {
    sign_in(teams(1), "team-1");
    // The export still runs and writes its file, and only then is the command refused. As the
    // runtime never takes the file over, the cloud has to remove it.
    channel->closed = true;
    confirm_lap();
    // Proves that the export really ran; otherwise the empty folder below would prove nothing.
    ASSERT_EQ(files_written, 1u);
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "the exported file is not left behind";
    // Without a runtime the upload stops earlier, before the export, so the count stays at 1.
    change([](OrsoltCloud& c) { c.runtime.reset(); });
    confirm_lap();
    EXPECT_EQ(files_written, 1u) << "without a runtime nothing is exported";
}

}  // namespace
}  // namespace kelvanor::desk
