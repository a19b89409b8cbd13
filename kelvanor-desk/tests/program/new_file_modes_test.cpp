// Every writer of the program gives what it makes the mode the user's umask allows: files 0666
// and folders 0777 less the umask. A user who keeps their files private (umask 077) finds the
// program's files private too, and one who shares them (022, 002) finds none that only they can
// read. Each writer runs in a forked child that sets the umask, so this process keeps its own.

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kelvanor-analysis-core/export/export_archive.hpp"
#include "kelvanor-application/scripts/library_paths.hpp"
#include "kelvanor-application/scripts/library_writes.hpp"
#include "kelvanor-desk-model/util/write_file_atomically.hpp"
#include "kelvanor-desk/main/log_files.hpp"
#include "program/desk_process.hpp"
#include "support/temporary_folder.hpp"
#include "telemetry-lib/scripting/kit/script_kit.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr mode_t masks[] = {077, 022, 002};

std::vector<std::uint8_t> bytes_of(std::string_view text) {
    return {text.begin(), text.end()};
}

// Runs `write` in a child whose umask is `mask`: true when the child says it succeeded.
bool succeeds_under_umask(mode_t mask, const std::function<bool()>& write) {
    const pid_t child = ::fork();
    if (child == 0) {
        ::umask(mask);
        ::_exit(write() ? 0 : 1);
    }
    int status = 0;
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

std::string octal(mode_t mode) {
    char text[8];
    std::snprintf(text, sizeof text, "%04o", static_cast<unsigned>(mode));
    return text;
}

// What an entry must have: the mode the umask allows, the user's alone (0600, 0700) whatever the
// umask, or nothing asked of it here.
enum class Access { umask, owner_only, unchecked };
using AccessRule = std::function<Access(const std::string& name)>;

// "<path> <mode>, expected <mode>" for each entry under `root` whose mode breaks its rule.
std::vector<std::string> modes_off(const fs::path& root, mode_t mask, const AccessRule& rule) {
    std::vector<std::string> off;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        const std::string name = fs::relative(entry.path(), root).generic_string();
        const Access access = rule(name);
        struct stat info {};
        if (access == Access::unchecked || ::lstat(entry.path().c_str(), &info) != 0)
            continue;
        const mode_t made = S_ISDIR(info.st_mode) ? 0777 : 0666;
        const mode_t expected = access == Access::owner_only ? (made & 0700) : (made & ~mask);
        if ((info.st_mode & 07777) != expected)
            off.push_back(name + " " + octal(info.st_mode & 07777) + ", expected " +
                          octal(expected));
    }
    return off;
}

struct Writer {
    const char* name;
    // Writes into the folder it is given, which it makes; false on any failure.
    std::function<bool(const fs::path&)> write;
    std::set<std::string> owner_only = {};
};

bool state_file_written_anew(const fs::path& folder) {
    return write_file_atomically(folder / "persistence" / "app-settings.json", "{}").has_value();
}

// A file an earlier version left owner-only gets the umask's mode when it is next saved.
bool state_file_replaced(const fs::path& folder) {
    const fs::path path = folder / "workspaces" / "index.json";
    if (!write_file_atomically(path, "{}"))
        return false;
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    return write_file_atomically(path, R"({"active":null})").has_value();
}

bool run_log_opened(const fs::path& folder) {
    const auto log = open_log_file(folder / "logs", "kelvanor-1");
    return log && ::close(log->fd) == 0;
}

bool script_kit_installed(const fs::path& folder) {
    return telemetry::scripting::install_script_kit(folder / "math-channels").has_value();
}

bool library_script_created_and_replaced(const fs::path& folder) {
    const fs::path library = folder / "math-channels";
    if (!application::write_library_script(library, "lib/a.luau", std::nullopt,
                                           bytes_of("return 1\n")))
        return false;
    return application::write_library_script(library, "lib/b.luau", std::nullopt,
                                             bytes_of("return 2\n")) &&
           application::write_library_script(library, "lib/a.luau",
                                             application::sha256_hex(bytes_of("return 1\n")),
                                             bytes_of("return 3\n"));
}

bool export_archive_written(const fs::path& folder) {
    fs::create_directories(folder);
    return analysis::write_export_archive(
               folder / "channels.zip", std::nullopt, "csv", "channels",
               application::Json::object(),
               std::chrono::steady_clock::now() + std::chrono::seconds(30),
               [](analysis::ContentSink& sink) { return sink.write("time,speed\n0,1\n"); })
        .has_value();
}

