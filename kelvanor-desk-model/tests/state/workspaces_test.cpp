// The operations on the user's workspaces over the real state and a real store folder: creating,
// switching, renaming, duplicating and deleting, each as the list, the program and the files
// show it.
#include "kelvanor-desk-model/state/workspaces.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <fstream>

#include "kelvanor-application/records/pages/persisted_page_records.hpp"
#include "kelvanor-desk-model/persistence/workspace_writer.hpp"
#include "kelvanor-desk-model/state/app_globals.hpp"
#include "kelvanor-desk-model/state/app_settings.hpp"
#include "kelvanor-desk-model/state/cursor.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/workspace_document.hpp"
#include "kelvanor-desk-model/state/workspace_exchange.hpp"
#include "kelvanor-desk-model/state/workspace_store.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using application::Json;
using namespace std::chrono_literals;

// Runs the workspace operations against a test app whose files live in a temporary folder. The
// constructor opens the last workspace as a program start would; tests then call the operations,
// settle the app, and compare the list in memory with the files in `store`. Only `persistence` is
// handed to the app, so the tests rely on the workspaces landing in the folder `workspaces` beside
// it. Members are destroyed in reverse order, so the app goes before the writer and the folder
// goes last. Two callbacks capture `this`, so a run must stay where it was built.
struct WorkspacesRun {
    testing::TemporaryFolder folder;
    fs::path persistence = folder.path() / "persistence";
    fs::path store = folder.path() / "workspaces";
    PreferencesWriter writer{[this] { return persistence; }};
    kui::TestApp test_app;
    kui::App& app = test_app.app();
    std::vector<std::string> messages;

    WorkspacesRun() {
        init_app_globals(app, PersistentStorage::load_from({.own = persistence}, writer));
        register_state_areas(app);
        app.set_global(WorkspaceHooks{});
        open_last_workspace(app);
        // Messages are collected from here on; one raised while the last workspace was being
        // opened above would not reach `messages`.
        app.update(app.global<WorkspacesEntity>().entity, [this](Workspaces& w, auto&) {
            w.show_message = [this](kui::App&, const std::string& text) {
                messages.push_back(text);
            };
        });
        settle();
    }
    // The body runs before any member is destroyed, so the preferences still waiting are written
    // while the temporary folder exists.
    ~WorkspacesRun() { EXPECT_TRUE(writer.flush_with_deadline(10s)); }
    // Creating and opening are followed by this before their results are read, while renaming and
    // removing are checked directly after the call.
    void settle() { test_app.run_until_parked(); }
    const Workspaces& workspaces() { return app.global<WorkspacesEntity>().entity.read(app); }
    std::string active() { return workspaces().active.value_or(""); }
    // Matches the name exactly, letter case included. A missing name fails the test without
    // stopping it, and the empty id returned then goes on into the calls that follow.
    std::string id_named(std::string_view name) {
        for (const auto& entry : workspaces().entries)
            if (entry.name == name)
                return entry.id;
        ADD_FAILURE() << "no workspace " << name;
        return {};
    }
    std::vector<std::string> names() {
        std::vector<std::string> names;
        for (const auto& entry : workspaces().entries)
            names.push_back(entry.name);
        return names;
    }
    // Waits for the writer of the workspace files, which is not the `writer` member that holds the
    // preferences. A failed ASSERT leaves only this helper, so the calling test carries on.
    void flush() { ASSERT_TRUE(workspaces().writer->flush(10s)); }
    // Flushes first, so that writes already sent are in the file before it is read. It does not
    // save the open workspace: a change that was never sent does not show here. A missing file
    // gives a null value and a broken one a discarded value, instead of an exception.
    Json on_disk(const std::string& id) {
        flush();
        std::ifstream in(store / (id + ".kws"));
        return in ? Json::parse(in, nullptr, false) : Json();
    }
    void set_units(UnitSet units) {
        app.update(app.global<AppSettingsEntity>().entity,
                   [&](AppSettings& settings, kui::Context<AppSettings>& cx) {
                       set_unit_set(settings, cx, units);
                   });
    }
    UnitSet units() { return read_app_settings(app).unit_set; }
};

