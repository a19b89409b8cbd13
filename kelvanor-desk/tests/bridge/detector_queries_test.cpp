// A page's detector queried as the assistant queries it: the page's detectors are set by the
// page commands through the foreground loop, the query reads what the window publishes, and the
// evaluation goes to the analysis service: a recording stand-in for the requests' shapes, the
// real worker for the events themselves.
#include "kelvanor-desk/root/detector_queries.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <mutex>

#include "desk_bridge_window.hpp"
#include "files_panel/service_thread.hpp"
#include "kelvanor-application/analysis/analysis_service_submitter.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-desk-model/state/script_settings_store.hpp"
#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk/bridge/outing_sources.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/files_panel/files_panel.hpp"
#include "kelvanor-desk/files_panel/outing_laps.hpp"
#include "kelvanor-desk/page/structural/page_commands.hpp"
#include "kelvanor-desk/page/structural/published_versions.hpp"
#include "script_library_fixture.hpp"
#include "telemetry-lib/scripting/session/script_meta.hpp"
#include "telemetry-lib/telemetry_files/importers/open_telemetry_file.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
using application::ApplicationError;
using application::ErrorCode;
using application::Json;
using application::Uuid;
using testing::DeskBridgeWindow;
namespace ts = telemetry::scripting;

// One event at the outing's first sample, with the speed there and the threshold it read.
constexpr const char* first_sample = R"luau(
return { name = "first sample", kind = "events",
    inputs = { { name = "v", kind = "channel", default = { predefined = "speed" } },
               { name = "threshold", kind = "number", default = 1, setting = "threshold" } },
    on_sample = function(state, sample, emit)
        if not state.done then
            state.done = true
            emit { timestamp = sample.time, type = "first", text = "first",
                   value = { value = sample.channels.v or 0, unit = "m/s" } }
        end
    end }
)luau";

// Names the library's one script, and detector 0 refers to it by this same string. The worker's
// result reports it again as script_path, so all three have to stay equal.
constexpr const char* library_path = "events/first.luau";

// Builds a library of one script. The parsed declaration is dereferenced without a check, so
// first_sample has to stay a script whose declaration parses.
LibraryScripts first_sample_library() {
    auto script = std::make_shared<LibraryScript>();
    script->file_name = library_path;
    script->source = std::make_shared<const std::string>(first_sample);
    script->meta = *ts::parse_script_meta_cached(first_sample, {});
    script->kind = ts::ScriptKind::Events;
    return std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(
        std::vector<std::shared_ptr<const LibraryScript>>{script});
}

// The file name is fixed at one the library does not hold, whatever source is passed in. A
// selection that shows this name therefore got its script from the embedded copy.
Json embedded_script(std::string source) {
    return {{"name", "embedded"},
            {"description", ""},
            {"unit", "None"},
            {"source", source},
            {"file_name", "events/gone.luau"},
            {"args", Json::object()}};
}

// Both script_name and script are taken as Json so that either can be null; the four detectors of
// DetectorWindow come from those combinations.
Json detector(const std::string& id, Json script_name, Json script, bool enabled) {
    return {{"id", id},
            {"script_name", std::move(script_name)},
            {"arguments", Json::object()},
            {"script", std::move(script)},
            {"enabled", enabled}};
}

// With no arguments both bounds are null, which preparation accepts as unbounded and hands on
// unchanged.
Json filter(Json min_value = nullptr, Json max_value = nullptr) {
    return {{"types", Json::array()},
            {"text", ""},
            {"min_value", std::move(min_value)},
            {"max_value", std::move(max_value)},
            {"unit", nullptr}};
}

