// The files of the workspace store: the index's form, the names, the writer's batches and the
// opening of a store folder as the program finds it at start-up.
#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include <sched.h>
#include <sys/resource.h>

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/tracks/track_records.hpp"
#include "kelvanor-desk-model/persistence/workspace_index.hpp"
#include "kelvanor-desk-model/persistence/workspace_writer.hpp"
#include "kelvanor-desk-model/state/workspace_document_record.hpp"
#include "kelvanor-desk-model/state/workspace_file_check.hpp"
#include "kelvanor-desk-model/state/workspace_names.hpp"
#include "kelvanor-desk-model/state/workspace_store_opening.hpp"
#include "state/state_fixture.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/track/track.hpp"
#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using application::Json;
using namespace std::chrono_literals;

// The two ids have 32 letters, the length that new_workspace_id gives, and pass as valid ids, so
// they serve both as entries in an index and as names of files on disk.
constexpr const char* id_a = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
constexpr const char* id_b = "bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb";

// Binary mode keeps the bytes as they are, which the byte for byte comparisons need. A file that
// does not open reads as an empty string, with no error.
std::string text_of(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The stream is a temporary, so the file is flushed and closed before the function returns and the
// next open sees its full content. Missing parent folders are made first, because opening an
// output stream does not create them.
void write_text(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// The name goes in unescaped, so it must hold no quote, backslash or control character. The result
// has no white space and the key order that a save keeps, so it can be compared directly with a
// saved file, as the batch test does with "three".
std::string document_text(std::string_view name, int version = 1) {
    return R"({"format":"kelvanor_workspace","version":)" + std::to_string(version) +
           R"(,"name":")" + std::string(name) + R"("})";
}

SharedWorkspaceDocument document_named(std::string_view name) {
    return std::make_shared<const WorkspaceDocument>(Json::parse(document_text(name)));
}

TEST(WorkspaceIndex, IsWrittenIndentedByTwoSpacesWithTheKeysInOrder) {
    EXPECT_EQ(write_workspace_index({}), "{\n  \"active\": null,\n  \"workspaces\": []\n}");
    // The name's quotes must come out escaped, and an empty list stays on one line as above.
    // Neither text ends in a line break.
    EXPECT_EQ(write_workspace_index(
                  {.active = "a1", .workspaces = {{"a1", "Laps"}, {"b2", "Qualifying \"Q\""}}}),
              "{\n  \"active\": \"a1\",\n  \"workspaces\": [\n    {\n      \"id\": \"a1\",\n"
              "      \"name\": \"Laps\"\n    },\n    {\n      \"id\": \"b2\",\n"
              "      \"name\": \"Qualifying \\\"Q\\\"\"\n    }\n  ]\n}");
    // The round trip uses a name beyond ASCII and makes the second entry active, so a reader that
    // simply took the first one would be caught.
    const WorkspaceIndex index{.active = "b2", .workspaces = {{"a1", "Laps"}, {"b2", "Été"}}};
    EXPECT_EQ(read_workspace_index(write_workspace_index(index)), index);
}

TEST(WorkspaceIndex, ReadsItselfAndItsEntriesAsObjectsOrPairsAndRefusesAnIndexThatIsNotWhole) {
    // One input covers several liberties: unknown keys at both levels, a missing active id, an
    // entry as an id and name pair beside one as an object with its keys swapped, and a space
    // after the closing brace.
    const auto read = read_workspace_index(
        R"({"extra":1,"workspaces":[["a1","Laps"],{"name":"Race","id":"b2","x":[]}]} )");
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(read->active, std::nullopt);
    EXPECT_EQ(read->workspaces, (std::vector<WorkspaceEntry>{{"a1", "Laps"}, {"b2", "Race"}}));
    // No key is required, by name or by position.
    for (const char* empty : {"{}", "[]", R"({"active":null,"workspaces":[]})"})
        EXPECT_EQ(read_workspace_index(empty), WorkspaceIndex{}) << empty;
    // In the array form the position decides: the active id comes first, then the list, which is
    // left out here and reads as empty.
    EXPECT_EQ(read_workspace_index(R"(["a1"])"), WorkspaceIndex{.active = "a1"});
    // Leniency stops at repeated keys, entries lacking an id or a name, wrong types, cut text,
    // text after the end and a surplus third element. A list may be left out, but a list given as
    // null is refused.
    for (const char* broken : {
             R"({"active":null,"active":null})",
             R"({"workspaces":[{"id":"a1"}]})",
             R"({"workspaces":[{"name":"Laps"}]})",
             R"({"workspaces":[["a1"]]})",
             R"({"workspaces":[{"id":"a1","name":"A","name":"B"}]})",
             R"({"workspaces":[]} x)",
             R"({"active":3})",
             R"({"workspaces":[)",
             R"({"workspaces":null})",
             R"(["a1",[],3])",
         })
        EXPECT_FALSE(read_workspace_index(broken).has_value()) << broken;
}

TEST(WorkspaceIndex, IdsNameFilesSafely) {
    EXPECT_TRUE(is_valid_workspace_id(new_workspace_id()));
    EXPECT_EQ(new_workspace_id().size(), 32u);
    EXPECT_NE(new_workspace_id(), new_workspace_id());
    // 64 characters is the longest id allowed; the 65 below are one too many, and the empty id is
    // refused as well.
    EXPECT_TRUE(is_valid_workspace_id(std::string(64, 'a')));
    EXPECT_TRUE(is_valid_workspace_id("A-9"));
    // Separators, dots, spaces and letters beyond ASCII are all refused, so an id taken from an
    // index cannot point outside the store folder.
    for (const std::string& id :
         {std::string(), std::string(65, 'a'), std::string("../a"), std::string("a b"),
          std::string("a.kws"), std::string("a/b"), std::string("a\\b"), std::string("é")})
        EXPECT_FALSE(is_valid_workspace_id(id)) << id;
}

TEST(WorkspaceNames, AreCollapsedCutAndMadeUniqueInAnyLetterCase) {
    // Tabs, line breaks and the no-break space count as spaces: each run becomes one plain space,
    // and those at both ends go.
    EXPECT_EQ(normalize_workspace_name("  Race \t\n day\u00a0 two "), "Race day two");
    // A name of nothing but blanks, here including the wide U+3000 space, has no normalized form.
    // Callers must handle the empty optional, as unique_workspace_name does below with "Default".
    EXPECT_EQ(normalize_workspace_name(" \u3000\t"), std::nullopt);
    EXPECT_EQ(normalize_workspace_name(std::string(100, 'x')), std::string(80, 'x'));
    // The 80 characters are counted after the spaces are joined; a space that falls last stays.
    EXPECT_EQ(normalize_workspace_name(std::string(79, 'x') + " y"), std::string(79, 'x') + " ");
    // Characters, not bytes: 90 two-byte letters keep 80 of them.
    std::string accents;
    for (int i = 0; i < 90; ++i)
        accents += "é";
    EXPECT_EQ(normalize_workspace_name(accents)->size(), 160u);
    const std::vector<WorkspaceEntry> entries{{"1", "Default"}, {"2", "Éte"}, {"3", "laps"}};
    // Letter case is ignored for accented letters too, so "éTE" clashes with the listed "Éte".
    EXPECT_TRUE(workspace_name_taken(entries, "éTE"));
    // The last argument is an id to leave out of the comparison, so a workspace does not clash
    // with its own entry when it is renamed.
    EXPECT_FALSE(workspace_name_taken(entries, "éte", "2"));
    // The name is normalized before it is compared, and the result keeps the letter case that was
    // asked for, not that of the entry it clashed with.
    EXPECT_EQ(unique_workspace_name("default ", entries), "default 2");
    // A blank name falls back to "Default", which is taken here and so gets the number 2.
    EXPECT_EQ(unique_workspace_name("   ", entries), "Default 2");
    EXPECT_EQ(unique_workspace_name("Laps", entries), "Laps 2");
    EXPECT_EQ(unique_workspace_name("Laps", entries, "3"), "Laps");
    // The 100 letters are first cut to 80, which clashes with the entry, and the number is added
    // after the cut. A unique name can therefore be longer than the limit, here 82 characters.
    EXPECT_EQ(unique_workspace_name(std::string(100, 'x'), {{"1", std::string(80, 'x')}}),
              std::string(80, 'x') + " 2");
}

// The batch mixes three saves of one document, a save followed by a delete of another, and two
// index writes. For each file the last request decides, whatever kind it is.
TEST(WorkspaceWriter, OfABatchOnlyTheLastWriteOfEachFileReachesTheDisk) {
    testing::TemporaryFolder folder;
    const fs::path store = folder.path() / "workspaces";
    std::vector<WorkspaceWrite> batch;
    batch.emplace_back(SaveWorkspace{id_a, document_named("one")});
    batch.emplace_back(SaveWorkspaceIndex{{.active = id_a, .workspaces = {{id_a, "one"}}}});
    batch.emplace_back(SaveWorkspace{id_a, document_named("two")});
    batch.emplace_back(SaveWorkspace{id_b, document_named("gone")});
    batch.emplace_back(SaveWorkspace{id_a, document_named("three")});
    batch.emplace_back(DeleteWorkspace{id_b});
    batch.emplace_back(SaveWorkspaceIndex{{.active = id_a, .workspaces = {{id_a, "three"}}}});
    // The store folder does not exist yet at this point, so applying the batch has to create it.
    apply_workspace_writes(store, batch);
    EXPECT_EQ(text_of(workspace_file(store, id_a)), document_text("three"));
    // The delete comes after the save of the same id, so the file must be absent at the end.
    EXPECT_FALSE(fs::exists(workspace_file(store, id_b)));
    EXPECT_EQ(read_workspace_index(text_of(store / "index.json"))->workspaces[0].name, "three");
    // Nothing but the two files: no temporary file is left behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(store), fs::directory_iterator()), 2);
}

// A save holds the pages as their views keep them, apart from the rest of the document, and
// each page's rows apart from the page's head; what is read and what is written must be the whole
// document all the same, byte for byte.
TEST(WorkspaceWriter, ADocumentWithItsPagesHeldApartIsWrittenAndReadAsTheWholeDocument) {
    // The empty "pages" list marks where the held pages belong. Keys follow it, both inside the
    // layout and after it, so the pages have to be put into the middle of the text and not at its
    // end.
    const Json rest =
        Json::parse(R"({"format":"kelvanor_workspace","version":1,"name":"Q \"1\" \u00e9t\u00e9",)"
                    R"("layout":{"pages":[],"active_page":1},"cursor":{"value":2.5}})");
    // A backslash and the numbers 0.1 and 1e-07 are here because escaping and number formatting
    // must come out the same for a page held apart as for the document written in one go.
    const Json whole_a =
        Json::parse(R"({"id":"a","name":"Back\\slash","rows":[{"height":0.1,"x":1e-07}]})");
    const Json whole_b = Json::parse(R"({"id":"b","rows":[],"empty":{}})");
    // A page whose rows and column rows are held apart; the plot's own "rows" key stays in it.
    const Json head_c = Json::parse(
        R"({"id":"c","rows":[],"name":"C","column":{"video_height":0.5,"rows":[]},"z":1})");
    const std::vector<PageForm::Row> rows_c = {
        std::make_shared<const Json>(Json::parse(R"({"type":"plot","row":{"rows":[1]}})")),
        std::make_shared<const Json>(Json::parse(R"({"type":"widgets","row":{"h":0.25}})"))};
    const std::vector<PageForm::Row> column_c = {
        std::make_shared<const Json>(Json::parse(R"({"type":"widgets","row":{"w":[]}})"))};
    // The expected page is put together by hand from the same parts, so it does not depend on
    // PageForm.
    Json whole_c = head_c;
    whole_c["rows"] = Json::array({*rows_c[0], *rows_c[1]});
    whole_c["column"]["rows"] = Json::array({*column_c[0]});
    const std::vector<WorkspaceDocument::Page> pages = {
        std::make_shared<const PageForm>(whole_a),
        std::make_shared<const PageForm>(whole_b),
        std::make_shared<const PageForm>(head_c, rows_c, column_c),
        // No rows apart: the head's rows are the page's.
        std::make_shared<const PageForm>(whole_b, std::vector<PageForm::Row>{},
                                         std::vector<PageForm::Row>{}),
    };
    Json whole = rest;
    whole["layout"]["pages"] = Json::array({whole_a, whole_b, whole_c, whole_b});
    struct Case {
        const char* name;
        std::vector<WorkspaceDocument::Page> pages;
        Json whole;
    };
    // The second case passes a list of pages that is present but empty; the document must then
    // equal the rest with its own empty "pages".
    const Case cases[] = {{"four pages", pages, whole}, {"no pages", {}, rest}};
    for (const Case& c : cases) {
        // The three parts are the rest of the document, the pages held apart and the track
        // definition held apart; std::monostate says that there is no such definition.
        const auto apart = std::make_shared<const WorkspaceDocument>(rest, std::optional(c.pages),
                                                                     std::monostate{});
        EXPECT_EQ(apart->whole(), c.whole) << c.name;
        // The text is checked on its own before the file below, so a failure shows whether the
        // joining or the saving is at fault.
        EXPECT_EQ(apart->text(), telemetry::json::write_json(c.whole)) << c.name;
        testing::TemporaryFolder folder;
        std::vector<WorkspaceWrite> batch;
        batch.emplace_back(SaveWorkspace{id_a, apart});
        apply_workspace_writes(folder.path(), batch);
        EXPECT_EQ(text_of(workspace_file(folder.path(), id_a)),
                  telemetry::json::write_json(c.whole))
            << c.name;
    }
}

// A save holds the track's definition apart as well: the track itself, or the definition a
// workspace read, beside pages held apart or none. What is read and what is written is the whole
// document all the same, byte for byte, the definition in its stand-in's place among the track's
// keys.
TEST(WorkspaceWriter, ADocumentWithItsTrackHeldApartIsWrittenAndReadAsTheWholeDocument) {
    using application::records::tracks::SavedTrack;
    using application::records::tracks::TrackDefinition;
    // The quotes in the name test the escaping, and the sector without a name tests how an absent
    // value is written.
    const TrackDefinition definition{
        .name = "Ring \"N\"",
        .finish_point = {50.0, 8.0},
        .points = {{50.0, 8.0}, {50.001, 8.0}, {50.001, 8.001}},
        .sectors = {{.name = "S1", .start_point = {50.0, 8.0}},
                    {.name = std::nullopt, .start_point = {50.001, 8.0}}}};
    // The track is built from the same values as the definition, so both cases below must lead to
    // the same definition in the document.
    const auto track = std::make_shared<const telemetry::Track>(
        definition.finish_point.lat, definition.finish_point.lon, definition.points,
        definition.sectors, definition.name);
    const Json rest = Json::parse(
        R"({"format":"kelvanor_workspace","version":1,"layout":{"pages":[],"active_page":0},)"
        R"("track":{"path":"/t/ring.ktrck","definition":{"points":[]},"edited":true},"x":1})");
    const Json page = Json::parse(R"({"id":"a","rows":[]})");
    struct Case {
        const char* name;
        HeldTrackDefinition held;
        // Without a value the pages are not held apart and the document's own "pages" list stands;
        // this differs from a list that is present but empty.
        std::optional<std::vector<WorkspaceDocument::Page>> pages;
    };
    const Case cases[] = {
        {"the track itself", track, std::nullopt},
        {"a definition read, with pages apart", std::make_shared<const TrackDefinition>(definition),
         std::vector{std::make_shared<const PageForm>(page)}},
    };
    for (const Case& c : cases) {
        Json whole = rest;
        // Assigning to a key that exists replaces its value and keeps its place, which gives the
        // expected key order.
        whole["track"]["definition"] = application::write_value<SavedTrack>(definition);
        if (c.pages)
            whole["layout"]["pages"].push_back(page);
        const auto apart = std::make_shared<const WorkspaceDocument>(rest, c.pages, c.held);
        EXPECT_EQ(apart->whole(), whole) << c.name;
        EXPECT_EQ(apart->text(), telemetry::json::write_json(whole)) << c.name;
        testing::TemporaryFolder folder;
        std::vector<WorkspaceWrite> batch;
        batch.emplace_back(SaveWorkspace{id_a, apart});
        apply_workspace_writes(folder.path(), batch);
        EXPECT_EQ(text_of(workspace_file(folder.path(), id_a)), telemetry::json::write_json(whole))
            << c.name;
    }
}

TEST(WorkspaceWriter, AFlushAnswersOnceEverythingSentBeforeItIsOnDisk) {
    testing::TemporaryFolder folder;
    const fs::path store = folder.path() / "workspaces";
    WorkspaceWriter writer(store);
    // The twenty saves go to one file. However the writer divides them into batches, the order of
    // sending must hold, so the last one, n19, is what stays.
    for (int i = 0; i < 20; ++i)
        writer.send(SaveWorkspace{id_a, document_named("n" + std::to_string(i))});
    writer.send(DeleteWorkspace{id_b});  // a file that does not exist is no failure
    // The file is written on another thread, so reading it before the flush has answered would be
    // a race. False would mean that the ten seconds ran out, and the test stops there.
    ASSERT_TRUE(writer.flush(10s));
    EXPECT_EQ(text_of(workspace_file(store, id_a)), document_text("n19"));
}

// The writer's thread, found by its name among the process's threads: it saves at the background
// priority (batch scheduling, the lowest niceness).
TEST(WorkspaceWriter, WritesOnItsNamedThreadInTheBackgroundMode) {
    testing::TemporaryFolder folder;
    WorkspaceWriter writer(folder.path() / "workspaces");
    ASSERT_TRUE(writer.flush(10s));  // the thread has started and entered its loop
    std::optional<pid_t> thread;
    // Linux lists each thread of the process as a folder here, named by its thread id, with the
    // thread's name in the file "comm".
    for (const auto& task : fs::directory_iterator("/proc/self/task")) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        // Linux keeps only 15 bytes of a thread's name, so the 19 characters of the full name
        // appear as "kelvanor-worksp" and must be cut the same way to match.
        if (name == std::string("kelvanor-workspaces").substr(0, 15))
            thread = static_cast<pid_t>(std::stol(task.path().filename().string()));
    }
    ASSERT_TRUE(thread.has_value());
    EXPECT_EQ(sched_getscheduler(*thread), SCHED_BATCH);
    // On Linux, niceness belongs to the single thread, so asking with the thread id gives the
    // writer's own value and not that of the main thread. 19 is the top of the range, the least
    // favoured.
    EXPECT_EQ(getpriority(PRIO_PROCESS, static_cast<id_t>(*thread)), 19);
}