TEST(Workspaces, CreatingGivesAUniqueNameAndOpensTheNewWorkspaceWithDefaults) {
    WorkspacesRun run;
    run.set_units(UnitSet::Imperial);
    const std::string first = run.active();
    // The trailing blank is dropped and letter case is ignored in the comparison: "default "
    // becomes "default", which clashes with "Default", so it is numbered "default 2" and keeps the
    // case it was typed in.
    Workspaces::create(run.app, "default ");
    run.settle();
    EXPECT_EQ(run.names(), (std::vector<std::string>{"Default", "default 2"}));
    EXPECT_EQ(run.active(), run.id_named("default 2"));
    // Imperial was set in the workspace left behind, so Metric shows that the new one started from
    // defaults and not from the current state.
    EXPECT_EQ(run.units(), UnitSet::Metric);
    // The workspace that was open was saved as it was left.
    EXPECT_EQ(run.on_disk(first)["settings"]["unit_set"], "Imperial");
    // The index is read without a flush of its own; the `on_disk` call just above has already
    // waited for the writes.
    const auto index = read_workspace_index([&] {
        std::ifstream in(run.store / "index.json");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }());
    ASSERT_TRUE(index.has_value());
    EXPECT_EQ(index->active, run.active());
    EXPECT_EQ(index->workspaces, run.workspaces().entries);
}

TEST(Workspaces, SwitchingPutsEachWorkspacesStateBack) {
    WorkspacesRun run;
    const std::string first = run.active();
    run.set_units(UnitSet::Imperial);
    Workspaces::create(run.app, "Race");
    run.settle();
    ASSERT_EQ(run.units(), UnitSet::Metric);
    Workspaces::open(run.app, first);
    run.settle();
    EXPECT_EQ(run.active(), first);
    EXPECT_EQ(run.units(), UnitSet::Imperial);
    // Opening the open workspace or one that is not listed does nothing.
    Workspaces::open(run.app, first);
    Workspaces::open(run.app, "ffff");
    run.settle();
    // Neither request may change the open workspace, and neither counts as an error worth a
    // message.
    EXPECT_EQ(run.active(), first);
    EXPECT_TRUE(run.messages.empty());
}

// A workspace that holds no track opens without one: the track of the workspace left behind
// does not follow into it, and comes back with its own workspace.
TEST(Workspaces, AWorkspaceWithoutATrackOpensWithNone) {
    WorkspacesRun run;
    const std::string first = run.active();
    telemetry::Track track(50.0, 8.0, {{50.0, 8.0}, {50.001, 8.0}, {50.001, 8.001}},
                           {{std::string("S1"), {50.0, 8.0}}}, "Circuit");
    track_state::set_track(CurrentTrack{.track = std::make_shared<const telemetry::Track>(track)},
                           false, false, run.app);
    // Gives "none" both when no current track is set and when one is set that holds no track.
    auto current_track = [&]() -> std::string {
        const auto& global = run.app.global<GlobalTrack>().track;
        return global && global->track ? global->track->name() : "none";
    };
    Workspaces::create(run.app, "Race");
    run.settle();
    EXPECT_EQ(current_track(), "none");
    Workspaces::open(run.app, first);
    run.settle();
    EXPECT_EQ(current_track(), "Circuit");
    // Race is opened a second time, now from its saved document and with Circuit in place, so the
    // missing track has to be cleared on switching too and not just on creation.
    Workspaces::open(run.app, run.id_named("Race"));
    run.settle();
    EXPECT_EQ(current_track(), "none");
}

// The pages of an opened workspace come after its track, so that they open over it.
TEST(Workspaces, TheTrackIsInPlaceWhenThePagesAreRestored) {
    WorkspacesRun run;
    const std::string first = run.active();
    std::vector<std::string> track_at_pages;
    WorkspaceHooks hooks;
    hooks.new_layout = [](const kui::App&) {
        return Json{{"pages", Json::array()}, {"active_page", 0}};
    };
    // Notes the track at the moment the pages are restored; a check after settling could not tell
    // which of the two came first.
    hooks.restore_layout = [&](kui::App& a, const Json&) {
        const auto& global = a.global<GlobalTrack>().track;
        track_at_pages.push_back(global && global->track ? global->track->name() : "none");
    };
    // The hooks are replaced after the run has opened its first workspace, so only the create and
    // the open below are recorded.
    run.app.set_global(std::move(hooks));
    telemetry::Track track(50.0, 8.0, {{50.0, 8.0}, {50.001, 8.0}, {50.001, 8.001}},
                           {{std::string("S1"), {50.0, 8.0}}}, "Circuit");
    track_state::set_track(CurrentTrack{.track = std::make_shared<const telemetry::Track>(track)},
                           false, false, run.app);
    Workspaces::create(run.app, "Race");
    run.settle();
    Workspaces::open(run.app, first);
    run.settle();
    EXPECT_EQ(run.messages, std::vector<std::string>{});
    // Creating Race clears Circuit before its pages come, giving "none"; going back restores
    // Circuit first, giving "Circuit". With the pages restored ahead of the track, the two entries
    // would be the other way round.
    EXPECT_EQ(track_at_pages, (std::vector<std::string>{"none", "Circuit"}));
}