// The Basic Telemetry page with four detectors: the library's script (disabled), an embedded
// copy of a file the library no longer has, a library file that is missing, and none at all.
// The page overrides the setting "threshold"; the global set has it and "other".
struct DetectorWindow : DeskBridgeWindow {
    DetectorWindow() {
        add_page_change_adapter(app);
        library = first_sample_library();
        // Starts from the page's own persisted form, so the replace below changes only the
        // detectors and the settings. The four detectors are appended: a test that overwrites
        // detectors[1] relies on the page having had none before.
        Json configured = application::write_value<application::Record<PersistedTelemetryPage>>(
            page(0).read(app).to_persisted(app));
        for (int i = 0; i < 4; ++i)
            ids.push_back(Uuid::random_v4().to_string());
        auto& detectors = configured["events"]["detectors"];
        // Disabled on purpose, so the tests can show that a query evaluates a detector whether or
        // not the page has it switched on. Its script is null, which leaves the library as the
        // only place to find the source.
        detectors.push_back(detector(ids[0], library_path, nullptr, false));
        detectors.push_back(
            detector(ids[1], "events/gone.luau", embedded_script(first_sample), true));
        detectors.push_back(detector(ids[2], "events/missing.luau", nullptr, true));
        detectors.push_back(detector(ids[3], nullptr, nullptr, true));
        // The value 7 without a unit differs from the global 3 with "s" in both parts, so the
        // selection shows plainly which of the two was taken.
        configured["settings"] =
            script_settings_json({{"threshold", SettingValue::make(7, std::nullopt)}});
        structural::PageCommandsFeature pages;
        const auto replaced =
            run(pages, "replace", {{"target", page_id()}, {"configuration", configured}});
        // EXPECT and not ASSERT, because a fatal gtest assertion returns from the function and a
        // constructor does not allow that. After a refused replace the test body still runs.
        EXPECT_TRUE(replaced.ok()) << replaced.message();
    }

    std::string page_id() { return page(0).read(app).id.to_string(); }
    // Read from the document at each call, so a query built after a page change carries the
    // revision in force at that moment.
    std::uint64_t revision() { return document("workspace")["revision"].get<std::uint64_t>(); }

    // The window's areas as published, with the global script settings beside them.
    application::PublishedSnapshot snapshot() {
        // The this-> is needed: the new local variable already hides the member function of the
        // same name inside its own initializer.
        application::PublishedSnapshot published = this->published();
        // A fresh id for each call lets a test tell which snapshot a selection was prepared from.
        published.snapshot_id = Uuid::random_v4();
        // No input of first_sample reads "other", so it has to be absent from a prepared
        // selection, while "threshold" competes with the page's own value.
        published.documents["script_settings"] = std::make_shared<const Json>(
            Json{{"settings", script_settings_json({{"threshold", SettingValue::make(3, "s")},
                                                    {"other", SettingValue::make(1, "s")}})}});
        return published;
    }

    // A query that passes every check for detectors 0 and 1, from which the tests change one
    // member at a time. The limit of 128 is the largest accepted, and the empty filter list lets
    // every event through.
    Json query(std::size_t detector_index, const std::string& source) {
        return {{"page", page_id()},
                {"detector", ids[detector_index]},
                {"expected_revision", revision()},
                {"source", source},
                {"start", 0.0},
                {"end", 1.0e6},
                {"offset", 0},
                {"limit", 128},
                {"filters", Json::array()}};
    }

    // Index i holds the id of the i-th detector the constructor appended; query() takes the same
    // index.
    std::vector<std::string> ids;
};

// Flattens success and failure into one string so a table can compare both. The error's code and
// details are lost here, so tests that care about them read the error itself.
std::string refusal(const std::expected<root::PreparedDetectorQuery, ApplicationError>& prepared) {
    return prepared ? "prepared" : prepared.error().message;
}

const std::string window_text =
    "Use an ordered finite time range, 1\u2013128 events and at most sixteen filters.";

