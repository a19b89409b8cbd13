/*
 * These tests pin down the exact errors and lookup results that callers of the bridge helpers
 * receive. Error builders are checked by code, message and retry delay together, so rewording a
 * message or adding a delay fails here. The lookups run on small JSON documents whose entries are
 * ordered to expose the matching rule. Byte conversion is checked with both well-formed and
 * malformed UTF-8.
 */
#include "kelvanor-desk/bridge/operation_errors.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace kelvanor::desk {
namespace {

using application::ErrorCode;
using application::Json;
using application::SealedInputStatus;

TEST(OperationErrors, MissingValuesBecomeTheirErrorsWithRetriesOnlyWhereTransient) {
    struct Case {
        ApplicationError error;
        ErrorCode code;
        const char* message;
        // Empty means the error carries no retry hint; of the cases below, only the busy one has a
        // delay.
        std::optional<std::uint64_t> retry_after_ms;
    };
    const std::vector<Case> cases = {
        {detector_not_configured(), ErrorCode::invalid_arguments,
         "The detector is not configured on this page.", std::nullopt},
        {capture_worker_unavailable(), ErrorCode::unavailable,
         "The bundled analysis worker is unavailable.", std::nullopt},
        {capture_service_starting(), ErrorCode::busy, "Capture service is starting.", 250},
        {live_session_gone(), ErrorCode::not_found,
         "This live session is no longer available. Refresh cloud_catalog.live_devices.",
         std::nullopt},
        {detector_query_error("Channel not found"), ErrorCode::invalid_arguments,
         "Channel not found", std::nullopt},
        {assistant_client_error("claude exited with 1"), ErrorCode::unavailable,
         "claude exited with 1", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.error.code, c.code) << c.message;
        EXPECT_EQ(c.error.message, c.message);
        EXPECT_EQ(c.error.retry_after_ms, c.retry_after_ms) << c.message;
    }
}

TEST(OperationErrors, ALiveContextIsBusyOnlyWhileItsSealedInputIsStillOpen) {
    const auto unavailable = ApplicationError::make(ErrorCode::unavailable, "No live source.");
    // Both conditions must hold for the rewrite: an unavailable error and a sealed input still
    // open. The result then replaces code and message and adds a 250 ms retry.
    const ApplicationError early = live_context_error(unavailable, SealedInputStatus::open);
    EXPECT_EQ(early.code, ErrorCode::busy);
    EXPECT_EQ(early.retry_after_ms, 250u);
    EXPECT_EQ(early.message, "The accepted native boundary is awaiting publication.");
    // Once the input is no longer open, waiting cannot help, so the original error comes through
    // with its own message.
    for (auto later : {SealedInputStatus::incomplete, SealedInputStatus::complete}) {
        const ApplicationError passed = live_context_error(unavailable, later);
        EXPECT_EQ(passed.code, ErrorCode::unavailable);
        EXPECT_EQ(passed.message, "No live source.");
    }
    // An open input alone is not enough: not_found keeps its code.
    const auto other = ApplicationError::make(ErrorCode::not_found, "Gone.");
    EXPECT_EQ(live_context_error(other, SealedInputStatus::open).code, ErrorCode::not_found);
}

TEST(OperationErrors, DetectorsAreFoundByTheirLowerCaseIdAndScriptsByExactName) {
    const auto id = application::parse_uuid("0f8fad5b-d9cb-469f-a165-70867728950e");
    ASSERT_TRUE(id.has_value());
    // The entry without an id comes first, so the search has to step over it rather than fail. The
    // upper-case entry spells the same UUID but is not matched, because ids are compared with the
    // lower-case text. Of the two remaining duplicates, the earlier one wins.
    const Json configuration = Json::parse(R"({
        "events": {"detectors": [
            {"name": "no id"},
            {"id": "0F8FAD5B-D9CB-469F-A165-70867728950E", "name": "upper case"},
            {"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "first"},
            {"id": "0f8fad5b-d9cb-469f-a165-70867728950e", "name": "second"}]},
        "scripts": [{"name": "Brake"}, {"name": "brake.luau"}, {"name": "brake.luau", "n": 2}]
    })");
    const auto found = find_detector(configuration, *id);
    ASSERT_TRUE(found.has_value());
    EXPECT_EQ((**found)["name"], "first");
    const auto other = application::parse_uuid("00000000-0000-4000-8000-000000000001");
    EXPECT_EQ(find_detector(configuration, *other).error().message,
              "The detector is not configured on this page.");
    EXPECT_FALSE(find_detector(Json::object(), *id).has_value()) << "no list";

    const Json* script = find_script(configuration, std::string("brake.luau"));
    // A fatal check, since the next line dereferences the pointer.
    ASSERT_NE(script, nullptr);
    EXPECT_FALSE(script->contains("n")) << "the first of that name";
    EXPECT_EQ(find_script(configuration, std::string("BRAKE")), nullptr);
    EXPECT_EQ(find_script(configuration, std::nullopt), nullptr);
    EXPECT_EQ(find_script(Json::object(), std::string("Brake")), nullptr);
}

TEST(OperationErrors, OnlyValidUtf8BytesBecomeText) {
    const auto bytes = [](std::initializer_list<std::uint8_t> b) { return std::vector(b); };
    const std::vector<std::uint8_t> good = bytes({'l', 'a', 'p', 0xC3, 0xA9});
    // The pair C3 A9 is one character, U+00E9: 3 * 64 + 41 = 233.
    EXPECT_EQ(text_from_bytes(std::span<const std::uint8_t>(good)), "lap\xC3\xA9");
    // In order: a lead byte with no continuation, a byte UTF-8 never uses, an overlong form of
    // U+0000, the surrogate U+D800, and a three-byte sequence cut short after a valid letter. The
    // last shows that a good prefix is not returned on its own.
    for (const auto& bad : {bytes({0xC3}), bytes({0xFF}), bytes({0xC0, 0x80}),
                            bytes({0xED, 0xA0, 0x80}), bytes({'a', 0xE2, 0x82})})
        EXPECT_FALSE(text_from_bytes(std::span<const std::uint8_t>(bad)).has_value());
    EXPECT_FALSE(text_from_bytes(std::nullopt).has_value());
    // Present but empty bytes still give a value, unlike the absent span above.
    const std::vector<std::uint8_t> empty;
    EXPECT_EQ(text_from_bytes(std::span<const std::uint8_t>(empty)), "");
}

}  // namespace
}  // namespace kelvanor::desk