TEST(Workspaces, AWorkspaceWhoseFileIsGoneOpensFromMemoryOrIsReported) {
    WorkspacesRun run;
    const std::string first = run.active();
    Workspaces::create(run.app, "Race");
    run.settle();
    const std::string race = run.active();
    // Without this wait, a save still in the queue could put the file back after it is removed.
    run.flush();
    // Opened in this run: it is kept in memory.
    fs::remove(run.store / (first + ".kws"));
    Workspaces::open(run.app, first);
    run.settle();
    EXPECT_EQ(run.active(), first);
    // Never opened in this run (a new run reads the list from the index).
    run.flush();
    fs::remove(run.store / (race + ".kws"));
    // Drops the document held in memory as well. With its file already gone, nothing is left to
    // open Race from, which is the state this half of the test needs.
    run.app.update(run.app.global<WorkspacesEntity>().entity,
                   [&](Workspaces& w, auto&) { w.documents.erase(race); });
    // Changed after the last save, so the checks at the end can tell whether the failed open kept
    // this state and sent it to disk.
    run.set_units(UnitSet::Imperial);
    Workspaces::open(run.app, race);
    run.settle();
    EXPECT_EQ(run.active(), first);
    ASSERT_EQ(run.messages.size(), 1u);
    EXPECT_TRUE(run.messages[0].starts_with("Couldn't open the workspace: ")) << run.messages[0];
    // The open workspace stays, saved as it is.
    EXPECT_EQ(run.units(), UnitSet::Imperial);
    EXPECT_EQ(run.on_disk(first)["settings"]["unit_set"], "Imperial");
}

TEST(Workspaces, RenamingNormalizesTheNameAndRefusesEmptyOrTakenNames) {
    WorkspacesRun run;
    Workspaces::create(run.app, "Laps");
    run.settle();
    const std::string laps = run.id_named("Laps");
    const std::string first = run.id_named("Default");
    // The outer blanks go and the inner run of space, tab and space becomes one space, giving
    // "Race day". A rename returns the text of the refusal, or nothing when there is none to
    // report.
    EXPECT_EQ(Workspaces::rename(run.app, laps, "  Race \t day "), std::nullopt);
    EXPECT_EQ(run.names(), (std::vector<std::string>{"Default", "Race day"}));
    EXPECT_EQ(Workspaces::rename(run.app, laps, " \t"), "Enter a name.");
    EXPECT_EQ(Workspaces::rename(run.app, laps, "DEFAULT"), "Another workspace has this name.");
    // A workspace does not clash with itself, so a change of letter case alone is accepted,
    // although the same name was refused for the other workspace one line earlier.
    EXPECT_EQ(Workspaces::rename(run.app, first, "DEFAULT"), std::nullopt);
    EXPECT_EQ(run.names(), (std::vector<std::string>{"DEFAULT", "Race day"}));
    EXPECT_FALSE(Workspaces::is_name_available(run.app, "race DAY"));
    // The id given last is left out of the comparison, so a workspace's own name counts as
    // available to it.
    EXPECT_TRUE(Workspaces::is_name_available(run.app, "race DAY", laps));
    EXPECT_FALSE(Workspaces::is_name_available(run.app, "   "));
    // A workspace removed meanwhile: nothing to rename, so the index is not written again.
    run.flush();
    // With the queue emptied and the index removed, a file found here later can only come from a
    // new write.
    const fs::path index = run.store / workspace_index_file;
    ASSERT_TRUE(fs::remove(index));
    EXPECT_EQ(Workspaces::rename(run.app, "no-such-id", "Gone"), std::nullopt);
    run.flush();
    EXPECT_FALSE(fs::exists(index));
    EXPECT_EQ(run.names(), (std::vector<std::string>{"DEFAULT", "Race day"}));
    // The open workspace's document takes the new name with its next save.
    Workspaces::save_active(run.app);
    // Laps was opened when it was created and is still the open workspace, so the save above is
    // the one that writes its document.
    EXPECT_EQ(run.on_disk(laps)["name"], "Race day");
}