// Each case starts from a query that would be accepted and spoils one thing. Where the name says
// "before", it spoils two, and the message expected is that of the check that has to run first.
TEST(DetectorQueries, RefusesInTheOrderOfItsChecks) {
    DetectorWindow w;
    const application::PublishedSnapshot snapshot = w.snapshot();
    const std::string source = Uuid::random_v4().to_string();
    const double infinity = std::numeric_limits<double>::infinity();
    // Replaces or adds top-level members only: "filters" is exchanged as a whole, and a key the
    // query lacks, such as "window", becomes an unknown field.
    const auto with = [&](std::initializer_list<std::pair<const char*, Json>> changes) {
        Json arguments = w.query(0, source);
        for (const auto& [key, value] : changes)
            arguments[key] = value;
        return arguments;
    };
    // Wrong twice over: one filter too many, and an infinite minimum in each. Getting the window
    // message instead of the one about finite bounds shows that the count is checked first.
    const Json seventeen = Json(std::vector<Json>(17, filter(infinity)));
    struct Case {
        const char* name;
        Json arguments;
        std::string refusal;
    };
    // The first case pairs revision + 1 with a limit of 0; were the limit checked first, the
    // answer would be window_text. Limits 0 and 129 lie just outside the accepted 1 to 128, whose
    // two ends are tried further down.
    const std::vector<Case> cases = {
        {"stale revision before a bad window",
         with({{"expected_revision", w.revision() + 1}, {"limit", 0}}),
         "The object changed; inspect it before retrying."},
        {"no events", with({{"limit", 0}}), window_text},
        {"too many events", with({{"limit", 129}}), window_text},
        {"start after end", with({{"start", 2.0}, {"end", 1.0}}), window_text},
        {"infinite end", with({{"end", infinity}}), window_text},
        {"17 filters before their bounds", with({{"filters", seventeen}}), window_text},
        {"infinite maximum", with({{"filters", {filter(nullptr, infinity)}}}),
         "Event value bounds must be finite."},
        {"maximum below minimum", with({{"filters", {filter(2.0, 1.0)}}}),
         "The minimum event value cannot exceed the maximum."},
        {"unknown page", with({{"page", Uuid::random_v4().to_string()}}), "Page no longer exists."},
        {"detector not on the page", with({{"detector", Uuid::random_v4().to_string()}}),
         "The detector is not configured on this page."},
        {"missing library file", with({{"detector", w.ids[2]}}),
         "Script \"events/missing.luau\" is missing from the library."},
        {"no script at all", with({{"detector", w.ids[3]}}), "Choose an event script."},
        {"unknown member", with({{"window", 1}}),
         "unknown field `window`, expected one of `page`, `detector`, `expected_revision`, "
         "`source`, `snapshot`, `reference`, `start`, `end`, `offset`, `limit`, `filters`"},
        {"reference of neither form", with({{"reference", 5}}),
         "data did not match any variant of untagged enum Reference"},
    };
    // EXPECT lets the remaining cases run after a mismatch, and the name tells which one failed.
    for (const Case& c : cases)
        EXPECT_EQ(refusal(root::prepare_detector_query(c.arguments, snapshot)), c.refusal)
            << c.name;

    // The table compares messages only, so the rest of the conflict is checked here: its details
    // carry the revision that was sent, 0, next to the current one.
    const auto stale = root::prepare_detector_query(with({{"expected_revision", 0}}), snapshot);
    ASSERT_FALSE(stale);
    EXPECT_EQ(stale.error().code, ErrorCode::conflict);
    EXPECT_EQ(stale.error().details.at("expected_revision"), 0);
    EXPECT_EQ(stale.error().details.at("actual_revision"), w.revision());

    // Sixteen is the largest number of filters accepted. Each has minimum and maximum at 1.0, so
    // equal bounds count as ordered.
    const Json sixteen = Json(std::vector<Json>(16, filter(1.0, 1.0)));
    // The limits are inclusive: 1 and 128 events pass, and so does a range of zero length at 5.0.
    // An offset of 1,000,000 is not refused at this stage either.
    for (const Json& accepted :
         {with({{"limit", 1}}), with({{"start", 5.0}, {"end", 5.0}}), with({{"filters", sixteen}}),
          with({{"limit", 128}, {"offset", 1'000'000}})})
        EXPECT_EQ(refusal(root::prepare_detector_query(accepted, snapshot)), "prepared")
            << accepted.dump();
}