TEST(WorkspaceDocumentRecord, IsWrittenInDeclaredOrderWithoutAnEmptyTrackOrOutingsAndReadsBack) {
    using Record = application::Record<WorkspaceDocumentRecord>;
    // Only the three fields given here are set; everything else in the text comes from the
    // record's defaults.
    const Json written = application::write_value<Record>(
        {.format = "kelvanor_workspace", .version = 1, .name = "Laps"});
    std::vector<std::string> keys;
    for (const auto& [key, value] : written.items())
        keys.push_back(key);
    // Without pages of its own the document leaves `layout` out: it reads as the built-in one.
    EXPECT_EQ(keys, (std::vector<std::string>{"format", "version", "name", "settings", "x_axis",
                                              "laps"}));
    EXPECT_EQ(written["x_axis"], "track_distance");
    // Empty laps are still written, as an empty object, while an empty track or empty outings are
    // left out altogether.
    EXPECT_EQ(written["laps"], Json::object());
    // Byte for byte: written, read and written again.
    const std::string text = telemetry::json::write_json(written);
    const auto read = application::read_value<Record>(Json::parse(text));
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(telemetry::json::write_json(application::write_value<Record>(*read)), text);
    // The smallest document reads with every default; unknown keys are skipped.
    const auto smallest = application::read_value<Record>(Json::parse(
        R"({"format":"kelvanor_workspace","version":0,"name":"A","later":[1],"track":null})"));
    ASSERT_TRUE(smallest.has_value()) << smallest.error();
    EXPECT_EQ(smallest->x_axis, XAxis::track_distance);
    EXPECT_FALSE(smallest->track.has_value());
    EXPECT_TRUE(smallest->outings.empty());
    // Each pair holds a document and the beginning of the message it must be refused with.
    const std::pair<const char*, const char*> refusals[] = {
        {R"({"format":"kelvanor_workspace","version":1})", "missing field `name`"},
        {R"({"format":"kelvanor_workspace","version":1,"name":"A","name":"B"})",
         "duplicate field `name`"},
        {R"({"format":"kelvanor_workspace","version":1,"name":"A","x_axis":"time"})",
         "unknown variant `time`, expected one of `track_distance`, `laptime`, `distance`"},
        {R"({"format":"kelvanor_workspace","version":1,"name":"A","layout":null})",
         "invalid type: null, expected struct WorkspaceLayout"},
    };
    for (const auto& [document, message] : refusals) {
        // The reader is told to let repeated keys through, so that the second "name" reaches the
        // record and the record is what refuses it.
        auto value = telemetry::json::read_json(
            document, {.refuse_duplicate_keys = false, .keep_duplicate_keys = true});
        ASSERT_TRUE(value.has_value()) << document;
        const auto refused = application::read_value<Record>(Json(*value));
        ASSERT_FALSE(refused.has_value()) << document;
        // Only the beginning is compared, so the message may go on with further detail.
        EXPECT_TRUE(refused.error().starts_with(message)) << refused.error();
    }
}

