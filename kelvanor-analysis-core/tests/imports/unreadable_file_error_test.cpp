// Every failure to read a file for its inspection has one form.
#include "kelvanor-analysis-core/imports/unreadable_file_error.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace kelvanor::analysis {
namespace {

TEST(InspectionFailure, WrapsEachReasonUnchanged) {
    std::error_code missing;
    // This overload reports the missing file through `missing` and returns -1 instead of throwing.
    EXPECT_EQ(std::filesystem::file_size("/nonexistent/kelvanor/outing.ibt", missing),
              static_cast<std::uintmax_t>(-1));
    // Without a set code the third case would only wrap a success message.
    ASSERT_TRUE(missing);
    // The reason may be a literal, a string, a system error code or a telemetry error. An empty
    // one leaves just the fixed prefix, ending in its colon and space.
    const std::vector<std::pair<application::ApplicationError, std::string>> cases = {
        {inspection_failure("Completed input snapshot is unavailable."),
         "Completed input snapshot is unavailable."},
        {inspection_failure(std::string("")), ""},
        {inspection_failure(missing), missing.message()},
        {inspection_failure(telemetry::TelemetryFileError::file_not_found()), "File not found"},
    };
    for (const auto& [error, reason] : cases) {
        EXPECT_EQ(error.code, application::ErrorCode::unavailable);
        EXPECT_EQ(error.message, "The telemetry file could not be inspected: " + reason);
        EXPECT_FALSE(error.retry_after_ms);
        EXPECT_TRUE(error.details.empty());
    }
}

}  // namespace
}  // namespace kelvanor::analysis