TEST(Workspaces, DuplicatesAreNumberedAndCopyTheOpenWorkspacesCurrentState) {
    WorkspacesRun run;
    Workspaces::create(run.app, "Laps");
    run.settle();
    const std::string laps = run.active();
    run.set_units(UnitSet::Imperial);  // not saved yet
    // Two duplicates in a row without settling: the second must already see the name "Laps copy"
    // as taken in order to become "Laps copy 2".
    Workspaces::duplicate(run.app, laps);
    Workspaces::duplicate(run.app, laps);
    run.settle();
    EXPECT_EQ(run.names(),
              (std::vector<std::string>{"Default", "Laps", "Laps copy", "Laps copy 2"}));
    EXPECT_EQ(run.active(), laps);
    const Json copy = run.on_disk(run.id_named("Laps copy"));
    EXPECT_EQ(copy["name"], "Laps copy");
    EXPECT_EQ(copy["settings"]["unit_set"], "Imperial");
    // A workspace that is not open is copied from its saved document.
    Workspaces::duplicate(run.app, run.id_named("Default"));
    run.settle();
    // Default was left with Metric units while the program now shows Imperial, so Metric proves
    // that the copy came from the saved document and not from the current state.
    EXPECT_EQ(run.on_disk(run.id_named("Default copy"))["settings"]["unit_set"], "Metric");
}

// A duplicate's pages are new pages: equal in everything but their identities.
TEST(Workspaces, ADuplicatesPagesShareNoIdentityWithTheOriginals) {
    namespace pages = application::records::pages;
    WorkspacesRun run;
    pages::PersistedTelemetryPage page;
    page.id = application::Uuid::random_v4();
    page.name = "Braking";
    // Starts from the document of a real workspace, so that everything but the name and the layout
    // is as the program writes it.
    Json document = run.on_disk(run.active());
    document["name"] = "Paged";
    document["layout"] =
        application::Record<pages::WorkspaceLayout>::write({.pages = {page}, .active_page = 0});
    const std::string paged = Workspaces::add(run.app, document);
    run.settle();
    Workspaces::duplicate(run.app, paged);
    run.settle();
    const Json original = run.on_disk(paged)["layout"]["pages"];
    const Json copy = run.on_disk(run.id_named("Paged copy"))["layout"]["pages"];
    // Both sizes are asserted before the first page is read, as indexing an empty constant array
    // is undefined.
    ASSERT_EQ(original.size(), 1u);
    ASSERT_EQ(copy.size(), 1u);
    EXPECT_EQ(original[0]["id"], page.id.to_string());
    EXPECT_NE(copy[0]["id"], original[0]["id"]);
    // The new identity must be a well-formed UUID; being different alone would also hold for an
    // empty or damaged one.
    EXPECT_TRUE(application::parse_uuid(copy[0]["id"].get<std::string>()));
    EXPECT_EQ(copy[0]["name"], "Braking");
}

TEST(Workspaces, TheOpenWorkspaceCannotBeDeletedOthersLeaveTheListAndTheDisk) {
    WorkspacesRun run;
    const std::string first = run.active();
    Workspaces::create(run.app, "Race");
    run.settle();
    const std::string race = run.active();
    // Race is the open workspace, so this call must leave the list as it is.
    Workspaces::remove(run.app, race);
    EXPECT_EQ(run.names().size(), 2u);
    run.flush();
    // Makes sure that the file was there, so that its absence below is the work of the removal.
    ASSERT_TRUE(fs::exists(run.store / (first + ".kws")));
    Workspaces::remove(run.app, first);
    EXPECT_EQ(run.names(), std::vector<std::string>{"Race"});
    run.flush();
    EXPECT_FALSE(fs::exists(run.store / (first + ".kws")));
    Workspaces::remove(run.app, "not-listed");
    EXPECT_EQ(run.names(), std::vector<std::string>{"Race"});
}

