/*
 * Drives the math channel registry through whole program runs over a persistence folder and a
 * library folder. A `ProgramRun` loads the storage, installs the registry and turns the UI thread
 * only when the test asks, so a test can look at the state before any turn. Runs share nothing but
 * the files in those folders, so a second run on the same paths shows what the first one kept.
 * Callbacks that may come from other threads count in atomics.
 */
#include "kelvanor-desk-model/math_channels/math_channel_registry.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <thread>

#include <spdlog/sinks/ringbuffer_sink.h>

#include "kelvanor-desk-model/math_channels/library_watcher.hpp"
#include "kelvanor-desk-model/persistence/persistent_storage.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/scripting/kit/script_kit.hpp"
#include "telemetry-lib/util/log.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

void write_script(const fs::path& path, std::string_view name) {
    fs::create_directories(path.parent_path());
    // As an editor saves: a temporary file renamed over the script.
    const fs::path temporary = path.string() + ".tmp";
    // The stream closes at the end of this statement, before the rename, so the script's final
    // name never shows half-written text. One save touches two names and can bring several file
    // events.
    std::ofstream(temporary) << "return { name = '" << name << "', on_sample = function() end }";
    fs::rename(temporary, path);
}

const std::string kit_stamp_file = "math-channels-sdk-version.json";

// The persistence folder of a program that already wrote this program's script kit.
void store_current_kit_stamp(const fs::path& persistence) {
    // With this stamp in place a run writes no kit files, so a library starts without them and
    // their file events cannot disturb the counts of scans and signals.
    std::ofstream(persistence / kit_stamp_file) << telemetry::scripting::script_kit_fingerprint();
}

std::string read_text(const fs::path& path) {
    // A file that cannot be opened reads as empty text, so comparing with the expected content
    // fails in that case too.
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One run of the program's state over the persistence folder: storage, then the registry.
struct ProgramRun {
    // Order matters: `app` refers into `test_app` and must follow it, and the writer, declared
    // first, is destroyed last and outlives the app that stores through it.
    PreferencesWriter writer;
    kui::TestApp test_app;
    kui::App& app = test_app.app();

    ProgramRun(const fs::path& persistence, const fs::path& library)
        : writer([persistence] { return persistence; }) {
        app.set_global(PersistentStorage::load_from({.own = persistence}, writer));
        install_math_channel_registry(app, library);
    }
    // Runs before the members are destroyed and waits up to 10 s for pending writes. Tests close a
    // run's block before they read its files or start the next run, and rely on this flush.
    ~ProgramRun() { EXPECT_TRUE(writer.flush_with_deadline(10s)); }

    const MathChannelRegistry& registry() {
        return app.global<MathChannelRegistryEntity>().entity.read(app);
    }
    std::vector<std::string> labels() {
        std::vector<std::string> out;
        for (const auto& choice : registry().math_channels)
            out.push_back(choice.label);
        return out;
    }
    // Runs the UI thread (its clock 20 ms per turn) until `done` or the wall-clock limit.
    bool run_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        // The limit is in real time because file events arrive in real time, while the app's
        // timers follow the test clock. A turn adds 20 ms to that clock and sleeps 5 ms, so a
        // limit of 1 s allows at most about 200 turns, or 4 s of test clock. A condition that is
        // never true just lets the app run for the whole limit.
        const auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            test_app.run_until_parked();
            if (done())
                return true;
            test_app.advance_clock(20ms);
            std::this_thread::sleep_for(5ms);
        }
        return done();
    }
};

