#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "kelvanor-desk-model/state/track_state.hpp"
#include "kelvanor-desk-model/state/tracks_area.hpp"
#include "kelvanor-desk/files_panel/load_file_operation.hpp"
#include "telemetry-lib/util/sha256.hpp"
#include "ui-framework/test_app.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using application::Json;
using application::MutationRequest;

application::ChangeOutcome load(
    Json arguments, std::string operation = "load_file",
    std::shared_ptr<const application::DownloadReceipts> receipts = nullptr) {
    const Json workspace = {{"revision", 3}, {"pages", Json::array()}};
    DeskImportsFeature feature{nullptr, std::move(receipts)};
    return feature.mutate_publication(workspace,
                                      MutationRequest{.feature = "imports",
                                                      .operation = std::move(operation),
                                                      .arguments = std::move(arguments),
                                                      .expected_revision = std::nullopt});
}

TEST(LoadFileOperation, StagesAnAbsoluteTelemetryPath) {
    const auto staged = load({{"expected_revision", 3}, {"path", "/data/outings/amg.ibt"}});
    ASSERT_TRUE(staged) << staged.error().message;
    const auto command = staged->attached.as<LoadFileCommand>();
    ASSERT_TRUE(command);
    EXPECT_EQ(command->path, "/data/outings/amg.ibt");
}

TEST(LoadFileOperation, AFileRevisionSendsTheFileToTheWorkerWithItsChoices) {
    const std::string revision(64, 'a');
    const Json mappings = {{{"label", "Speed"},
                            {"channel", {{"system", "csv"}, {"name", "Velocity"}}},
                            {"source_unit", nullptr}}};
    const auto staged = load({{"expected_revision", 3},
                              {"path", "/data/outings/drive.csv"},
                              {"file_revision", revision},
                              {"mappings", mappings},
                              {"time_source_unit", "Seconds"},
                              {"allow_without_track", true}});
    ASSERT_TRUE(staged) << staged.error().message;
    const auto command = staged->attached.as<LoadFileCommand>();
    ASSERT_TRUE(command && command->worker);
    EXPECT_EQ(command->worker->file_revision, revision);
    EXPECT_EQ(command->worker->mappings, mappings);
    EXPECT_EQ(command->worker->time_source_unit, "Seconds");
    EXPECT_FALSE(command->worker->allow_distant_track);
    EXPECT_TRUE(command->worker->allow_without_track);
    // Without a revision the program reads the file itself, as before.
    EXPECT_FALSE(load({{"expected_revision", 3}, {"path", "/a.ibt"}})
                     ->attached.as<LoadFileCommand>()
                     ->worker);

    struct Case {
        Json arguments;
        std::string message;
    };
    const Json base = {{"expected_revision", 3}, {"path", "/a.csv"}, {"file_revision", revision}};
    auto with = [&](const char* key, Json value) {
        Json arguments = base;
        arguments[key] = std::move(value);
        return arguments;
    };
    const std::vector<Case> cases = {
        {{{"expected_revision", 3}, {"path", "/a.csv"}, {"mappings", Json::array()}},
         "mappings requires file_revision."},
        {with("file_revision", "abc"),
         "Use the file's SHA-256 revision when reading another channel page."},
        {with("file_revision", 7), "invalid type: file_revision must be a string"},
        {with("time_source_unit", "Hours"),
         "time_source_unit must be one of Microseconds, Milliseconds, Seconds, Minutes or null."},
        {with("allow_distant_track", "yes"), "invalid type: the allow_ members are booleans"},
        {with("mappings", Json::object()), "invalid type: mappings must be an array"},
        // One mapping per predefined channel at most: sixteen cannot all be distinct.
        {with("mappings", Json(std::vector<Json>(16, mappings[0]))),
         "Provide at most one mapping per predefined channel."},
    };
    for (const auto& c : cases) {
        const auto refused = load(c.arguments);
        ASSERT_FALSE(refused) << c.message;
        EXPECT_EQ(refused.error().message, c.message);
    }
    EXPECT_TRUE(load(with("mappings", Json(std::vector<Json>(15, mappings[0])))));
}

TEST(LoadFileOperation, RefusesBadPathsAndStaleRevisions) {
    const std::string path_text = "Choose an absolute local telemetry file path.";
    struct Case {
        Json arguments;
        ErrorCode code;
        std::string message;
    };
    const std::vector<Case> cases = {
        {{{"expected_revision", 3}, {"path", "ibt/amg.ibt"}},
         ErrorCode::invalid_arguments,
         path_text},
        {{{"expected_revision", 3}, {"path", "/outings/a\x01.ibt"}},
         ErrorCode::invalid_arguments,
         path_text},
        {{{"expected_revision", 3}, {"path", 7}}, ErrorCode::invalid_arguments, path_text},
        {{{"expected_revision", 3}, {"path", "/a.ibt"}, {"mode", "x"}},
         ErrorCode::invalid_arguments,
         "unknown field `mode`"},
        {{{"path", "/a.ibt"}}, ErrorCode::invalid_arguments, "expected_revision is required."},
        {{{"expected_revision", 2}, {"path", "/a.ibt"}},
         ErrorCode::conflict,
         "The object changed; inspect it before retrying."},
    };
    for (const auto& c : cases) {
        const auto staged = load(c.arguments);
        ASSERT_FALSE(staged) << c.arguments.dump();
        EXPECT_EQ(staged.error().code, c.code) << c.arguments.dump();
        EXPECT_EQ(staged.error().message, c.message) << c.arguments.dump();
    }
    // Only load_file is a command; any other name, even one differing in case, is refused.
    for (const char* operation : {"inspect_file", "Load_file", "load_file "}) {
        const auto refused = load({{"expected_revision", 3}, {"path", "/a.ibt"}}, operation);
        ASSERT_FALSE(refused) << operation;
        EXPECT_EQ(refused.error().code, ErrorCode::unavailable);
        EXPECT_EQ(refused.error().message, "Unknown import command.");
    }
    // A download's receipt is kept by the analysis service: without it nothing can be checked.
    const auto no_service = load({{"expected_revision", 3},
                                  {"path", "/a.ibt"},
                                  {"download_id", application::Uuid::random_v4().to_string()},
                                  {"file_revision", std::string(64, 'a')}});
    ASSERT_FALSE(no_service);
    EXPECT_EQ(no_service.error().code, ErrorCode::unavailable);
    EXPECT_EQ(no_service.error().message, "The analysis service is unavailable.");
}