// ---------------------------------------------------------------- opening a store folder

struct StoreFolder {
    testing::TemporaryFolder temporary;
    fs::path path = temporary.path() / "workspaces";

    // The id is not checked here, which lets the tests lay down files whose names are no valid
    // ids.
    void put(std::string_view id, std::string_view text) const {
        write_text(workspace_file(path, id), text);
    }
    void index(std::string_view text) const { write_text(path / "index.json", text); }
    // Opening can queue writes, such as a new document or a rebuilt index. The flush waits for
    // them, so a test may read the files as soon as this returns. It needs a writer, which a store
    // opened with a folder has.
    OpenedWorkspaceStore open(const Json* earlier = nullptr) const {
        auto opened =
            open_workspace_store({.folder = path,
                                  .earlier_workspace = earlier,
                                  .initial_document = Json::parse(document_text("Default"))});
        EXPECT_TRUE(opened.writer->flush(10s));
        return opened;
    }
    // This is the name inside the open document; the name in the list may differ, as with "Mine"
    // and "Default" below.
    std::string name_of(const OpenedWorkspaceStore& opened) const {
        return opened.document->whole()["name"].get<std::string>();
    }
};

TEST(WorkspaceStoreOpening, AFirstStartCreatesAndWritesTheDefaultWorkspace) {
    StoreFolder store;
    const auto opened = store.open();
    ASSERT_EQ(opened.entries.size(), 1u);
    EXPECT_EQ(opened.entries[0].name, "Default");
    EXPECT_EQ(opened.active, opened.entries[0].id);
    EXPECT_TRUE(opened.created);
    // The new document is on disk already after the start, not only after a first change.
    EXPECT_EQ(text_of(workspace_file(store.path, *opened.active)), opened.document->text());
    EXPECT_EQ(read_workspace_index(text_of(store.path / "index.json"))->workspaces, opened.entries);
}

