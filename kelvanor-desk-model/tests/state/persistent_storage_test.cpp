/*
 * Checks how stored values are loaded from a folder, read and written during a run, and saved from
 * registered entities. Loading takes a snapshot of the JSON files, and reads answer from it, so a
 * write reaches the disk but not later reads of the same storage. Writes are queued to a
 * PreferencesWriter that works on another thread, which is why tests flush, or end the writer,
 * before they look at a written file. A file that cannot be used is kept under a new name and not
 * deleted. The last test covers the choice of the root folder.
 */
#include "kelvanor-desk-model/persistence/persistent_storage.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>

#include "kelvanor-desk-model/persistence/persistence_folders.hpp"
#include "state/state_fixture.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

using testing::file_names;
using testing::LogCapture;
using testing::read_text;
using testing::TempFolder;
using testing::write_text;
using namespace std::chrono_literals;
// Only an upper bound: writes are flushed to disk, which a busy machine can make slow.
constexpr auto flush_wait = 30s;

// A plain persisted value: its own record form with a required member.
struct Sample {
    std::uint64_t count = 0;
    static const application::RecordSpec<Sample>& spec() {
        // A function-local static is built once, on the first call, so the returned reference
        // stays valid for later callers.
        static const auto spec = application::declare_record<Sample>(
            {.name = "Sample", .identity = "test::Sample"},
            {application::field<&Sample::count, application::kinds::U64>("count")});
        return spec;
    }
};

// A persisted value holding a folder, which on this system may be any bytes.
struct SavedFolder {
    std::string folder;
    static const application::RecordSpec<SavedFolder>& spec() {
        static const auto spec = application::declare_record<SavedFolder>(
            {.name = "SavedFolder", .identity = "test::SavedFolder"},
            {application::field<&SavedFolder::folder, application::kinds::Text>("folder")});
        return spec;
    }
};

// Members are destroyed in reverse order, so the writer, declared last, ends while the folder
// path, the temporary root and the log capture still exist. Moving it above them would let its
// thread use members that are already gone.
struct StorageTest : ::testing::Test {
    LogCapture log;
    TempFolder root;
    std::filesystem::path own = root / "own";
    // The writer calls this when it has something to write, not when it is built. Creating the
    // folder here is what lets a write succeed after the folder was missing or deleted.
    PreferencesWriter writer{[this] {
        create_persistence_folder(own);
        return own;
    }};

    // Takes the folder as it stands at the call, so a test has to put its files in place first.
    // With no installed folder, values come from own alone.
    PersistentStorage load() {
        return PersistentStorage::load_from({.own = own, .installed = std::nullopt}, writer);
    }
};

struct FolderCase {
    const char* name;
    const char* file;
    const char* content;
    const char* key;           // present in the snapshot under this key, or nullptr
    const char* logged;        // a record that must appear, or nullptr
    const char* left_on_disk;  // the file the folder then holds
};