TEST(Workspaces, TheListIsOrderedByNameInAnyLetterCase) {
    WorkspacesRun run;
    for (const char* name : {"gamma", "Beta", "alpha"}) {
        Workspaces::create(run.app, name);
        run.settle();
    }
    std::vector<std::string> sorted;
    // Ordering by bytes would put the capitals first: Beta, Default, alpha, gamma. The second
    // value is the id of the open workspace, here alpha because it was created last.
    const auto [entries, active] = Workspaces::sorted_entries(run.app);
    for (const auto& entry : entries)
        sorted.push_back(entry.name);
    EXPECT_EQ(sorted, (std::vector<std::string>{"alpha", "Beta", "Default", "gamma"}));
    EXPECT_EQ(active, run.id_named("alpha"));
    EXPECT_EQ(Workspaces::active_name(run.app), "alpha");
}

TEST(WorkspaceExchange, TheExportFileIsNamedSafelyFromTheWorkspacesName) {
    // Each refused character turns into one underscore, with no merging of neighbours: in the
    // fifth case the control character and "<" give two. Outer blanks are dropped, and a name with
    // nothing left becomes "Default". A tab is replaced and not trimmed, so blanks around a tab
    // leave "_".
    const struct {
        const char* name;
        const char* proposed;
    } cases[] = {
        {"Race: day 1/2", "Race_ day 1_2.kws"},
        {"???", "___.kws"},
        {"   ", "Default.kws"},
        {"  \t ", "_.kws"},  // a tab is a control character
        {"a\x01<b>|c*\"d\\", "a__b__c__d_.kws"},
        // U+0080 and U+009F are control characters too; U+00E9 and U+00A0 are not.
        {"x\xc2\x80y\xc2\x9fz", "x_y_z.kws"},
        {"caf\xc3\xa9 \xc2\xa0", "caf\xc3\xa9.kws"},
        // Names that bypassed normalizing (an edited index) lose their outer Unicode blanks.
        {"\xe3\x80\x80Laps\xe2\x80\xaf", "Laps.kws"},
        {"\xc2\xa0\xe2\x80\x82", "Default.kws"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(workspace_export_file_name(c.name), c.proposed) << c.name;
}

// A missing file reads as an empty string, the same as an empty file.
std::string written_text(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// While it lives, no file of the process may grow past `bytes`: a write beyond fails as on a
// full disk (the signal such a write raises is ignored, so the write reports the failure).
struct FileSizeLimit {
    rlimit before{};
    void (*signal_before)(int) = nullptr;
    // The signal is ignored before the limit drops, since its default action ends the process.
    // Only the soft limit is lowered: the hard one stays, because an unprivileged process could
    // not raise it again. The limit holds for the whole process, so an object of this type should
    // live in a small scope.
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &before);
        signal_before = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limited{.rlim_cur = bytes, .rlim_max = before.rlim_max};
        EXPECT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    }
    // Undone in reverse order, so that the signal gets its old handling back only once the low
    // limit is gone.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &before);
        std::signal(SIGXFSZ, signal_before);
    }
};

TEST(WorkspaceExchange, AnExportThatFailsPartWayLeavesTheFileThatWasThere) {
    testing::TemporaryFolder folder;
    const fs::path file = folder.path() / "laps.kws";
    const std::string good = R"({"format":"kelvanor_workspace","version":1})";
    std::ofstream(file, std::ios::binary) << good;
    Json document = Json::object();
    document["format"] = "kelvanor_workspace";
    // Well over the 512 bytes allowed below, while the start of the document still fits: the write
    // fails after it has begun and not at its first byte.
    document["notes"] = std::string(4096, 'x');
    {
        const FileSizeLimit limit(512);
        const auto written = write_workspace_export("Laps", file, document);
        ASSERT_FALSE(written);
        EXPECT_FALSE(written.error().empty());
    }
    EXPECT_EQ(written_text(file), good);
    // Lists whatever the failed export left in the folder, under any name.
    std::vector<fs::path> left;
    for (const auto& entry : fs::directory_iterator(folder.path()))
        left.push_back(entry.path().filename());
    EXPECT_EQ(left, std::vector<fs::path>{"laps.kws"}) << "no temporary file stays behind";
    // Without the limit the same export replaces the file whole.
    ASSERT_TRUE(write_workspace_export("Laps", file, document));
    EXPECT_EQ(Json::parse(written_text(file))["notes"], document["notes"]);
    // The document was given no name, so "Laps" comes from the first argument of the export.
    EXPECT_EQ(Json::parse(written_text(file))["name"], "Laps");
}