TEST(MathChannelRegistry, AScriptSavedByAnotherEditorAppearsWithinASecondAndIsKeptForTheNextRun) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    const fs::path library = folder.path() / "library";
    fs::create_directories(persistence);
    store_current_kit_stamp(persistence);
    {
        ProgramRun first(persistence, library);
        ASSERT_TRUE(first.run_until([&] { return first.registry().loaded; }, 5s));
        // The test made only the persistence folder; the library folder was created by the run.
        EXPECT_TRUE(fs::is_directory(library));
        EXPECT_TRUE(first.labels().empty());
        write_script(library / "speed.luau", "Speed delta");
        EXPECT_TRUE(first.run_until(
            [&] { return first.labels() == std::vector<std::string>{"Speed delta"}; }, 1s));
        // A burst of saves costs one more scan.
        const auto scans = first.registry().scans_applied;
        // The text stays the same each time, and a scan is still counted: `scans_applied` tells of
        // scans, not of changed content.
        for (int i = 0; i < 3; ++i)
            write_script(library / "speed.luau", "Speed delta");
        first.run_until([] { return false; }, 500ms);
        EXPECT_EQ(first.registry().scans_applied, scans + 1);
    }
    EXPECT_TRUE(fs::exists(persistence / "math-channels.json"));
    ProgramRun second(persistence, library);
    // Restored before the folder is read again.
    ASSERT_EQ(second.registry().scripts->size(), 1u);
    EXPECT_EQ(second.registry().scripts->front()->file_name, "speed.luau");
    // No turn of the UI thread has happened since the constructor, so what is seen here comes from
    // the stored list alone.
    EXPECT_FALSE(second.registry().loaded);
    EXPECT_EQ(second.labels(), std::vector<std::string>{"Speed delta"})
        << "the channel is offered before the folder is read again";
    EXPECT_TRUE(second.run_until(
        [&] { return second.labels() == std::vector<std::string>{"Speed delta"}; }, 5s));
}

// However many file events a burst brings, at most one of them waits on the UI thread; once it
// ran, the next burst is signalled again.
TEST(MathChannelRegistry, ABurstOfFileEventsLeavesOneSignalWaiting) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    const fs::path library = folder.path() / "library";
    fs::create_directories(persistence);
    store_current_kit_stamp(persistence);
    ProgramRun run(persistence, library);
    ASSERT_TRUE(run.run_until([&] { return run.registry().loaded; }, 5s));
    run.run_until([] { return false; }, 500ms);  // the scan of the first watch has settled

    // A second watcher of the same folder tells when the burst's events have been delivered.
    std::atomic<int> delivered = 0;
    auto witness = LibraryWatcher::start(library, [&delivered] { ++delivered; });
    ASSERT_TRUE(witness) << witness.error().text;
    std::atomic<int> posted = 0;
    // The waker counts what is posted to the UI thread. Until `run_ready` below the test only
    // sleeps and never calls `run_until`, which would run the waiting signal and let another be
    // posted.
    run.app.foreground().set_waker([&posted] { ++posted; });
    constexpr int files = 20;
    for (int i = 0; i < files; ++i)
        write_script(library / ("burst" + std::to_string(i) + ".luau"), "Burst");
    // Waits up to 5 s (500 x 10 ms). Each of the 20 saves brings at least one event, so the count
    // reaches `files` without relying on how many events a save makes.
    for (int waited = 0; delivered < files && waited < 500; ++waited)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(100ms);  // the registry's watcher reads the same events
    EXPECT_GE(delivered.load(), files);
    EXPECT_EQ(posted.load(), 1);

    // The waiting signal runs (and starts the quiet period); the next file event is signalled.
    run.app.foreground().set_waker(nullptr);
    ASSERT_TRUE(run.app.foreground().run_ready());
    // The waker was off while the signal ran, so its own posts were not counted; the count starts
    // again from zero for the next save.
    posted = 0;
    run.app.foreground().set_waker([&posted] { ++posted; });
    write_script(library / "after.luau", "After");
    for (int waited = 0; posted == 0 && waited < 500; ++waited)
        std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(posted.load(), 1);
    // `posted` is declared after `run` and so is destroyed before it; the waker must be gone by
    // then, or a late post would touch a dead counter.
    run.app.foreground().set_waker(nullptr);
}