TEST_F(StorageTest, ReadsEachFolderFileByItsRules) {
    // The key is the file name without its final .json, so a.b.json gives a.b. A bare .json has no
    // extension by the std::filesystem rules and stays where it is. Names with another ending,
    // capitals included, are skipped and left alone, while a .json file that does not parse gets
    // .damaged added to its name.
    const FolderCase cases[] = {
        {"value", "speed.json", R"({"count":3})", "speed", "Loading file:", "speed.json"},
        {"dotted key", "a.b.json", "1", "a.b", nullptr, "a.b.json"},
        {"no extension", ".json", "1", nullptr, nullptr, ".json"},
        {"not json", "notes.txt", "1", nullptr, "Skipping file", "notes.txt"},
        {"upper-case extension", "x.JSON", "1", nullptr, "Skipping file", "x.JSON"},
        {"cut short", "half.json", R"({"count":)", nullptr, "Error deserializing file",
         "half.json.damaged"},
        {"trailing data", "tail.json", R"({"count":1} x)", nullptr, "Error deserializing file",
         "tail.json.damaged"},
        {"empty file", "empty.json", "", nullptr, "Error deserializing file", "empty.json.damaged"},
        {"leftover temporary", ".k.json.0f6c2c0e-8b1e-4a77-9b51-7b2a1c9d1e11.tmp", "{}", nullptr,
         "Skipping file", ".k.json.0f6c2c0e-8b1e-4a77-9b51-7b2a1c9d1e11.tmp"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Folder and log are emptied for each case, or files and records of an earlier one could
        // satisfy or break the checks below.
        std::filesystem::remove_all(own);
        log.clear();
        write_text(own / c.file, c.content);
        auto storage = load();
        // A nullptr key or log text skips that check. The folder's content is compared in every
        // case.
        if (c.key != nullptr) {
            EXPECT_NE(storage.launch_value(c.key), nullptr);
        }
        if (c.logged != nullptr) {
            EXPECT_TRUE(log.contains(c.logged));
        }
        EXPECT_EQ(file_names(own), std::vector<std::string>{c.left_on_disk});
    }
}

TEST_F(StorageTest, AFolderNamedLikeAValueAndAMissingFolderGiveNothing) {
    // This is a directory whose name looks like a value file. Loading has to pass over it without
    // failing.
    std::filesystem::create_directories(own / "odd.json");
    EXPECT_EQ(load().launch_value("odd"), nullptr);
    std::filesystem::remove_all(own);
    // Loading works without the folder. read_value then reports nothing, while read_or_default
    // falls back to a default Sample and logs that it did.
    auto storage = load();
    EXPECT_EQ(storage.read_value<Sample>("odd"), std::nullopt);
    EXPECT_EQ(storage.read_or_default<Sample>("odd").count, 0u);
    EXPECT_TRUE(log.contains("No persistent value found for entity odd, using default"));
}

TEST_F(StorageTest, AnOversizedFileIsRefusedWithoutBeingRead) {
    write_text(own / "huge.json", "");
    // 300 shifted left by 20 bits is 314,572,800 bytes, or 300 MiB. The log text checked below
    // shows that the size caused the refusal, not the parser.
    std::filesystem::resize_file(own / "huge.json", 300ULL << 20);  // sparse: costs no disk
    EXPECT_EQ(load().launch_value("huge"), nullptr);
    EXPECT_TRUE(log.contains("larger than"));
    EXPECT_EQ(file_names(own), std::vector<std::string>{"huge.json.damaged"});
}

TEST_F(StorageTest, AValueOfTheWrongShapeIsRefusedAndKeptAside) {
    // This is valid JSON, so loading accepts it. The mismatch appears when read_value decodes it
    // as a Sample, and at that point the file is renamed with its text unchanged.
    write_text(own / "sample.json", R"({"count":"three"})");
    auto storage = load();
    EXPECT_EQ(storage.read_value<Sample>("sample"), std::nullopt);
    EXPECT_TRUE(log.contains("Error deserializing value for entity sample"));
    EXPECT_EQ(file_names(own), std::vector<std::string>{"sample.json.damaged"});
    EXPECT_EQ(read_text(own / "sample.json.damaged"), R"({"count":"three"})");
    // Each read decodes the launch value again; the file is set aside once.
    EXPECT_EQ(storage.read_or_default<Sample>("sample").count, 0u);
    EXPECT_EQ(file_names(own), std::vector<std::string>{"sample.json.damaged"});
}

TEST_F(StorageTest, AnIsolatedInstanceStartsFromTheInstalledValuesAndNeverWritesThere) {
    const auto installed = root / "installed";
    write_text(installed / "math-channels.json", R"({"count":1})");
    write_text(installed / "shared.json", R"({"count":2})");
    write_text(installed / "broken.json", "{");
    write_text(own / "shared.json", R"({"count":5})");
    auto storage = PersistentStorage::load_from({.own = own, .installed = installed}, writer);
    // The installed folder supplies what own lacks, so math-channels reads 1. Where both have a
    // key, own wins, so shared reads 5 and not 2.
    EXPECT_EQ(storage.read_value<Sample>("math-channels")->count, 1u);
    EXPECT_EQ(storage.read_value<Sample>("shared")->count, 5u);

    // The value was read from the installed folder, but the write goes to own.
    storage.write_value("math-channels", Sample{.count = 9});
    ASSERT_TRUE(storage.flush_with_deadline(flush_wait));
    EXPECT_EQ(read_text(own / "math-channels.json"), R"({"count":9})");
    EXPECT_EQ(read_text(installed / "math-channels.json"), R"({"count":1})");
    // In own, a damaged file would be renamed. Here it keeps its name and text, because an
    // isolated instance must leave the installed folder as it found it.
    EXPECT_EQ(read_text(installed / "broken.json"), "{");
    // A value written during the run is not seen by reads of the same run.
    EXPECT_EQ(storage.read_value<Sample>("math-channels")->count, 1u);
    EXPECT_EQ(storage.launch_value("broken"), nullptr) << "the damaged file is no launch value";
}

// An owner that would act on an empty value (deleting what the value no longer names) asks
// whether the stored value was refused; the value read last decides.
TEST_F(StorageTest, AValueThatCouldNotBeUsedAtLaunchIsKnownAsRefused) {
    const auto installed = root / "installed";
    write_text(own / "cut.json", "{");
    write_text(own / "shape.json", R"({"count":"three"})");
    write_text(own / "good.json", R"({"count":1})");
    write_text(installed / "mended.json", "{");
    write_text(own / "mended.json", R"({"count":1})");
    write_text(installed / "lost.json", R"({"count":1})");
    write_text(own / "lost.json", "{");
    auto storage = PersistentStorage::load_from({.own = own, .installed = installed}, writer);
    // This read is what marks shape as refused: its text parses at launch and fails only when
    // decoded as a Sample. It has to come before the table is checked.
    EXPECT_EQ(storage.read_value<Sample>("shape"), std::nullopt);
    EXPECT_EQ(storage.read_value<Sample>("good")->count, 1u);
    // Own is read after installed, so its outcome decides. The key mended is broken in installed
    // but good in own and is not refused; lost is the reverse and is refused. A key with no file
    // at all, such as absent, does not count as refused.
    const std::pair<const char*, bool> cases[] = {
        {"cut", true},     {"shape", true},   {"good", false},
        {"absent", false}, {"mended", false}, {"lost", true},
    };
    for (const auto& [key, refused] : cases)
        EXPECT_EQ(storage.launch_value_refused(key), refused) << key;
}

TEST_F(StorageTest, ABurstWritesOnlyTheLastValueOfEachKeyInOrder) {
    // The first write holds the writer in its folder look-up while the burst queues up.
    std::latch release(1);
    // Atomic because the writer's thread raises it while the test thread polls it.
    std::atomic<int> folder_calls = 0;
    PreferencesWriter held([&] {
        // The old value is 0 for the first call alone, so just that look-up waits on the latch.
        if (folder_calls++ == 0)
            release.wait();
        create_persistence_folder(own);
        return own;
    });
    auto storage = PersistentStorage::load_from({.own = own, .installed = std::nullopt}, held);
    storage.write_value("k0", Sample{.count = 0});
    // Once the count moves, the writer has taken k0 and is held in the look-up, so the writes
    // below gather in the queue.
    while (folder_calls.load() == 0)
        std::this_thread::yield();
    std::atomic<int> first_serialized = 0;
    // This function would produce the text for k1 when its turn comes. The later write to k1
    // replaces it while it is still queued, so it must not run: its counter stays 0 and the file
    // holds 3, not the letter A.
    held.write("k1", [&]() -> std::expected<std::string, std::string> {
        ++first_serialized;
        return "\"A\"";
    });
    storage.write_value("k2", Sample{.count = 2});
    storage.write_value_deferred("k1", Sample{.count = 3});
    release.count_down();
    ASSERT_TRUE(held.flush_with_deadline(flush_wait));
    EXPECT_EQ(first_serialized.load(), 0);
    EXPECT_EQ(read_text(own / "k1.json"), R"({"count":3})");
    EXPECT_EQ(read_text(own / "k2.json"), R"({"count":2})");
    EXPECT_EQ(file_names(own), (std::vector<std::string>{"k0.json", "k1.json", "k2.json"}));
}

TEST_F(StorageTest, AFailedWriteKeepsTheOldFileAndTheNextWriteTriesAgain) {
    auto storage = load();
    storage.write_value("good", Sample{.count = 1});
    ASSERT_TRUE(storage.flush_with_deadline(flush_wait));
    // A folder in the target's place makes the rename fail.
    std::filesystem::create_directories(own / "blocked.json");
    storage.write_value("blocked", Sample{.count = 1});
    storage.write_value("good", Sample{.count = 2});
    // The flush succeeds although one write failed: it reports that the queue has been worked
    // through, not that each file was written. The failure shows in the log, and the write queued
    // behind it still goes ahead.
    ASSERT_TRUE(storage.flush_with_deadline(flush_wait));
    EXPECT_TRUE(log.contains("Error writing persistent data to file"));
    EXPECT_TRUE(std::filesystem::is_directory(own / "blocked.json"));
    EXPECT_EQ(read_text(own / "good.json"), R"({"count":2})");

    // std::filesystem::remove takes a folder only when it is empty, so this also shows that the
    // failed write left nothing inside.
    std::filesystem::remove(own / "blocked.json");
    storage.write_value("blocked", Sample{.count = 4});
    ASSERT_TRUE(storage.flush_with_deadline(flush_wait));
    EXPECT_EQ(read_text(own / "blocked.json"), R"({"count":4})");
    // No temporary file is left behind by either attempt.
    EXPECT_EQ(file_names(own), (std::vector<std::string>{"blocked.json", "good.json"}));
}

TEST_F(StorageTest, AValueWhoseTextIsNotUtf8IsNotWrittenAndTheOldFileStays) {
    auto storage = load();
    storage.write_value("now", SavedFolder{.folder = "/data/laps"});
    storage.write_value("later", SavedFolder{.folder = "/data/laps"});
    ASSERT_TRUE(storage.flush_with_deadline(flush_wait));
    // The bytes ff and fe occur nowhere in valid UTF-8, so this folder name cannot be written as
    // JSON text.
    const std::string foreign = "/data/\xff\xfelaps";
    storage.write_value("now", SavedFolder{.folder = foreign});
    // write_value turns the value into text during the call, so its refusal is logged before any
    // flush. The deferred form leaves that to the writer, and its failure shows up after the flush
    // as a write error.
    EXPECT_TRUE(log.contains("Couldn't serialize value"));
    storage.write_value_deferred("later", SavedFolder{.folder = foreign});
    ASSERT_TRUE(storage.flush_with_deadline(flush_wait));
    EXPECT_TRUE(log.contains("Error writing persistent data to file"));
    EXPECT_EQ(read_text(own / "now.json"), R"({"folder":"/data/laps"})");
    EXPECT_EQ(read_text(own / "later.json"), R"({"folder":"/data/laps"})");
}

TEST_F(StorageTest, AFolderDeletedWhileRunningComesBackWithTheNextWrite) {
    auto storage = load();
    EXPECT_TRUE(storage.flush_with_deadline(flush_wait));  // nothing queued: acknowledged at once
    // The folder goes after loading, so the write below depends on the writer's folder look-up to
    // create it again.
    std::filesystem::remove_all(own);
    storage.write_value("again", Sample{.count = 7});
    ASSERT_TRUE(storage.flush_with_deadline(flush_wait));
    EXPECT_EQ(read_text(own / "again.json"), R"({"count":7})");
}

TEST_F(StorageTest, AWriterThatEndsWritesWhatIsQueuedFirst) {
    // Held in an optional so that the test can end the writer at a chosen point. No write goes
    // through the storage after the reset.
    std::optional<PreferencesWriter> short_lived(std::in_place, [this] {
        create_persistence_folder(own);
        return own;
    });
    auto storage =
        PersistentStorage::load_from({.own = own, .installed = std::nullopt}, *short_lived);
    storage.write_value("last", Sample{.count = 1});
    short_lived.reset();  // writes what is queued, then ends
    // There was no flush, so the file is here only if the writer's destructor waits for the queued
    // write before it returns.
    EXPECT_EQ(read_text(own / "last.json"), R"({"count":1})");
}

// ---------------------------------------------------------------- persisted entities

struct Counter {
    std::uint64_t count = 0;
    static const application::RecordSpec<Counter>& spec() {
        static const auto spec = application::declare_record<Counter>(
            {.name = "Counter", .identity = "test::Counter"},
            {application::field<&Counter::count, application::kinds::U64>("count")});
        return spec;
    }
};

// Differs from Counter in its save trigger. With on_change_event a notification is not enough: the
// entity has to emit SavedValueChanged to be saved. Counter names no trigger and is saved on
// notifications.
struct SavedOnEvent {
    std::uint64_t count = 0;
    static constexpr SaveTrigger save_trigger = SaveTrigger::on_change_event;
    static const application::RecordSpec<SavedOnEvent>& spec() {
        static const auto spec = application::declare_record<SavedOnEvent>(
            {.name = "SavedOnEvent", .identity = "test::SavedOnEvent"},
            {application::field<&SavedOnEvent::count, application::kinds::U64>("count")});
        return spec;
    }
};

TEST_F(StorageTest, AnEntityStartsFromItsStoredValueAndIsSavedOnEveryNotification) {
    // Written before load, because registration takes the starting value from the launch snapshot.
    write_text(own / "counter.json", R"({"count":4})");
    kui::TestApp app;
    auto storage = load();
    auto counter = storage.register_entity<Counter>("counter", app);
    EXPECT_EQ(counter.read(app).count, 4u);
    EXPECT_EQ(storage.registered_keys().count("counter"), 1U);
    // Registration writes nothing.
    ASSERT_TRUE(storage.flush_with_deadline(flush_wait));
    EXPECT_EQ(read_text(own / "counter.json"), R"({"count":4})");

    // Queued writes of one key may be merged, so the check below rests on the last value, 7, and
    // not on the number of writes.
    for (std::uint64_t n = 5; n <= 7; ++n)
        app.app().update(counter, [&](Counter& c, kui::Context<Counter>& cx) {
            c.count = n;
            cx.notify();
        });
    ASSERT_TRUE(storage.flush_with_deadline(flush_wait));
    EXPECT_EQ(read_text(own / "counter.json"), R"({"count":7})");
    EXPECT_TRUE(log.contains("Saving value for entity counter"));
}

TEST_F(StorageTest, AnEntitySavedOnItsChangeEventIgnoresPlainNotifications) {
    kui::TestApp app;
    auto storage = load();
    auto saved = storage.register_entity<SavedOnEvent>("on-event", app);
    EXPECT_TRUE(log.contains("No persistent value found for entity on-event, using default"));
    app.app().update(saved, [](SavedOnEvent& c, kui::Context<SavedOnEvent>& cx) {
        c.count = 1;
        cx.notify();
    });
    ASSERT_TRUE(storage.flush_with_deadline(flush_wait));
    // The flush has worked through the queue, so a missing file means that the notification queued
    // nothing, not that a write is still under way.
    EXPECT_FALSE(std::filesystem::exists(own / "on-event.json"));
    app.app().update(saved, [](SavedOnEvent& c, kui::Context<SavedOnEvent>& cx) {
        c.count = 2;
        // The event carries no value. What gets saved is the entity's own state, here a count of
        // 2.
        cx.emit(SavedValueChanged{});
    });
    ASSERT_TRUE(storage.flush_with_deadline(flush_wait));
    EXPECT_EQ(read_text(own / "on-event.json"), R"({"count":2})");
}

TEST_F(StorageTest, ADamagedEntityFileIsKeptAsideAndTheDefaultsUsed) {
    // -1 is valid JSON but does not fit an unsigned count, so registration refuses it, renames the
    // file and starts from a default Counter with count 0.
    write_text(own / "counter.json", R"({"count":-1})");
    kui::TestApp app;
    auto storage = load();
    auto counter = storage.register_entity<Counter>("counter", app);
    EXPECT_EQ(counter.read(app).count, 0u);
    EXPECT_EQ(read_text(own / "counter.json.damaged"), R"({"count":-1})");
    app.app().update(counter, [](Counter& c, kui::Context<Counter>& cx) {
        c.count = 1;
        cx.notify();
    });
    ASSERT_TRUE(storage.flush_with_deadline(flush_wait));
    EXPECT_EQ(read_text(own / "counter.json"), R"({"count":1})");
    // The new value went to counter.json, so saving again does not overwrite the text that was
    // kept aside.
    EXPECT_EQ(read_text(own / "counter.json.damaged"), R"({"count":-1})");
}

TEST_F(StorageTest, AKeyRegisteredTwiceStopsTheProgram) {
    kui::TestApp app;
    auto storage = load();
    (void)storage.register_entity<Counter>("twice", app);
    // EXPECT_DEATH runs the statement in a child process, so the test itself goes on, and matches
    // the pattern against the child's error output. The entity from the first call was dropped at
    // once, yet its key still counts as registered.
    EXPECT_DEATH((void)storage.register_entity<Counter>("twice", app),
                 "Persistant entity twice already registered");
}

// ---------------------------------------------------------------- folders

TEST(PersistenceFolders, TheInstalledCopySharesTheDefaultFolderAndOthersGetTheirOwn) {
    TempFolder local;
    const auto current = local / "com.orsolt-telemetry.kelvanor" / "current" / "kelvanor_desk";
    // An empty file is enough: the choice depends on where the executable lies, not on what it
    // contains.
    write_text(current, "");
    const auto elsewhere = local / "build" / "kelvanor_desk";
    write_text(elsewhere, "");

    const auto installed = choose_persistence_root(local.path(), current, "kelvanor-abc");
    // The empty last part gives the path a trailing separator. std::filesystem compares paths part
    // by part, so the same path without it would not be equal.
    EXPECT_EQ(installed.root, local / "Kelvanor" / "persistence" / "");
    EXPECT_EQ(installed.instance_identity, std::nullopt);

    // Only the executable's place differs from the call above. The installed copy leaves the given
    // identity unused and reports none, while this one uses it as a folder name, which keeps its
    // files apart from those of other instances.
    const auto isolated = choose_persistence_root(local.path(), elsewhere, "kelvanor-abc");
    EXPECT_EQ(isolated.root, local / "Kelvanor" / "instances" / "kelvanor-abc" / "persistence");
    EXPECT_EQ(isolated.instance_identity, "kelvanor-abc");
}

}  // namespace
}  // namespace kelvanor::desk
