// The installer of a downloaded release, started at quit: only the file the trusted feed named,
// from the owner-only download folder, with the arguments that say whether to start us again.

#include "kelvanor-desk/updates/update_installer.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "kelvanor-platform/owner_only_folder.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_app.hpp"
#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::desk {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The folder is made from the temporary one, so the order of these two members matters: temporary
// has to be initialised first, and it is removed last.
struct DownloadFolder {
    testing::TemporaryFolder temporary;
    fs::path folder = *platform::ensure_owner_only_folder(temporary.path() / "updates");

    // Writes the package and the release the feed would have named for it.
    DownloadedRelease release(const std::string& name, const std::string& bytes) const {
        // The hash and size come from the bytes in memory, not from the file, so a test can change
        // the file afterwards and keep the facts of the first content. The stream is a temporary
        // that closes at the end of its statement, so the file is complete on return.
        const fs::path package = folder / name;
        std::ofstream(package, std::ios::binary) << bytes;
        return {.version = "0.3.0",
                .package = package,
                .sha256 = telemetry::to_hex(telemetry::sha256(bytes)),
                .size = bytes.size()};
    }
};

// Waits for a file the detached installer writes.
std::string read_when_written(const fs::path& path) {
    // Waits up to ten seconds, 500 turns of 20 ms. If the file does not come, the text returned is
    // empty and the caller's comparison fails instead of hanging.
    for (int i = 0; i < 500 && !fs::exists(path); ++i)
        std::this_thread::sleep_for(20ms);
    std::this_thread::sleep_for(50ms);  // its write may still be running
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(UpdateInstaller, OnlyTheFileTheFeedNamedInTheOwnerOnlyFolderIsAccepted) {
    DownloadFolder d;
    const std::string bytes = "#!/bin/sh\nexit 0\n";
    const DownloadedRelease good = d.release("kelvanor-0.3.0.run", bytes);
    ASSERT_TRUE(check_downloaded_package(good)) << check_downloaded_package(good).error();
    struct stat facts {};
    ASSERT_EQ(::stat(good.package.c_str(), &facts), 0);
    // The stream in release() creates the file without execute bits, so this mode was set by
    // check_downloaded_package.
    EXPECT_EQ(facts.st_mode & 0777, 0700u) << "executable by its owner only";

    DownloadedRelease resized = good;
    // The script is 17 bytes long, so the release now claims 18, the two numbers in the expected
    // error.
    resized.size += 1;
    DownloadedRelease other_hash = good;
    other_hash.sha256 = std::string(64, 'a');
    DownloadedRelease missing = good;
    missing.package = d.folder / "gone.run";
    const fs::path link = d.folder / "link.run";
    // The link leads to the good package, whose size and hash would pass, so the refusal must come
    // from its being a link.
    fs::create_symlink(good.package, link);
    DownloadedRelease linked = good;
    linked.package = link;
    const DownloadedRelease changed = [&] {
        DownloadedRelease release = d.release("changed.run", bytes);
        // Rewrites the file after its hash was taken. "exit 1" is as long as "exit 0", so the size
        // check passes and the hash has to catch the change.
        std::ofstream(release.package, std::ios::binary) << "#!/bin/sh\nexit 1\n";  // same size
        return release;
    }();
    const fs::path shared = d.temporary.path() / "shared";
    fs::create_directory(shared);
    // Set explicitly, because the mode a new folder gets depends on the umask. The package copied
    // into it is unchanged, so the folder is the one thing wrong in this case.
    fs::permissions(shared, fs::perms::owner_all | fs::perms::group_all | fs::perms::others_all);
    DownloadedRelease in_shared = good;
    in_shared.package = shared / "kelvanor-0.3.0.run";
    fs::copy_file(good.package, in_shared.package);

    struct Case {
        const char* what;
        DownloadedRelease release;
        std::string error_start;
    };
    const std::vector<Case> cases = {
        {"size", resized, "kelvanor-0.3.0.run is 17 bytes, not the 18 the release feed names"},
        {"hash", other_hash, "kelvanor-0.3.0.run does not match its SHA-256"},
        {"changed after download", changed, "changed.run does not match its SHA-256"},
        {"missing", missing, "could not open gone.run"},
        {"link", linked, "could not open link.run"},
        {"shared folder", in_shared, "the download folder is not safe"},
    };
    for (const Case& c : cases) {
        auto checked = check_downloaded_package(c.release);
        ASSERT_FALSE(checked) << c.what;
        EXPECT_EQ(checked.error().substr(0, c.error_start.size()), c.error_start) << c.what;
    }
}

TEST(UpdateInstaller, TheInstallerRunsDetachedAndIsToldWhomToWaitFor) {
    DownloadFolder d;
    const fs::path seen = d.folder / "arguments.txt";
    // The script writes its arguments to a ".part" file and then renames it. read_when_written
    // waits for the final name to appear, so it cannot find a half-written file there.
    const DownloadedRelease release = d.release(
        "kelvanor-0.3.0.run", "#!/bin/sh\necho \"$@\" > '" + seen.string() + ".part'\nmv '" +
                                  seen.string() + ".part' '" + seen.string() + "'\n");
    // Without a restart the arguments end at "--silent". The process to wait for is this test,
    // which goes on running, so the installer must not hold up the call.
    auto started = start_update_installer(release, false, detached_installer_launcher());
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(read_when_written(seen),
              "--wait-for-process " + std::to_string(::getpid()) + " --silent\n");
}

TEST(UpdateInstaller, QuittingStartsTheWaitingReleaseAndRefusalsOnlyLog) {
    DownloadFolder d;
    std::vector<std::vector<std::string>> launched;
    // Records the arguments instead of starting a program. They are copied because the span merely
    // views the caller's strings.
    const InstallerLauncher record =
        [&](const fs::path&,
            std::span<const std::string> arguments) -> std::expected<void, std::string> {
        launched.emplace_back(arguments.begin(), arguments.end());
        return {};
    };
    kui::TestApp test;
    // Quitting has to work at each stage of setup: with no Updater in the app, and then with one
    // that has neither a client nor a pending release.
    install_update_on_quit(test.app(), record);  // no updater
    test.app().set_global(Updater{});
    install_update_on_quit(test.app(), record);  // no client, nothing waits
    EXPECT_TRUE(launched.empty());

    Updater& updater = test.app().global_mut<Updater>();
    updater.client = std::make_shared<const UpdateClient>();
    // The package is a real file in an owner-only folder with matching facts, because the check
    // before launching reads it.
    updater.pending = d.release("kelvanor-0.3.0.run", "#!/bin/sh\n");
    updater.restart_on_quit = true;
    install_update_on_quit(test.app(), record);
    ASSERT_EQ(launched.size(), 1u);
    EXPECT_EQ(launched[0], update_installer_arguments(true, ::getpid()));
    // The restart flag comes last, after the arguments that a quiet installation gets as well.
    EXPECT_EQ(launched[0].back(), "--restart");

    updater.pending->size = 1;  // the file no longer is what the feed named: nothing starts
    install_update_on_quit(test.app(), record);
    // The count stays at 1 from the earlier launch, so the refused package started nothing.
    EXPECT_EQ(launched.size(), 1u);
}

}  // namespace
}  // namespace kelvanor::desk
