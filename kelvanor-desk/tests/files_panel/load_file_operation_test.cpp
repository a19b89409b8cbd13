#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kelvanor-desk/files_panel/load_file_operation.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using application::Json;
using application::MutationRequest;

application::ChangeOutcome load(Json arguments, std::string operation = "load_file") {
    const Json workspace = {{"revision", 3}, {"pages", Json::array()}};
    DeskImportsFeature feature{nullptr};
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
        {{{"expected_revision", 3}, {"path", "/etc/passwd"}},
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
    EXPECT_EQ(load({{"expected_revision", 3}}, "inspect_file").error().code, ErrorCode::not_found);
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

}  // namespace
}  // namespace kelvanor::desk
