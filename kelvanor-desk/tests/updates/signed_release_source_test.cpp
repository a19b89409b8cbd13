/*
 * Runs the updater's download side against a local HTTP server, from the choice of the feed
 * address to the package on disk. ServedRelease publishes a feed, its signature and a package, and
 * source() gives a client that points at that server and holds the matching public key. Tests
 * spoil a release by replacing one of its routes before they fetch. A download starts from an
 * asset of the feed that fetch_feed returned, so the feed has to pass its signature check first.
 */
#include "kelvanor-desk/updates/signed_release_source.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/temporary_folder.hpp"
#include "telemetry-lib/util/sha256.hpp"
#include "updates/local_http_server.hpp"
#include "updates/test_signer.hpp"

namespace kelvanor::desk {
namespace {

using namespace std::chrono_literals;
using testing::app_id;

// Short limits keep the test of the silent server to a second or two.
constexpr ReleaseSourceLimits quick_limits{
    .small_file_time = 1500ms, .connect_time = 1500ms, .stall_time = 1000ms};

// The server holds a mutex and a thread, so a ServedRelease can be neither copied nor moved. The
// truncation test therefore makes its releases with new.
struct ServedRelease {
    testing::TestSigner signer;
    testing::LocalHttpServer server;
    std::string package = std::string(600'000, 'k');
    std::string feed;

    // An empty feed_sha means the package's real hash. A given one goes into the feed before
    // signing, so the signature still verifies and the mismatch first shows when the package is
    // checked.
    explicit ServedRelease(testing::Reply package_reply = testing::Reply::whole,
                           std::string feed_sha = "") {
        if (feed_sha.empty()) {
            feed_sha = telemetry::to_hex(telemetry::sha256(package));
        }
        feed = testing::feed_with("Kelvanor", "Kelvanor-0.3.0.pkg", feed_sha, package.size());
        server.add("/kelvanor/linux/releases.stable.json", {200, feed});
        server.add("/kelvanor/linux/releases.stable.json.sig", {200, signer.sign(feed, "stable")});
        server.add("/kelvanor/linux/Kelvanor-0.3.0.pkg", {200, package, package_reply});
    }

    // The address is dereferenced unchecked because a variable is passed here, and that yields an
    // address. The temporary string behind c_str() lives until the call is over.
    SignedReleaseSource source() const {
        return SignedReleaseSource(*update_feed_address(server.base_address().c_str(), ""),
                                   signer.public_key(), quick_limits);
    }
};

// The variable wins over the build's own address; trailing slashes go.
TEST(UpdateFeedAddress, TheVariableWinsOverTheBuilds) {
    struct Case {
        const char* variable;
        std::string_view built_in;
        // Empty when neither the variable nor the build gives an address.
        std::optional<std::string> address;
    };
    const std::vector<Case> cases = {
        {"https://dl.example///", "https://built", "https://dl.example/kelvanor/linux"},
        {nullptr, "https://built//", "https://built/kelvanor/linux"},
        {"bad\xff", "https://built", "https://built/kelvanor/linux"},
        {nullptr, "", std::nullopt},
        // Set but empty, the variable is still the base: no other address is used.
        {"", "https://built", "/kelvanor/linux"},
        {"///", "https://built", "/kelvanor/linux"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(update_feed_address(c.variable, c.built_in), c.address)
            << (c.variable ? c.variable : "(unset)") << " " << c.built_in;
}

TEST(SignedReleaseSource, DownloadsAVerifiedReleaseWithItsProgress) {
    ServedRelease release;
    const SignedReleaseSource source = release.source();
    auto feed = source.fetch_feed("stable", app_id);
    ASSERT_TRUE(feed.has_value()) << feed.error();
    testing::TemporaryFolder folder;
    std::vector<std::uint16_t> percents;
    auto downloaded = source.download_package(feed->assets.front(), folder.path() / "update.pkg",
                                              [&](std::uint16_t p) { percents.push_back(p); });
    ASSERT_TRUE(downloaded.has_value()) << downloaded.error();
    EXPECT_EQ(std::filesystem::file_size(folder.path() / "update.pkg"), release.package.size());
    ASSERT_FALSE(percents.empty());
    // Progress has to end at exactly 100 and must not go back; the same percent may be reported
    // twice.
    EXPECT_EQ(percents.back(), 100);
    EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()));
}

TEST(SignedReleaseSource, ABadSignatureStopsTheUpdateBeforeAnyDownload) {
    ServedRelease release;
    // A well-formed signature over the same feed and channel, but from another key, so the key is
    // the one thing that differs.
    release.server.add("/kelvanor/linux/releases.stable.json.sig",
                       {200, testing::TestSigner().sign(release.feed, "stable")});
    auto feed = release.source().fetch_feed("stable", app_id);
    ASSERT_FALSE(feed.has_value());
    EXPECT_EQ(feed.error(), "the releases signature for Kelvanor (stable) does not match");
    EXPECT_EQ(release.server.requests(), 2);  // the feed and its signature, no package
}

TEST(SignedReleaseSource, ATruncatedOrAlteredPackageIsRefusedAndRemoved) {
    testing::TemporaryFolder folder;
    // Both feeds verify, and the failure comes with the package: the first server sends 300,000 of
    // 600,000 bytes, the second sends them all under a feed that names another hash.
    for (ServedRelease* release :
         {new ServedRelease(testing::Reply::truncated),
          new ServedRelease(testing::Reply::whole, std::string(64, 'b'))}) {
        // Takes ownership for this round, so the release's server is stopped and joined when the
        // round ends.
        std::unique_ptr<ServedRelease> owned(release);
        const SignedReleaseSource source = release->source();
        auto feed = source.fetch_feed("stable", app_id);
        ASSERT_TRUE(feed.has_value()) << feed.error();
        // A download may be started without a progress callback.
        auto downloaded =
            source.download_package(feed->assets.front(), folder.path() / "update.pkg", nullptr);
        ASSERT_FALSE(downloaded.has_value());
        EXPECT_TRUE(downloaded.error().starts_with("could not download Kelvanor-0.3.0.pkg: ") ||
                    downloaded.error() == "Kelvanor-0.3.0.pkg does not match its SHA-256")
            << downloaded.error();
        // Neither a partial nor a mismatching package may stay at the target path, where it could
        // be taken for a finished download.
        EXPECT_FALSE(std::filesystem::exists(folder.path() / "update.pkg"));
    }
}

TEST(SignedReleaseSource, AServerThatNeverAnswersTimesOut) {
    ServedRelease release;
    // The server accepts the connection and then stays quiet, so what runs out is the time for the
    // reply, not the time to connect.
    release.server.add("/kelvanor/linux/releases.stable.json", {200, "", testing::Reply::silent});
    auto feed = release.source().fetch_feed("stable", app_id);
    ASSERT_FALSE(feed.has_value());
    EXPECT_TRUE(feed.error().starts_with("could not download releases.stable.json: "))
        << feed.error();
}

TEST(SignedReleaseSource, MissingAndOversizedFilesSaySo) {
    ServedRelease release;
    release.server.add("/kelvanor/linux/releases.beta.json", {404, "gone"});
    // One byte over the limit is the smallest size that has to be refused.
    release.server.add("/kelvanor/linux/huge.json",
                       {200, std::string(small_file_limit_bytes + 1, ' ')});
    const SignedReleaseSource source = release.source();
    // A 404 counts as a failed download; its body "gone" is not parsed as a feed.
    EXPECT_TRUE(source.fetch_feed("beta", app_id)
                    .error()
                    .starts_with("could not download releases.beta.json: "));
    EXPECT_EQ(source.fetch_text("huge.json").error(), "huge.json is too large");
}

}  // namespace
}  // namespace kelvanor::desk
