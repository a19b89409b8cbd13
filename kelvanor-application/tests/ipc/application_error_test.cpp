/*
 * Pins the texts an ApplicationError is turned into and read from. to_json with write_json gives
 * the wire form, read_json with application_error_from_json brings it back or yields a message
 * saying why not, and debug_text gives the diagnostic form. Most checks compare whole strings, so
 * key order, spelling and left-out keys are all part of what callers may rely on.
 */
#include "kelvanor-application/application_error.hpp"

#include <gtest/gtest.h>

#include <string_view>
#include <tuple>
#include <vector>

#include "telemetry-lib/util/json_reader.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace kelvanor::application {
namespace {

using telemetry::json::read_json;
using telemetry::json::write_json;

TEST(ApplicationErrorTest, WritesOnlyTheKeysItHolds) {
    EXPECT_EQ(write_json(to_json(ApplicationError::make(ErrorCode::busy, "Wait."))),
              R"({"code":"busy","message":"Wait."})");

    // Details that were filled and then cleared are written like details that never existed: being
    // empty is what leaves the key out.
    ApplicationError emptied = ApplicationError::make(ErrorCode::internal, "x");
    emptied.details["a"] = 1;
    emptied.details.clear();
    EXPECT_EQ(write_json(to_json(emptied)), R"({"code":"internal","message":"x"})");

    // The first argument is the expected revision and the second the actual one. In the text
    // actual_revision comes first, because the keys inside details are sorted by name.
    EXPECT_EQ(write_json(to_json(ApplicationError::revision_conflict(7, 9))),
              R"({"code":"conflict","message":"The object changed; inspect it before retrying.",)"
              R"("details":{"actual_revision":9,"expected_revision":7}})");

    // "z" is added before "b" but written after it, while the outer keys keep their fixed order of
    // code, message, retry_after_ms and details.
    auto full = ApplicationError::retry_later(ErrorCode::busy, "Later.", 250);
    full.details["z"] = true;
    full.details["b"] = "x";
    EXPECT_EQ(
        write_json(to_json(full)),
        R"({"code":"busy","message":"Later.","retry_after_ms":250,"details":{"b":"x","z":true}})");
}

TEST(ApplicationErrorTest, ReadsFreeKeyOrderAndRefusesMalformedRecords) {
    // The result of read_json is dereferenced unchecked, so the texts here must be valid JSON;
    // what is malformed about them is the record.
    auto read = [](const char* text) { return application_error_from_json(*read_json(text)); };
    auto error = read(R"({"message":"m","extra":1,"code":"not_found"})");
    ASSERT_TRUE(error.has_value());
    EXPECT_EQ(error->code, ErrorCode::not_found);
    EXPECT_EQ(error->message, "m");
    EXPECT_FALSE(error->retry_after_ms);

    EXPECT_EQ(read(R"({"code":"busy"})").error(), "missing field `message`");
    // Codes are case-sensitive. Only the first 25 characters are compared, up to the "e" after the
    // comma, so the rest of the message may change without breaking this test.
    EXPECT_EQ(read(R"({"code":"Busy","message":"m"})").error().substr(0, 25),
              "unknown variant `Busy`, e");
    EXPECT_FALSE(read(R"({"code":"busy","message":"m","details":[]})").has_value());
    // A null retry time reads as absent, while null details are refused in the next test.
    EXPECT_FALSE(read(R"({"code":"busy","message":"m","retry_after_ms":null})")->retry_after_ms);
}

// The record reads as the other records do: its array form takes the members by position (the
// first three required), a code may be the unit variant's object, and the required members are
// asked for in their order.
TEST(ApplicationErrorTest, ReadsTheArrayFormAndTheUnitVariantObject) {
    auto read = [](const char* text) { return application_error_from_json(*read_json(text)); };
    // null holds the place of the retry time, which the array form cannot skip; the details in
    // fourth place may be left out and are then empty.
    const auto short_form = read(R"(["busy","Later.",null])");
    ASSERT_TRUE(short_form.has_value()) << short_form.error();
    EXPECT_EQ(short_form->code, ErrorCode::busy);
    EXPECT_EQ(short_form->message, "Later.");
    EXPECT_TRUE(short_form->details.empty());
    const auto long_form = read(R"(["conflict","m",5,{"b":1}])");
    ASSERT_TRUE(long_form.has_value()) << long_form.error();
    EXPECT_EQ(long_form->retry_after_ms, 5U);
    EXPECT_EQ(long_form->details.at("b"), 1);
    EXPECT_FALSE(read(R"(["busy","m"])").has_value()) << "the retry time has its place";
    const auto object_code = read(R"({"code":{"not_found":null},"message":"m"})");
    ASSERT_TRUE(object_code.has_value()) << object_code.error();
    EXPECT_EQ(object_code->code, ErrorCode::not_found);
    // Both required members are missing, and the one reported is code.
    EXPECT_EQ(read(R"({"extra":1})").error(), "missing field `code`");
    EXPECT_FALSE(read(R"({"code":"busy","message":"m","details":null})").has_value());
}

TEST(ApplicationErrorTest, LargestRetryHintSurvivesARoundTrip) {
    // UINT64_MAX is far above 2^53, the point from which a double no longer holds each whole
    // number, so the value survives only if it stays an integer both ways.
    auto error = ApplicationError::retry_later(ErrorCode::busy, "m", UINT64_MAX);
    auto back = application_error_from_json(*read_json(write_json(to_json(error))));
    ASSERT_TRUE(back.has_value());
    EXPECT_EQ(*back, error);
}

TEST(ApplicationErrorTest, EveryCodeHasItsWireAndDiagnosticName) {
    // The table is kept by hand: a new code needs its row here, as the loop checks only what is
    // listed. The wire name is in snake case, the diagnostic name in camel case.
    const std::vector<std::tuple<ErrorCode, std::string_view, std::string_view>> names = {
        {ErrorCode::disabled, "disabled", "Disabled"},
        {ErrorCode::busy, "busy", "Busy"},
        {ErrorCode::conflict, "conflict", "Conflict"},
        {ErrorCode::invalid_arguments, "invalid_arguments", "InvalidArguments"},
        {ErrorCode::not_found, "not_found", "NotFound"},
        {ErrorCode::unavailable, "unavailable", "Unavailable"},
        {ErrorCode::confirmation_required, "confirmation_required", "ConfirmationRequired"},
        {ErrorCode::cancelled, "cancelled", "Cancelled"},
        {ErrorCode::limit_exceeded, "limit_exceeded", "LimitExceeded"},
        {ErrorCode::worker_failed, "worker_failed", "WorkerFailed"},
        {ErrorCode::internal, "internal", "Internal"},
    };
    for (const auto& [code, wire, diagnostic] : names) {
        EXPECT_EQ(error_code_name(code), wire);
        EXPECT_EQ(error_code_debug_name(code), diagnostic);
    }
}

// The diagnostic form names each member, an absent retry time or no details as None.
TEST(ApplicationErrorTest, TheDiagnosticFormNamesEveryMemberInOrder) {
    // The quotes in the message check that the diagnostic form escapes them.
    ApplicationError busy = ApplicationError::retry_later(ErrorCode::busy, "Try \"later\".", 250);
    EXPECT_EQ(
        debug_text(busy),
        R"(ApplicationError { code: Busy, message: "Try \"later\".", retry_after_ms: Some(250), details: None })");
    // Present details appear inside Some as compact JSON, with the same sorted keys as on the
    // wire.
    const ApplicationError conflict = ApplicationError::revision_conflict(3, 4);
    EXPECT_EQ(
        debug_text(conflict),
        R"(ApplicationError { code: Conflict, message: "The object changed; inspect it before retrying.", retry_after_ms: None, details: Some({"actual_revision":4,"expected_revision":3}) })");
}

}  // namespace
}  // namespace kelvanor::application