TEST(WorkspaceStoreOpening, EntriesWithoutTheirFileAreDroppedAndTheNextOneOpens) {
    StoreFolder store;
    store.put(id_b, document_text("Race"));
    // The active entry has no file, the second has an id that is not valid, and only the third has
    // its document. Opening must pass over the first two and make the third active.
    store.index(std::string(R"({"active":")") + id_a + R"(","workspaces":[{"id":")" + id_a +
                R"(","name":"Laps"},{"id":"../x","name":"Out"},{"id":")" + id_b +
                R"(","name":"Race"}]})");
    const auto opened = store.open();
    EXPECT_EQ(opened.entries, (std::vector<WorkspaceEntry>{{id_b, "Race"}}));
    EXPECT_EQ(opened.active, id_b);
    EXPECT_EQ(store.name_of(opened), "Race");
    EXPECT_FALSE(opened.created);
}

TEST(WorkspaceStoreOpening, UnlistedDocumentsAreAdoptedLastAndStrayFilesIgnored) {
    StoreFolder store;
    store.put(id_a, document_text("Laps"));
    // This document is not in the index and its name differs from the listed "Laps" only in letter
    // case, so it is adopted as "LAPS 2".
    store.put(id_b, document_text("LAPS"));
    // From here on come the strays: an id with a space, one of 65 characters, an extension in
    // capitals, and a file with a valid id whose content is not JSON.
    store.put("with space", document_text("Space"));
    store.put(std::string(65, 'c'), document_text("Long"));
    write_text(store.path / "CAPS.KWS", document_text("Caps"));
    store.put("dddd", "not json");
    store.index(std::string(R"({"active":null,"workspaces":[[")") + id_a + R"(","Laps"]]})");
    const auto opened = store.open();
    EXPECT_EQ(opened.entries, (std::vector<WorkspaceEntry>{{id_a, "Laps"}, {id_b, "LAPS 2"}}));
    // The index names no active workspace, so the first in the list opens.
    EXPECT_EQ(opened.active, id_a);
    // A stray file is not ours to move.
    EXPECT_TRUE(fs::exists(workspace_file(store.path, "dddd")));
}

// A document that does not open, whatever the reason, is left as it was and still listed (for a
// newer program, or for the person to mend); another opens in its place.
TEST(WorkspaceStoreOpening, TheVersionDecidesWhetherADocumentOpens) {
    // The version must be a whole number no higher than 1: 0 and 1 are accepted, while 2, the text
    // "1" and the fraction 1.0 are not. The later cases have a good version and fail on the rest
    // of the document, or have no content at all.
    const struct {
        std::string text;
        bool opens;
    } cases[] = {
        {document_text("Zero", 0), true},
        {document_text("Newer", 2), false},
        {R"({"format":"kelvanor_workspace","version":"1","name":"Text"})", false},
        {R"({"format":"kelvanor_workspace","version":1.0,"name":"Fraction"})", false},
        {R"({"format":"kelvanor_workspace","version":1})", false},
        {R"({"format":"kelvanor_workspace","version":1,"name":"Cut",)", false},
        {R"({"format":"kelvanor_workspace","version":1,"name":"A","name":"B"})", false},
        {R"({"format":"kelvanor_workspace","version":1,"name":"A","outings":{}})", false},
        {"", false},
    };
    for (const auto& c : cases) {
        StoreFolder store;
        store.put(id_a, c.text);
        // The listed name "Mine" differs from the names in the documents, which shows below that
        // the entry is kept from the index.
        store.index(std::string(R"({"active":")") + id_a + R"(","workspaces":[[")" + id_a +
                    R"(","Mine"]]})");
        const auto opened = store.open();
        EXPECT_EQ(opened.active == id_a, c.opens) << c.text;
        EXPECT_EQ(text_of(workspace_file(store.path, id_a)), c.text);
        // Only a damaged index is moved aside; a damaged document keeps its file name, so its
        // entry still points to it.
        EXPECT_FALSE(fs::exists(workspace_file(store.path, id_a).string() + ".damaged")) << c.text;
        if (c.opens) {
            // The document of version 0 is raised to 1 in memory, while the check above shows that
            // its file keeps the old text after opening.
            EXPECT_EQ(opened.document->whole()["version"], 1) << c.text;
        } else {
            // The refused workspace keeps its place at the front, and the new default one is added
            // after it to have something to open.
            ASSERT_EQ(opened.entries.size(), 2u) << c.text;
            EXPECT_EQ(opened.entries[0], (WorkspaceEntry{id_a, "Mine"})) << c.text;
            EXPECT_EQ(store.name_of(opened), "Default") << c.text;
        }
    }
}