// The dialogs answer with the path the test chose (none: cancelled).
void answer_dialogs_with(kui::App& app, std::optional<fs::path> path,
                         std::vector<FileDialogRequest>* asked = nullptr) {
    // Answers at once, inside the request itself, where no path gives an empty list. The path is
    // copied into the callback, but `asked` is kept as a pointer, so the caller's vector must
    // outlive every dialog opened through it.
    app.set_global(FileDialogs{.chooser = [path, asked](const FileDialogRequest& request,
                                                        FileDialogAnswer answer, kui::App&) {
        if (asked != nullptr)
            asked->push_back(request);
        answer(path ? std::vector<fs::path>{*path} : std::vector<fs::path>{});
    }});
}

TEST(WorkspaceExchange, AnExportedWorkspaceComesBackAsANewOneThatOpens) {
    WorkspacesRun run;
    const std::string first = run.active();
    ASSERT_EQ(Workspaces::rename(run.app, first, "Laps"), std::nullopt);
    run.set_units(UnitSet::Imperial);  // not saved yet: the export still carries it
    const fs::path file = run.folder.path() / "laps.kws";
    std::vector<FileDialogRequest> asked;
    answer_dialogs_with(run.app, file, &asked);
    std::vector<std::string> reports;
    const WorkspaceReport report = [&](kui::App&, const std::string& text) {
        reports.push_back(text);
    };
    // No id means the open workspace, with its current state.
    export_workspace(run.app, std::nullopt, report);
    run.settle();
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].title, "Export Workspace");
    EXPECT_EQ(asked[0].suggested_name, "Laps.kws");
    EXPECT_EQ(asked[0].extensions, std::vector<std::string>{"kws"});
    const std::string text = [&] {
        std::ifstream in(file);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }();
    // Checks the text itself, as parsing would hide it: the format is the first key and the file
    // is indented by two spaces.
    ASSERT_TRUE(text.starts_with("{\n  \"format\": \"kelvanor_workspace\",\n")) << text;
    EXPECT_EQ(Json::parse(text)["name"], "Laps");
    EXPECT_EQ(Json::parse(text)["settings"]["unit_set"], "Imperial");

    // Moves the program away from the exported value; otherwise Imperial after the import could
    // simply be what was there before.
    run.set_units(UnitSet::Metric);
    import_workspace_file(run.app, file, report);
    run.settle();
    EXPECT_TRUE(reports.empty());
    // The file carries the name "Laps", which is still taken by the workspace it was exported
    // from, so the import is numbered "Laps 2".
    EXPECT_EQ(run.names(), (std::vector<std::string>{"Laps", "Laps 2"}));
    EXPECT_EQ(run.active(), run.id_named("Laps 2"));
    EXPECT_EQ(run.units(), UnitSet::Imperial);
    // The workspace that was open was saved before the imported one opened.
    EXPECT_EQ(run.on_disk(first)["settings"]["unit_set"], "Metric");
}

TEST(WorkspaceExchange, AFileThatCannotBeImportedIsToldAndChangesNothing) {
    WorkspacesRun run;
    const fs::path newer = run.folder.path() / "newer.kws";
    std::ofstream(newer) << R"({"format":"kelvanor_workspace","version":2,"name":"Laps"})";
    const fs::path missing = run.folder.path() / "missing.kws";
    std::vector<std::string> reports;
    const WorkspaceReport report = [&](kui::App&, const std::string& text) {
        reports.push_back(text);
    };
    import_workspace_file(run.app, newer, report);
    // Settling after each import keeps the reports in the order of the calls, which the checks by
    // position need.
    run.settle();
    import_workspace_file(run.app, missing, report);
    run.settle();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], "Couldn't open " + newer.string() +
                              ": This workspace needs a newer version of Kelvanor.");
    // Only the start is compared, up to where the reason for the failed read begins.
    EXPECT_TRUE(reports[1].starts_with("Couldn't open " + missing.string() + ": ")) << reports[1];
    EXPECT_EQ(run.names(), std::vector<std::string>{"Default"});
    // A cancelled dialog does nothing at all.
    answer_dialogs_with(run.app, std::nullopt);
    // Both actions ask for a path and get an empty answer; the count of reports stays at two, so
    // cancelling is not treated as a failure.
    import_workspace_action(run.app, report);
    export_workspace(run.app, std::nullopt, report);
    run.settle();
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(run.names(), std::vector<std::string>{"Default"});
}

}  // namespace
}  // namespace kelvanor::desk