// Takes away or spoils one source of the answer at a time: the workspace document, the library's
// script, then the detector's embedded copy. The last part calls the feature's two other entry
// points, which both refuse a query.
TEST(DetectorQueries, RefusesWhatThePublishedStateCannotAnswer) {
    DetectorWindow w;
    const std::string source = Uuid::random_v4().to_string();
    // The snapshot is a copy held by the test, so erasing a document from it leaves the window's
    // own state as it was.
    application::PublishedSnapshot unpublished = w.snapshot();
    unpublished.documents.erase("workspace");
    EXPECT_EQ(refusal(root::prepare_detector_query(w.query(0, source), unpublished)),
              "A coherent page configuration has not been published yet.");

    // A library file that failed to read is refused, whatever copy the detector embeds.
    application::PublishedSnapshot broken = w.snapshot();
    // The library's scripts are shared and const, so a copy is changed instead. It keeps its
    // source and declaration, which leaves the error text as the only reason for the refusal.
    auto failed = std::make_shared<LibraryScript>(*w.library->front());
    failed->error = "compile error (line 1): unexpected symbol";
    broken.payloads["scripts"] = application::Payload::of(
        std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(
            std::vector<std::shared_ptr<const LibraryScript>>{failed}));
    EXPECT_EQ(refusal(root::prepare_detector_query(w.query(0, source), broken)),
              "The detector's library source is unavailable or invalid. Reload and inspect it.");

    // An embedded copy too large to send, as a hand-written workspace could hold it.
    const auto with_detector = [&](Json entry) {
        // Writes the entry straight into the published record instead of sending it through the
        // replace command, so the preparation meets whatever the entry holds.
        const application::PublishedSnapshot published = w.snapshot();
        const auto page = application::parse_uuid(w.page_id());
        Json record = structural::published_page_configuration(published, *page)->whole();
        // Slot 1 is the detector that query(1) asks for, so the entry has to carry ids[1]; with
        // another id the answer would be that the detector is not on the page.
        record["events"]["detectors"][1] = std::move(entry);
        return root::prepare_detector_query(
            w.query(1, source), testing::with_saved_record(published, w.page_id(), record));
    };
    // The engine's own words when the embedded copy does not declare itself.
    const auto unreadable =
        with_detector(detector(w.ids[1], nullptr, embedded_script("return {"), true));
    ASSERT_FALSE(unreadable);
    EXPECT_EQ(unreadable.error().code, ErrorCode::invalid_arguments);
    // The source "return {" leaves its table open on the first line. Only the position is matched,
    // since the rest of the wording belongs to the script engine.
    EXPECT_NE(unreadable.error().message.find("line 1"), std::string::npos)
        << unreadable.error().message;
    // As long as the whole limit, so together with the script the selection has to exceed it. The
    // padding follows "--" and is thus a Luau comment: the script still parses, and the refusal
    // comes from its size.
    const std::string padding(root::detector_selection_limit, '-');
    const auto oversized = with_detector(detector(
        w.ids[1], nullptr, embedded_script(std::string(first_sample) + "--" + padding), true));
    ASSERT_FALSE(oversized);
    EXPECT_EQ(oversized.error().code, ErrorCode::limit_exceeded);
    EXPECT_EQ(oversized.error().message,
              "Result exceeds the response limit; paginate or narrow the request.");

    // Built without sources or a submitter, because neither call below may need them: a query is
    // not answered as a plain read, and it has no change to commit.
    root::DetectorQueriesFeature feature({});
    const auto read = feature.read_published("query", Json::object(), nullptr, Json::object());
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code, ErrorCode::unavailable);
    const auto changed = feature.prepare_commit(
        w.snapshot(), {.feature = "detector_events", .operation = "query", .arguments = {}});
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().message, "Detector queries do not change the workspace.");
}