TEST(WorkspaceStoreOpening, AWorkspaceThatDoesNotOpenIsLoggedAndTheNextOneInTheListOpens) {
    StoreFolder store;
    const std::string torn = R"({"format":"kelvanor_workspace","version":1,"na)";
    store.put(id_a, torn);
    store.put(id_b, document_text("Race"));
    store.index(std::string(R"({"active":")") + id_a + R"(","workspaces":[[")" + id_a +
                R"(","Laps"],[")" + id_b + R"(","Race"]]})");
    // The capture has to exist before the store is opened, since the message is logged during the
    // opening.
    const testing::LogCapture log;
    const auto opened = store.open();
    // The first name can only come from the index, as the torn document has none to read. No
    // default workspace is added, because the second entry opens.
    EXPECT_EQ(opened.entries, (std::vector<WorkspaceEntry>{{id_a, "Laps"}, {id_b, "Race"}}));
    EXPECT_EQ(opened.active, id_b);
    EXPECT_EQ(store.name_of(opened), "Race");
    EXPECT_TRUE(log.contains(std::string("error: Could not open workspace ") + id_a +
                             ": This is not a Kelvanor workspace file."));
    EXPECT_EQ(text_of(workspace_file(store.path, id_a)), torn);
}

// An index that does not read counts as an empty one, rebuilt from the documents present; its
// file is kept aside so the next index write cannot take the only copy of the list. A torn
// document among them is not listed and stays where it is.
TEST(WorkspaceStoreOpening, ATornIndexIsSetAsideAndRebuiltAndUnfinishedWritesAreCleared) {
    StoreFolder store;
    store.put(id_a, document_text("Laps"));
    const std::string torn = R"({"format":"kelvanor_workspace","ver)";
    store.put(id_b, torn);
    store.index("{\"workspaces\": [");
    // A leftover of an index write that was cut short: a hidden file with the index's name, an id
    // and ".tmp". Opening removes it and takes nothing from its content.
    write_text(store.path / (".index.json." + std::string(id_b) + ".tmp"), "{\"act");
    const auto opened = store.open();
    EXPECT_EQ(opened.entries, (std::vector<WorkspaceEntry>{{id_a, "Laps"}}));
    EXPECT_FALSE(fs::exists(store.path / (".index.json." + std::string(id_b) + ".tmp")));
    EXPECT_EQ(text_of(store.path / "index.json.damaged"), "{\"workspaces\": [");
    // The rebuilt index is written back at once, with the name taken from the document and the one
    // readable workspace made active.
    EXPECT_EQ(read_workspace_index(text_of(store.path / "index.json")),
              (WorkspaceIndex{.active = id_a, .workspaces = {{id_a, "Laps"}}}));
    EXPECT_EQ(text_of(workspace_file(store.path, id_b)), torn);
}

