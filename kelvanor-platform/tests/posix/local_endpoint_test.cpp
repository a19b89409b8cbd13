/*
 * Exercises a named local endpoint over real Unix sockets: forming its path, listening on it,
 * connecting within a time limit and cleaning up. The fixture points XDG_RUNTIME_DIR at a new
 * folder for each test. A listener owns a socket file and a lock file beside it, and both last as
 * long as the listener object. Some tests build a socket by hand instead, to reach states a
 * listener would not leave, such as a dead socket file or a backlog that nobody empties.
 */
#include "kelvanor-platform/local_endpoint.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <vector>

namespace kelvanor::platform {
namespace {

// Every test starts with an empty runtime folder, so no endpoint name is in use yet. Removing the
// folder at the end also clears socket files that a test bound by hand.
class LocalEndpointTest : public ::testing::Test {
  protected:
    void SetUp() override {
        char pattern[] = "/tmp/kelvanor-endpoint-test-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        ASSERT_NE(made, nullptr) << "no temporary folder " << pattern << ": "
                                 << std::strerror(errno);
        root_ = made;
        ::setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(root_);
    }
    std::filesystem::path root_;
};

TEST_F(LocalEndpointTest, ListenerIsOwnerOnlyAndAcceptsOurOwnUser) {
    auto listener = create_owner_only_listener("kelvanor.test.v1.abc");
    ASSERT_TRUE(listener.has_value()) << listener.error().message;
    struct stat info {};
    ASSERT_EQ(::stat(listener->path().c_str(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The mask keeps the permission bits only, which must be read and write for the owner and
    // nothing for group or others.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    // The kernel completes a Unix connection once it is queued, before anyone accepts it, so one
    // thread can connect first and accept afterwards.
    auto client = connect_local_socket("kelvanor.test.v1.abc", std::chrono::milliseconds(500));
    ASSERT_TRUE(client.has_value());
    const int server_side = ::accept4(listener->fd(), nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(server_side, 0);
    // Both ends belong to this process, so the peer's user is our own.
    EXPECT_TRUE(verify_peer_is_current_user(server_side).has_value());
    ::close(server_side);
    ::close(*client);
}

TEST_F(LocalEndpointTest, OnlyTheFirstInstanceMayListen) {
    auto first = create_owner_only_listener("kelvanor.test.v1.one");
    ASSERT_TRUE(first.has_value());
    // The first listener is still alive here, so it holds the name.
    auto second = create_owner_only_listener("kelvanor.test.v1.one");
    EXPECT_FALSE(second.has_value());
    // A copy of the path, needed because the listener it comes from is replaced before the path is
    // checked again.
    const auto path = first->path();
    // The refused second instance must not have removed the first one's socket.
    EXPECT_TRUE(std::filesystem::exists(path));
    *first = OwnerOnlyListener();
    // Assigning an empty listener closes the first one, which removes its socket file and frees
    // the name for the next call.
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_TRUE(create_owner_only_listener("kelvanor.test.v1.one").has_value());
}

TEST_F(LocalEndpointTest, AClosedListenerLeavesNeitherSocketNorLockFile) {
    auto listener = create_owner_only_listener("kelvanor.test.v1.clean");
    ASSERT_TRUE(listener.has_value());
    const auto path = listener->path();
    EXPECT_TRUE(std::filesystem::exists(path.string() + ".lock"));
    *listener = OwnerOnlyListener();
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".lock"));
}

TEST_F(LocalEndpointTest, TheEndpointOfAKilledInstanceIsTakenOver) {
    // A killed instance leaves its socket file and its lock file; the kernel has released the
    // lock and nobody accepts on the socket any more.
    auto folder = endpoint_socket_path("kelvanor.test.v1.stale");
    // The bind below needs the folder to exist, so this call has to have it in place even though
    // the runtime folder started empty.
    ASSERT_TRUE(folder.has_value());
    const int dead = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // At most one byte less than the field is copied into a zeroed structure, so the path stays
    // terminated.
    std::strncpy(address.sun_path, folder->c_str(), sizeof address.sun_path - 1);
    // Binding creates the socket file, and closing the descriptor does not remove it; that is how
    // a dead instance's file is imitated.
    ASSERT_EQ(::bind(dead, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(dead);
    { std::ofstream(folder->string() + ".lock") << ""; }

    // The file exists but nobody listens on it, so connecting fails. The new listener below must
    // succeed all the same and then be reachable under the same name.
    EXPECT_FALSE(connect_local_socket("kelvanor.test.v1.stale", std::chrono::milliseconds(100)));
    auto listener = create_owner_only_listener("kelvanor.test.v1.stale");
    ASSERT_TRUE(listener.has_value()) << listener.error().message;
    auto client = connect_local_socket("kelvanor.test.v1.stale", std::chrono::milliseconds(500));
    ASSERT_TRUE(client.has_value());
    ::close(*client);
}

TEST_F(LocalEndpointTest, ConnectingToAMissingEndpointIsAnOsError) {
    auto client = connect_local_socket("kelvanor.test.v1.none", std::chrono::milliseconds(100));
    ASSERT_FALSE(client.has_value());
    // A missing socket file is reported with the system's code; running out of time has a kind of
    // its own, timed_out.
    EXPECT_EQ(client.error().kind, ConnectFailure::os_error);
    EXPECT_EQ(client.error().error.code, ENOENT);
}

TEST_F(LocalEndpointTest, AFullBacklogThatIsNeverAcceptedTimesOutInsteadOfWaiting) {
    auto path = endpoint_socket_path("kelvanor.test.v1.full");
    ASSERT_TRUE(path.has_value());
    const int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path->c_str(), sizeof address.sun_path - 1);
    ASSERT_EQ(::bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 1), 0);

    // Nobody accepts, so the backlog fills after a connection or two and every later
    // connect must come back busy within its limit.
    std::vector<int> queued;
    std::optional<ConnectError> refused;
    // The limit of 8 ends the loop even if no connect is ever refused; the assertion after it then
    // fails and tells how many were queued.
    while (!refused && queued.size() < 8) {
        auto client = connect_local_socket("kelvanor.test.v1.full", std::chrono::milliseconds(50));
        if (client) {
            queued.push_back(*client);
        } else {
            // Any failure ends the loop, so the kind is checked afterwards: it must be the time
            // limit and not some other error.
            refused = client.error();
        }
    }
    ASSERT_TRUE(refused.has_value()) << "a listener of backlog 1 queued " << queued.size();
    EXPECT_EQ(refused->kind, ConnectFailure::timed_out);
    for (const int fd : queued) {
        // A queued connection is handed out blocking, as callers expect.
        EXPECT_EQ(::fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
        ::close(fd);
    }
    ::close(listener);
}

// An address is formed while its folder is still to be made, for a server starting now; it
// cannot be formed for a name that is not a plain file name or a folder that is there but unsafe.
TEST_F(LocalEndpointTest, AnAddressWaitsForAMissingFolderButNotForAnUnusableOne) {
    // The result has two layers: the outer one holds an error when no address can be formed, the
    // inner one is empty while the folder is missing.
    const auto missing = endpoint_address("kelvanor.test.v1.addr");
    ASSERT_TRUE(missing.has_value()) << missing.error().message;
    EXPECT_FALSE(missing->has_value()) << "no folder yet: nobody listens";
    EXPECT_FALSE(endpoint_address("a/b").has_value());

    // Creating the listener also makes the folder, so the same question now gives an address,
    // equal to the listener's own path.
    auto listener = create_owner_only_listener("kelvanor.test.v1.addr");
    ASSERT_TRUE(listener.has_value()) << listener.error().message;
    const auto found = endpoint_address("kelvanor.test.v1.addr");
    // Both layers have to be filled before the double dereference below.
    ASSERT_TRUE(found.has_value() && found->has_value());
    EXPECT_EQ(**found, listener->path());
    auto client = connect_local_socket_at(**found, std::chrono::milliseconds(500));
    ASSERT_TRUE(client.has_value());
    ::close(*client);

    ::setenv("TMPDIR", root_.c_str(), 1);
    // A plain file takes the per-user name below TMPDIR, and another takes the kelvanor name in a
    // new runtime folder. With both places blocked there is no folder to fall back on, so the
    // answer is an error and not the empty value that stands for a missing folder.
    std::ofstream(root_ / ("kelvanor-" + std::to_string(::geteuid()))) << "not a folder";
    const auto runtime = root_ / "runtime";
    ASSERT_EQ(::mkdir(runtime.c_str(), 0700), 0);
    std::ofstream(runtime / "kelvanor") << "not a folder";
    ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
    const auto unusable = endpoint_address("kelvanor.test.v1.addr");
    EXPECT_FALSE(unusable.has_value());
    ::unsetenv("TMPDIR");
}

TEST_F(LocalEndpointTest, EndpointNamesCannotLeaveTheFolder) {
    // Names become file names inside the endpoint folder, so an empty name, a slash or a step to
    // the parent is refused, as are a space and a leading dot. Dots further in are allowed, as in
    // the names used above.
    for (const char* name : {"", "../escape", ".hidden", "a/b", "with space"}) {
        EXPECT_FALSE(endpoint_socket_path(name).has_value()) << name;
    }
}

}  // namespace
}  // namespace kelvanor::platform