// Pins the selection handed on for evaluation: which page, detector, revision and snapshot it came
// from, and which script text and settings it will run with.
TEST(DetectorQueries, DescribesTheEvaluationWithItsProvenance) {
    DetectorWindow w;
    const application::PublishedSnapshot snapshot = w.snapshot();
    const std::string source = Uuid::random_v4().to_string();
    Json arguments = w.query(0, source);
    arguments["filters"] = {filter(1.0, 2.0), filter()};
    const auto prepared = root::prepare_detector_query(arguments, snapshot);
    ASSERT_TRUE(prepared) << prepared.error().message;
    const Json& selection = prepared->selection;
    std::vector<std::string> keys;
    // Keys are collected in iteration order, so a member that is added, dropped or moved fails the
    // comparison. The expected list is not alphabetical: the order is part of what is checked.
    for (const auto& [key, value] : selection.items())
        keys.push_back(key);
    EXPECT_EQ(keys, (std::vector<std::string>{"page", "detector", "configuration_revision",
                                              "workspace_snapshot", "enabled", "script",
                                              "script_revision", "reference", "start", "end",
                                              "offset", "limit", "filters"}));
    EXPECT_EQ(selection["page"], w.page_id());
    EXPECT_EQ(selection["detector"], w.ids[0]);
    EXPECT_EQ(selection["configuration_revision"], w.revision());
    EXPECT_EQ(selection["workspace_snapshot"], snapshot.snapshot_id.to_string());
    // A disabled detector is evaluated all the same.
    EXPECT_EQ(selection["enabled"], false);
    EXPECT_EQ(selection["script"]["source"], first_sample);
    EXPECT_EQ(selection["script"]["file_name"], library_path);
    // The revision is derived from the script's text alone, and the worker's result is later
    // compared with the same value.
    EXPECT_EQ(selection["script_revision"], testing::source_revision(first_sample));
    // The page's own value wins over the global one; a setting no input reads is left out.
    EXPECT_EQ(selection["script"]["settings"],
              script_settings_json({{"threshold", SettingValue::make(7, std::nullopt)}}));
    // Without a reference in the query the member is still there, holding null.
    EXPECT_EQ(selection["reference"], nullptr);
    EXPECT_EQ(selection["filters"], arguments["filters"]);

    // The embedded copy runs while the library has no such file.
    const auto embedded = root::prepare_detector_query(w.query(1, source), snapshot);
    ASSERT_TRUE(embedded) << embedded.error().message;
    EXPECT_EQ(embedded->selection["script"]["file_name"], "events/gone.luau");
    EXPECT_EQ(embedded->selection["enabled"], true);

    // A bare lap is a reference in the queried outing.
    const std::string lap = Uuid::random_v4().to_string();
    // A random id that belongs to no lap is accepted, since the preparation only carries it along.
    arguments["reference"] = lap;
    const auto referenced = root::prepare_detector_query(arguments, snapshot);
    ASSERT_TRUE(referenced);
    EXPECT_EQ(referenced->selection["reference"], lap);
}

// Records what it is handed and admits it under a fresh job.
class RecordingSubmitter final : public application::AnalysisSubmitter {
  public:
    // The submission is taken by value, so it lives in the coroutine's own frame. Nothing is
    // awaited after the lock is taken, so the lock is not held across a suspension.
    application::Task<std::expected<Uuid, ApplicationError>> submit(
        application::AnalysisSubmission submission) const override {
        std::lock_guard lock(mutex_);
        taken.push_back(std::move(submission));
        co_return Uuid::random_v4();
    }
    // Mutable, like the list below, because the interface declares submit const.
    mutable std::mutex mutex_;
    // Tests read this without the lock, once ask() has returned. A further submission may
    // reallocate the vector, so a reference to an element must not be used after the next ask()
    // that submits.
    mutable std::vector<application::AnalysisSubmission> taken;
};

// The window with outings in its files panel, published to the telemetry sources on the
// service's thread as the program publishes them.
struct OutingWindow : DetectorWindow {
    // Declared before sources and analysis because both are built on its executor; members are
    // destroyed in reverse order, so it also outlives them.
    testing::ServiceThread service;
    std::shared_ptr<application::TelemetrySources> sources =
        application::TelemetrySources::create(service.io.get_executor(), tracker);
    // The window's tracker, so the worker's jobs see assistant access as the window grants it.
    application::AnalysisService analysis = application::AnalysisService::start(
        service.io.get_executor(), KELVANOR_ANALYSIS_PROGRAM, tracker);

    OutingWindow() { publish_loaded_outings(app, sources); }
    // The destructor's body runs before the members are destroyed, so publishing stops while
    // sources and the service's thread still exist.
    ~OutingWindow() { stop_publishing_outings(app); }