TEST(WorkspaceStoreOpening, TheWorkspaceOfAnEarlierVersionIsTakenOverOnce) {
    StoreFolder store;
    const Json earlier = Json::parse(
        R"({"format":"kelvanor_workspace","version":1,"name":"Mine","x_axis":"distance"})");
    const auto opened = store.open(&earlier);
    ASSERT_EQ(opened.entries.size(), 1u);
    EXPECT_EQ(opened.entries[0].name, "Mine");
    // A workspace taken over does not count as created, although its file is new in this store.
    EXPECT_FALSE(opened.created);
    EXPECT_EQ(opened.document->whole()["x_axis"], "distance");
    // The earlier document is stored with the values it had; the comparison is made on parsed
    // values, so it does not depend on spacing.
    EXPECT_EQ(Json::parse(text_of(workspace_file(store.path, *opened.active))), earlier);
    // Once the store holds workspaces, the earlier one is not taken over again.
    const auto again = store.open(&earlier);
    EXPECT_EQ(again.entries, opened.entries);
    // One for a newer program is logged and not taken over.
    StoreFolder other;
    const Json newer = Json::parse(document_text("Mine", 2));
    const testing::LogCapture log;
    const auto refused = other.open(&newer);
    EXPECT_TRUE(
        log.contains("The earlier workspace was not taken over: This workspace needs a "
                     "newer version of Kelvanor."));
    // The refusal does not stop the start: the store falls back to the default workspace, as on a
    // first start.
    EXPECT_EQ(other.name_of(refused), "Default");
}

TEST(WorkspaceStoreOpening, WithoutAFolderWorkspacesLiveInMemory) {
    // The store is opened directly here because StoreFolder's open sets a folder and flushes the
    // writer, and without a folder the writer is null. Code that uses an opened store must allow
    // for that.
    const auto opened =
        open_workspace_store({.initial_document = Json::parse(document_text("Default"))});
    EXPECT_EQ(opened.writer, nullptr);
    EXPECT_EQ(opened.entries.size(), 1u);
    EXPECT_TRUE(opened.created);
}

}  // namespace
}  // namespace kelvanor::desk