const std::vector<Writer>& writers() {
    static const std::vector<Writer> table = {
        {"a settings or workspace file written anew", state_file_written_anew},
        {"a workspace file replaced over an owner-only one", state_file_replaced},
        {"a run's log file", run_log_opened},
        {"the script kit in the library", script_kit_installed},
        // The lock is the user's alone: anyone who could open it could hold it.
        {"library scripts created and replaced",
         library_script_created_and_replaced,
         {"made/math-channels/.kelvanor-state/library.lock"}},
        {"an export archive", export_archive_written},
    };
    return table;
}

TEST(NewFileModes, EveryWriterGivesWhatItMakesTheModeTheUmaskAllows) {
    for (const mode_t mask : masks) {
        for (const Writer& writer : writers()) {
            const testing::TemporaryFolder root("kd-modes-");
            const fs::path folder = root.path() / "made";
            ASSERT_TRUE(succeeds_under_umask(mask, [&] { return writer.write(folder); }))
                << writer.name << " under umask " << octal(mask);
            const auto rule = [&](const std::string& name) {
                return writer.owner_only.contains(name) ? Access::owner_only : Access::umask;
            };
            EXPECT_EQ(modes_off(root.path(), mask, rule), std::vector<std::string>{})
                << writer.name << " under umask " << octal(mask);
        }
    }
}

// The program's variables point at a test home while it lives; the next test gets them back.
class SavedEnvironment {
  public:
    SavedEnvironment() {
        for (const char* name :
             {"HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME", "XDG_STATE_HOME", "TMPDIR"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    ~SavedEnvironment() {
        for (const auto& [name, value] : saved_) {
            if (value)
                ::setenv(name.c_str(), value->c_str(), 1);
            else
                ::unsetenv(name.c_str());
        }
    }
    SavedEnvironment(const SavedEnvironment&) = delete;
    SavedEnvironment& operator=(const SavedEnvironment&) = delete;

  private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

std::set<std::string> names_under(const fs::path& root) {
    std::set<std::string> names;
    for (const auto& entry : fs::recursive_directory_iterator(root))
        names.insert(fs::relative(entry.path(), root).generic_string());
    return names;
}

bool holds_file_named(const fs::path& root, const std::string& name) {
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(root, error))
        if (entry.path().filename() == name)
            return true;
    return false;
}

// The real program's first run and quit: its settings, window place, workspace store, run log
// and the script kit it installs into the library. What it makes in the shared temporary folder
// (its download staging) is the user's alone; the endpoint folder and socket are the platform
// tests' concern.
TEST(NewFileModes, AFirstRunOfTheProgramMakesEveryFileWithTheUmasksMode) {
    for (const mode_t mask : {mode_t{077}, mode_t{022}}) {
        const SavedEnvironment environment;
        const testing::TemporaryFolder folder("kd-modes-");
        const testing::DeskHome home{folder.path()};
        home.prepare();
        const std::set<std::string> made_by_test = names_under(home.root);
        const fs::path library = home.root / "Documents" / "Kelvanor" / "math-channels";
        {
            testing::DeskProcess desk(home, {}, {}, mask);
            ASSERT_TRUE(testing::eventually(
                [&] {
                    return fs::exists(library / ".kit-manifest") &&
                           holds_file_named(home.data(), "index.json");
                },
                20s))
                << home.all_logs();
            desk.signal(SIGTERM);
            ASSERT_EQ(desk.wait(10s), 0) << home.all_logs();
        }
        ASSERT_TRUE(holds_file_named(home.data(), "main_window_position.json"));
        const auto rule = [&](const std::string& name) {
            if (made_by_test.contains(name) || name.starts_with("run/"))
                return Access::unchecked;
            // The library's lock, taken by the first scan, is the user's alone.
            const bool owner_only =
                name.starts_with("tmp/") || name.ends_with("/.kelvanor-state/library.lock");
            return owner_only ? Access::owner_only : Access::umask;
        };
        EXPECT_EQ(modes_off(home.root, mask, rule), std::vector<std::string>{})
            << "umask " << octal(mask);
    }
}

}  // namespace
}  // namespace kelvanor::desk
