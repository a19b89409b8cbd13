/*
 * Checks collect_app_listing_output against real shell children whose output and exit status are
 * known. The collect helper starts the child with both output pipes captured, closes its standard
 * input and passes the two descriptors on with the process. The result holds output, error output
 * and exit status as separate outcomes, so one can fail while the others are still there.
 */
#include "orsolt-api-client/app_listing_output.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

namespace orsolt::api {
namespace {

// Runs the shell command and collects what it writes and how it ends.
AppListingOutput collect(const std::string& command) {
    auto child = kelvanor::platform::spawn_contained_process("/bin/sh", {"/bin/sh", "-c", command},
                                                             {.contain = false,
                                                              .memory_limit_bytes = 0,
                                                              .nice_increment = 0,
                                                              .cpus = {},
                                                              .capture_standard_error = true,
                                                              .inherit_standard_error = false});
    if (!child) {
        ADD_FAILURE() << child.error().message;
        return {};
    }
    ::close(child->release_stdin());
    const int out = child->release_stdout();
    const int err = child->release_stderr();
    return collect_app_listing_output(out, err, *child);
}

// Reading standard output to its end before touching the error pipe would deadlock here: the child
// blocks on the full error pipe and never gets to its printf.
TEST(AppListingOutput, AChildThatFillsItsErrorPipeFirstStillCompletes) {
    // 1 MiB of error output before any standard output: far more than a pipe holds.
    const auto got = collect(
        "head -c 1048576 /dev/zero | tr '\\0' e >&2; "
        "printf 'Vendor.App_8wekyb3d8bbwe\\n'");
    ASSERT_TRUE(got.standard_output.has_value());
    ASSERT_TRUE(got.standard_error.has_value());
    ASSERT_TRUE(got.exit_status.has_value());
    EXPECT_EQ(*got.standard_output, "Vendor.App_8wekyb3d8bbwe\n");
    EXPECT_EQ(got.standard_error->size(), 1048576u);
    // Finding nothing but "e" shows that the two streams were not mixed.
    EXPECT_EQ(got.standard_error->find_first_not_of('e'), std::string::npos);
    EXPECT_TRUE(WIFEXITED(*got.exit_status));
    EXPECT_EQ(WEXITSTATUS(*got.exit_status), 0);
}

TEST(AppListingOutput, AFailedChildStillYieldsBothBuffersBesideItsStatus) {
    const auto got = collect("head -c 300000 /dev/zero | tr '\\0' o; echo denied >&2; exit 3");
    ASSERT_TRUE(got.standard_output.has_value());
    ASSERT_TRUE(got.standard_error.has_value());
    ASSERT_TRUE(got.exit_status.has_value());
    EXPECT_EQ(got.standard_output->size(), 300000u);
    EXPECT_EQ(*got.standard_error, "denied\n");
    // The status is in the form wait gives it, so the exit code 3 has to be taken out with
    // WEXITSTATUS.
    EXPECT_EQ(WEXITSTATUS(*got.exit_status), 3);
}

TEST(AppListingOutput, AnExitThatCannotBeCollectedIsAnErrorOfItsOwn) {
    // With SIGCHLD ignored the kernel reaps the child itself, so waiting for it fails.
    struct sigaction ignore {};
    struct sigaction previous {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGCHLD, &ignore, &previous);
    // The previous signal action is put back before any assertion, because a failing ASSERT leaves
    // the test at once and later tests would run with SIGCHLD ignored.
    const auto got = collect("echo listed");
    ::sigaction(SIGCHLD, &previous, nullptr);
    EXPECT_EQ(got.standard_output.value_or(""), "listed\n");
    ASSERT_FALSE(got.exit_status.has_value());
    EXPECT_EQ(got.exit_status.error(), std::error_code(ECHILD, std::system_category()));
}

}  // namespace
}  // namespace orsolt::api