    // Opens a test file, adds it to the files panel as an outing and waits until the telemetry
    // sources can capture it. Returns the outing's source id in the text form query() takes.
    std::string load(const char* relative) {
        const std::string path = std::string(KELVANOR_TESTDATA_DIR) + "/" + relative;
        auto opened = telemetry::open_telemetry_file(path);
        EXPECT_TRUE(opened) << relative;
        auto file = std::make_shared<const telemetry::TelemetryFile>(std::move(*opened));
        // The laps are detected before the outing is created, because the next call moves the file
        // away.
        auto detected = detect_outing_laps(file, current_track_handle(app));
        auto outing = create_loaded_outing(app, std::move(file), path, std::move(detected));
        app.update(*files_panel(app), [&](FilesPanel& state, kui::Context<FilesPanel>& cx) {
            add_outing(state, cx, outing);
        });
        const Uuid source = outing.read(app).source;
        // The capture that found the outing published is the one checked: asking again could
        // meet the catalog's lock held by its loop, which answers busy.
        auto captured = sources->capture_snapshot(source, std::nullopt);
        // Each round runs the window's pending work and then sleeps 2 ms to give the service's
        // thread time. 2000 rounds bound the sleeping to about 4 s, and the loop ends at the first
        // successful capture.
        for (int i = 0; i < 2000 && !captured; ++i) {
            test_app.run_until_parked();
            std::this_thread::sleep_for(2ms);
            captured = sources->capture_snapshot(source, std::nullopt);
        }
        EXPECT_TRUE(captured) << relative;
        return source.to_string();
    }

    application::Outcome ask(std::shared_ptr<const application::AnalysisSubmitter> submitter,
                             Json arguments) {
        // Takes a new snapshot for each question, so the query's expected revision has to be the
        // window's current one. As above, this-> reaches the function behind the local of the same
        // name.
        auto snapshot = std::make_shared<const application::PublishedSnapshot>(this->snapshot());
        return service.run(
            root::query_detector_events({.sources = sources, .submitter = std::move(submitter)},
                                        Uuid::random_v4(), std::move(arguments), snapshot));
    }
};

// Asks four kinds of question and reads from the recorded submissions how many inputs each one
// brought: one when the reference lies in the target's outing, two when it lies in another.
TEST(DetectorQueries, AdmitsTheTargetAndAReferenceOutingOnce) {
    OutingWindow w;
    const std::string amg = w.load("ibt/amg.ibt");
    const std::string vbo = w.load("vbo/25IR05_RdAm_FP1_Run05_TL.vbo");
    auto submitter = std::make_shared<RecordingSubmitter>();
    const std::string lap = Uuid::random_v4().to_string();

    const auto plain = w.ask(submitter, w.query(0, amg));
    ASSERT_TRUE(plain) << plain.error().message;
    EXPECT_EQ((*plain)["state"], "queued");
    EXPECT_EQ((*plain)["source"], amg);
    ASSERT_EQ(submitter->taken.size(), 1u);
    const auto& first = submitter->taken[0];
    // With no reference the evaluation goes out as a single telemetry query, whose context names
    // the source directly.
    EXPECT_EQ(first.request.operation, "telemetry");
    EXPECT_EQ(first.inputs.size(), 1u);
    EXPECT_EQ(first.request.context["query"], "detector_events");
    EXPECT_EQ(first.request.context["source"], amg);
    EXPECT_EQ(first.request.context["selection"]["reference"], nullptr);

    // A lap of the same outing reads the target's own preparation.
    Json same = w.query(0, amg);
    same["reference"] = lap;
    const auto same_outing = w.ask(submitter, same);
    ASSERT_TRUE(same_outing) << same_outing.error().message;
    const auto& second = submitter->taken.at(1);
    // A reference changes the operation: the context now holds a target and a reference part, and
    // the target's own query becomes a preparation.
    EXPECT_EQ(second.request.operation, "telemetry_detector");
    EXPECT_EQ(second.inputs.size(), 1u);
    EXPECT_EQ(second.request.context["target"]["query"], "prepare");
    // Both parts hold the same context, which is why one input is enough even though a reference
    // lap was named.
    EXPECT_EQ(second.request.context["reference"]["context"], second.request.context["target"]);
    EXPECT_EQ(second.request.context["reference"]["lap"], lap);
    EXPECT_EQ(second.request.context["selection"]["reference"], lap);
    EXPECT_EQ((*same_outing)["reference"]["lap"], lap);
    EXPECT_EQ((*same_outing)["reference"]["source"], amg);

    // The same outing named with another snapshot is refused before anything is submitted.
    Json other_snapshot = w.query(0, amg);
    // The object form can name a snapshot of its own. A random one cannot match the snapshot
    // captured for the target, which makes the two disagree.
    other_snapshot["reference"] = {
        {"source", amg}, {"snapshot", Uuid::random_v4().to_string()}, {"lap", lap}};
    const auto conflict = w.ask(submitter, other_snapshot);
    ASSERT_FALSE(conflict);
    EXPECT_EQ(conflict.error().code, ErrorCode::conflict);
    EXPECT_EQ(conflict.error().message,
              "Target and reference in the same outing must reuse the same snapshot.");
    // Still the two submissions from before, so the conflict was found ahead of the submitter.
    EXPECT_EQ(submitter->taken.size(), 2u);

    // Another outing is prepared on its own.
    Json across = w.query(0, amg);
    // Leaves the snapshot out, which is allowed.
    across["reference"] = {{"source", vbo}, {"lap", lap}};
    const auto other_outing = w.ask(submitter, across);
    ASSERT_TRUE(other_outing) << other_outing.error().message;
    const auto& third = submitter->taken.at(2);
    EXPECT_EQ(third.inputs.size(), 2u);
    EXPECT_EQ(third.request.context["target"]["source"], amg);
    EXPECT_EQ(third.request.context["reference"]["context"]["source"], vbo);
    EXPECT_EQ((*other_outing)["reference"]["source"], vbo);

    // With assistant access off, the admission's refusal is the answer.
    w.tracker->set_assistant_access(false);
    // The recording submitter admits whatever reaches it, so this refusal cannot come from there.
    // It is asked last because access stays off from here on.
    const auto disabled = w.ask(submitter, w.query(0, amg));
    ASSERT_FALSE(disabled);
    EXPECT_EQ(disabled.error().message, "Assistant access is disabled.");
}