TEST(LoadFileOperation, AGivenTrackRevisionMustStillBeTheTracksOne) {
    kui::TestApp test_app;
    install_track_state(test_app.app());
    application::PublishedSnapshot snapshot;
    snapshot.payloads["tracks"] =
        application::Payload::of(capture_tracks_publication(test_app.app()));
    snapshot.documents["workspace"] =
        std::make_shared<const Json>(Json{{"revision", 3}, {"pages", Json::array()}});
    DeskImportsFeature feature{nullptr, nullptr};
    auto call = [&](Json arguments) {
        return feature.prepare_commit(snapshot, MutationRequest{.feature = "imports",
                                                                .operation = "load_file",
                                                                .arguments = std::move(arguments),
                                                                .expected_revision = std::nullopt});
    };
    const Json base = {{"expected_revision", 3}, {"path", "/data/outings/amg.ibt"}};
    EXPECT_TRUE(call(base)) << "the older form without it";
    Json current = base;
    current["expected_track_revision"] = 0;
    EXPECT_TRUE(call(current));
    Json stale = base;
    stale["expected_track_revision"] = 4;
    auto refused = call(stale);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, ErrorCode::conflict);
    EXPECT_EQ(refused.error().details.at("expected_revision"), 4);
    Json wrong = base;
    wrong["expected_track_revision"] = "0";
    EXPECT_EQ(call(wrong).error().code, ErrorCode::invalid_arguments);
}

TEST(LoadFileOperation, JoinsTheImportsDescriptor) {
    const auto descriptor = DeskImportsFeature{nullptr}.descriptor();
    std::vector<std::string> names;
    for (const auto& operation : descriptor.operations)
        names.push_back(operation.name);
    EXPECT_EQ(names, (std::vector<std::string>{"inspect_file", "load_file"}));
    EXPECT_EQ(descriptor.operations.back().execution,
              application::ExecutionClass::bounded_ui_commit);
}

// A downloaded file imported under its download keeps the download's origin only while the receipt
// is current, names this file and checksum, and the file still holds the downloaded bytes.
TEST(LoadFileOperation, ADownloadIsImportedUnderItsReceiptOnlyWhileTheFileIsTheDownloadedOne) {
    std::string pattern = (std::filesystem::temp_directory_path() / "load-download-XXXXXX");
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    const std::filesystem::path folder = std::filesystem::canonical(pattern);
    const auto file = folder / "run.kln";
    const std::string bytes = "downloaded outing bytes";
    std::ofstream(file, std::ios::binary) << bytes;
    const std::string sha = telemetry::to_hex(telemetry::sha256(std::string_view(bytes)));

    auto receipts = std::make_shared<application::DownloadReceipts>();
    const auto id = application::Uuid::random_v4();
    receipts->insert(std::make_shared<const application::DownloadReceipt>(
        application::DownloadReceipt{.receipt = {.download_id = id,
                                                 .destination = file,
                                                 .sha256 = sha,
                                                 .bytes = bytes.size(),
                                                 .origin = {}},
                                     .created = application::ReceiptClock::now()}));
    const auto call = [&](Json extra) {
        Json arguments = {{"expected_revision", 3}, {"path", file.string()}};
        arguments.update(extra);
        return load(arguments, "load_file", receipts);
    };

    const auto staged = call({{"download_id", id.to_string()}, {"file_revision", sha}});
    ASSERT_TRUE(staged) << staged.error().message;
    const auto command = staged->attached.as<LoadFileCommand>();
    ASSERT_TRUE(command && command->download);
    EXPECT_EQ(command->download->receipt.download_id, id);
    EXPECT_EQ(staged->summary["download_id"], id.to_string());

    struct Case {
        const char* name;
        Json extra;
        ErrorCode code;
    };
    const Case refused[] = {
        {"no checksum", {{"download_id", id.to_string()}}, ErrorCode::invalid_arguments},
        {"not an identity",
         {{"download_id", "x"}, {"file_revision", sha}},
         ErrorCode::invalid_arguments},
        {"unknown download",
         {{"download_id", application::Uuid::random_v4().to_string()}, {"file_revision", sha}},
         ErrorCode::not_found},
        {"another checksum",
         {{"download_id", id.to_string()}, {"file_revision", std::string(64, 'a')}},
         ErrorCode::conflict},
    };
    for (const Case& c : refused) {
        const auto answer = call(c.extra);
        ASSERT_FALSE(answer) << c.name;
        EXPECT_EQ(answer.error().code, c.code) << c.name;
    }

    // The same name and checksum, but the bytes changed after the download.
    std::ofstream(file, std::ios::binary) << "replaced outing bytes!!";
    const auto changed = call({{"download_id", id.to_string()}, {"file_revision", sha}});
    ASSERT_FALSE(changed);
    EXPECT_EQ(changed.error().message,
              "The import path or checksum does not match the completed download. Inspect the "
              "downloaded file before loading it.");
    // Without a download the file is imported as local data.
    EXPECT_TRUE(call(Json::object()));
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace kelvanor::desk