TEST(MathChannelRegistry, TheScriptKitIsWrittenOnceAndItsStampKeptForTheNextRun) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    const fs::path library = folder.path() / "library";
    fs::create_directories(persistence);
    {
        ProgramRun first(persistence, library);
        ASSERT_TRUE(first.run_until([&] { return first.registry().loaded; }, 5s));
        for (const auto& entry : telemetry::scripting::script_kit_entries())
            EXPECT_TRUE(fs::exists(library / fs::path(entry.path))) << entry.path;
        EXPECT_TRUE(first.labels().empty())
            << "the kit's examples are files to read and copy, not channels of the library";
    }
    // Read only after the block has closed, when the writer has been flushed. The stamp is the
    // fingerprint in decimal.
    EXPECT_EQ(read_text(persistence / kit_stamp_file),
              std::to_string(telemetry::scripting::script_kit_fingerprint()));
    // The stamp is current: the next run writes no kit file.
    fs::remove(library / "README.md");
    // The removed README.md serves as a probe: writing the kit again would bring it back.
    ProgramRun second(persistence, library);
    ASSERT_TRUE(second.run_until([&] { return second.registry().loaded; }, 5s));
    EXPECT_FALSE(fs::exists(library / "README.md"));
}

TEST(MathChannelRegistry, AKitThatCannotBeWrittenKeepsTheOldStampAndTheLibraryStillLoads) {
    const auto logs = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
    telemetry::set_module_log_sinks({logs});
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    const fs::path library = folder.path() / "library";
    fs::create_directories(persistence);
    // A stamp other than the current fingerprint makes the run try to write the kit; the same "7"
    // must be found afterwards.
    std::ofstream(persistence / kit_stamp_file) << 7;
    fs::create_directories(library);
    // A plain file under this name keeps a folder of that name from being made, whatever rights
    // the test runs with.
    std::ofstream(library / "examples") << "a file where the examples folder belongs";
    write_script(library / "speed.luau", "Speed delta");
    {
        ProgramRun run(persistence, library);
        ASSERT_TRUE(run.run_until([&] { return run.registry().loaded; }, 5s));
        EXPECT_EQ(run.labels(), std::vector<std::string>{"Speed delta"});
    }
    EXPECT_EQ(read_text(persistence / kit_stamp_file), "7");
    telemetry::set_module_log_sinks({});
    // The failed preparation is logged with the registry's other records.
    const std::string told = "failed to prepare math channel library at " + library.string() + ": ";
    std::vector<std::string> targets;
    // The payload and logger name are views given with their length, so both are used with their
    // size. Only the start of the message is compared, as the rest depends on the error.
    for (const auto& record : logs->last_raw())
        if (std::string_view(record.payload.data(), record.payload.size()).starts_with(told))
            targets.push_back(std::string(record.logger_name.data(), record.logger_name.size()) +
                              " " +
                              std::string(spdlog::level::to_string_view(record.level).data()));
    // Comparing the whole list also checks that the failure was logged exactly once.
    EXPECT_EQ(targets, std::vector<std::string>{"kelvanor_desk::globals::math_channels error"});
}

TEST(MathChannelRegistry, ADamagedStoredListStartsEmptyAndIsSetAside) {
    testing::TemporaryFolder folder;
    const fs::path persistence = folder.path() / "persistence";
    fs::create_directories(persistence);
    // A number where the file name should be text makes the stored list unreadable.
    std::ofstream(persistence / "math-channels.json") << R"([{"file_name": 3}])";
    ProgramRun run(persistence, folder.path() / "library");
    EXPECT_TRUE(run.registry().scripts->empty());
    EXPECT_TRUE(fs::exists(persistence / "math-channels.json.damaged"));
    // The damaged list does not hold up the scan: the run still loads the library from its folder.
    EXPECT_TRUE(run.run_until([&] { return run.registry().loaded; }, 5s));
}

}  // namespace
}  // namespace kelvanor::desk
