// The features registered off the UI thread: those whose work runs in the analysis worker are
// offered only while the worker's program is beside the desktop program.

#include "kelvanor-desk/bridge/program_features.hpp"

#include <gtest/gtest.h>

#include <asio/io_context.hpp>

#include <algorithm>

#include "kelvanor-application/features/context_links_feature.hpp"
#include "kelvanor-application/features/workspace_feature.hpp"
#include "kelvanor-application/registry/operation_registry.hpp"
#include "kelvanor-application/responsiveness/responsiveness_feature.hpp"
#include "kelvanor-desk-model/state/ui_feature_adapters.hpp"
#include "kelvanor-desk/bridge/page_changes.hpp"
#include "kelvanor-desk/bridge/workspace_commit.hpp"
#include "kelvanor-desk/page/structural/page_commands.hpp"
#include "kelvanor-desk/root/page_configuration_read.hpp"
#include "support/temporary_folder.hpp"
#include "support/test_app.hpp"

namespace kelvanor::desk {
namespace {

// Each round starts a real runtime, then the second round swaps it for an empty one before
// registering. Both rounds therefore go through the same registration call and differ only in what
// the runtime holds.
TEST(ProgramFeatures, TheWorkersFeaturesAreOfferedOnlyWithTheWorker) {
    const std::vector<std::string> need_the_worker = {"cloud_catalog", "device", "detector_events",
                                                      "telemetry", "analysis"};
    for (const bool present : {true, false}) {
        // Declared first in the round so that it is destroyed last, after the registry, the
        // runtime and the tracker that were set up around its executor.
        asio::io_context io;
        auto tracker = application::Responsiveness::create();
        AnalysisRuntime runtime = start_analysis_runtime(io.get_executor(), tracker);
        // Checked before the runtime may be emptied, so it holds in both rounds. Without a worker
        // here, the round with `present` true would fail for a reason unrelated to registration.
        EXPECT_TRUE(runtime.service.has_value()) << "the worker is built beside the tests";
        if (!present)
            runtime = AnalysisRuntime{};
        application::OperationRegistry registry;
        ASSERT_TRUE(register_program_features(registry, runtime, tracker, {}).has_value());
        // Comparing with `present` covers both directions: true must equal true with the worker,
        // and false must equal false without it.
        for (const std::string& id : need_the_worker)
            EXPECT_EQ(registry.feature_descriptor(id).has_value(), present) << id;
        // This lookup does not depend on `present`; it shows that an empty runtime removes
        // particular features rather than failing the whole registration.
        EXPECT_TRUE(registry.feature_descriptor("workspace").has_value())
            << "the views' features stay";
    }
}

// The library's scripts are validated in the worker: without it `validate` is not offered,
// while the library's other operations are.
TEST(ProgramFeatures, ScriptsOfferValidateOnlyWithTheWorker) {
    for (const bool present : {true, false}) {
        SCOPED_TRACE(present ? "with the worker" : "without the worker");
        testing::TemporaryFolder library;
        asio::io_context io;
        auto tracker = application::Responsiveness::create();
        AnalysisRuntime runtime = start_analysis_runtime(io.get_executor(), tracker);
        if (!present)
            runtime = AnalysisRuntime{};
        application::OperationRegistry registry;
        // The temporary folder serves as the library root, so the round works on a library of its
        // own.
        ASSERT_TRUE(
            register_program_features(registry, runtime, tracker, {.library_root = library.path()})
                .has_value());
        const auto scripts = registry.feature_descriptor("scripts");
        // The feature must be there in both rounds, and the assertion also guards the dereference
        // below.
        ASSERT_TRUE(scripts.has_value());
        std::vector<std::string> operations;
        for (const auto& operation : (*scripts)->operations)
            operations.push_back(operation.name);
        // Counting, rather than searching, also catches an operation that is listed twice. `read`
        // is the control: its count stays at 1 whether or not the worker is present.
        EXPECT_EQ(std::ranges::count(operations, "validate"), present ? 1 : 0);
        EXPECT_EQ(std::ranges::count(operations, "read"), 1);
    }
}

// Registration refusals come only from the program's own tables; each stops the start with
// what failed to register: a feature the UI commits names its adapter's kind, followed by the
// registry's error alone.
TEST(ProgramFeatures, ARefusedRegistrationNamesWhatFailed) {
    // `already_there` is registered ahead of the program's features, so the program's own
    // registration of that feature meets a duplicate and is refused. `stop` is how the resulting
    // error must begin.
    struct Case {
        std::shared_ptr<application::FeatureHandler> already_there;
        std::string stop;
    };
    // Each text ends right after "code: ", which fixes the step's label and the shape of the
    // registry's error but leaves the code and message that follow open.
    const std::vector<Case> cases = {
        {std::make_shared<root::LayoutConfigurationFeature>(),
         "register immutable page configuration: ApplicationError { code: "},
        {std::make_shared<application::ContextLinksFeature>(),
         "register analysis view links: ApplicationError { code: "},
        {std::make_shared<structural::PageCommandsFeature>(),
         "register staged application feature: ApplicationError { code: "},
        {std::make_shared<application::WorkspaceFeature>(),
         "register application feature: ApplicationError { code: "},
    };
    // One app serves all four cases, and registration receives a pointer to its adapters global.
    // The app is declared outside the loop so that it outlives each registry, and the tables and
    // adapters are complete before the first case reads them.
    kui::TestApp test_app;
    install_ui_feature_tables(test_app.app());
    add_page_change_adapter(test_app.app());
    add_workspace_commit_adapters(test_app.app());
    for (const Case& c : cases) {
        asio::io_context io;
        auto tracker = application::Responsiveness::create();
        AnalysisRuntime runtime = start_analysis_runtime(io.get_executor(), tracker);
        application::OperationRegistry registry;
        // A fresh registry per case keeps one planted duplicate from affecting the next. The
        // planting itself has to succeed, otherwise the later refusal would prove nothing.
        ASSERT_TRUE(registry.register_feature(c.already_there).has_value());
        auto registered = register_program_features(
            registry, runtime, tracker, {.adapters = &test_app.app().global<UiFeatureAdapters>()});
        ASSERT_FALSE(registered.has_value()) << c.stop;
        EXPECT_TRUE(registered.error().starts_with(c.stop)) << registered.error();
    }
}

}  // namespace
}  // namespace kelvanor::desk