// Runs the script for real: the query is queued through the window's analysis service, the job is
// awaited, and its result is compared with what first_sample must emit. Detector 0 is disabled on
// the page and is evaluated nonetheless.
TEST(DetectorQueries, TheWorkerFindsTheDetectorsEventsOverTheOuting) {
    OutingWindow w;
    const std::string amg = w.load("ibt/amg.ibt");
    auto submitter = std::make_shared<application::AnalysisServiceSubmitter>(w.analysis);
    const auto queued = w.ask(submitter, w.query(0, amg));
    ASSERT_TRUE(queued) << queued.error().message;
    // The id in the queued answer is the job's, and the service is asked for the result under it.
    const Uuid job = *application::parse_uuid((*queued)["id"].get<std::string>());
    Json view;
    // A wait may come back with the job still queued or running, so it is repeated: six rounds of
    // 10 s give it up to about a minute. A job that is still unfinished then fails the check for
    // "completed" below.
    for (int round = 0; round < 6; ++round) {
        auto waited = w.service.run(w.analysis.wait_for(job, 10s, true));
        ASSERT_TRUE(waited) << waited.error().message;
        view = *waited;
        const std::string state = view["status"]["state"];
        if (state != "queued" && state != "running")
            break;
    }
    ASSERT_EQ(view["status"]["state"], "completed") << view.dump();
    EXPECT_EQ(view["result"]["value"]["source"], amg);
    // The outer value names the outing; the detector's own answer lies one level further in.
    const Json& result = view["result"]["value"]["result"];
    EXPECT_EQ(result["page"], w.page_id()) << result.dump();
    EXPECT_EQ(result["detector"], w.ids[0]);
    EXPECT_EQ(result["enabled_on_page"], false);
    EXPECT_EQ(result["script_path"], library_path);
    EXPECT_EQ(result["script_revision"], testing::source_revision(first_sample));
    // The script sets state.done at its first sample, so it emits once however many samples
    // follow.
    ASSERT_EQ(result["events"].size(), 1u) << result.dump();
    EXPECT_EQ(result["events"][0]["event_type"], "first");
    // The event lies exactly at the query's start of 0.0 and is still returned, so the start of
    // the range is inclusive.
    EXPECT_EQ(result["events"][0]["timestamp"], 0.0);
}

}  // namespace
}  // namespace kelvanor::desk
