/*
 * Checks how the JSON replies met during sign-in, namely token sets, device authorizations, error
 * replies and a user summary, are read into records and written again. Each table row names a
 * record type through its reread function, and one loop runs the rows and compares the returned
 * string with the expected JSON or error message. The shared strings at the top are the written
 * forms that several differently shaped inputs must all arrive at.
 */
#include <gtest/gtest.h>

#include "support/record_reread.hpp"

#include <functional>

#include "kelvanor-application/records/cloud_catalog/catalog_resources.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "orsolt-api-client/records/sign_in_replies.hpp"
#include "telemetry-lib/util/json_writer.hpp"

namespace orsolt::api::records {
namespace {

using kelvanor::application::read_text_value;
using kelvanor::application::Record;
using kelvanor::application::records::cloud_catalog::UserSummary;

using orsolt::api::testing::reread;

// The record type lives in the reread member alone, so a new row needs a matching template
// argument there and no change to the loop.
struct Case {
    const char* name;
    std::function<std::string(const std::string&)> reread;
    // Owned strings, since several rows build their text from temporaries that are gone once the
    // row exists.
    std::string text;
    std::string expected;  // the written text, or the start of "error: …"
};

// Has no braces, so a case can add further members before closing the object. Appending a second
// access_token this way produces the duplicate field error.
const std::string two_tokens = R"("access_token":"at","refresh_token":"rt")";
// Absent optional members are written as null, not left out. Three inputs lead to this text: the
// two tokens alone, the tokens with a null expires_in, and an array of five elements.
const std::string tokens_written =
    R"({"access_token":"at","refresh_token":"rt","organization_id":null,"token_type":null,)"
    R"("expires_in":null})";

// The expected result whether interval and verification_uri_complete are absent, null, or null
// elements of an array of six. An interval of 0 is a different result and stays 0.
const std::string device_written =
    R"({"device_code":"dc","user_code":"UC","verification_uri":"https://e/d",)"
    R"("verification_uri_complete":null,"expires_in":600,"interval":null})";

// Numbers are strict: a lifetime of 3600.0 is refused as floating point although it is whole,
// "3600" is refused as a string, and -1 is out of range for an unsigned field. Text is not
// interpreted, so the organization_id "not-a-uuid" comes back as it was. Whitespace may follow the
// closing brace, but anything else there is reported as trailing characters.
TEST(SignInRecords, ReadTheirJsonForms) {
    // An object may leave out nullable members, while the arrays here must hold every element:
    // ["at","rt"] is refused for its length although the object with the same two members is read.
    // The same goes for a device authorization of five elements whose missing sixth could have
    // been null. Sign-in keys are in snake_case, so camelCase ones count as unknown and the read
    // stops at the missing device_code. The user summary is the exception and uses camelCase.
    const Case cases[] = {
        {"tokens of two members", reread<TokenSet>, "{" + two_tokens + "}", tokens_written},
        {"tokens with every member and unknown ones", reread<TokenSet>,
         "{" + two_tokens +
             R"(,"organization_id":"not-a-uuid","token_type":"Bearer","expires_in":3600,)"
             R"("scope":["a","b"],"extra":{"x":1}} )",
         R"({"access_token":"at","refresh_token":"rt","organization_id":"not-a-uuid",)"
         R"("token_type":"Bearer","expires_in":3600})"},
        {"tokens with null lifetime", reread<TokenSet>, "{" + two_tokens + R"(,"expires_in":null})",
         tokens_written},
        {"tokens without refresh token", reread<TokenSet>, R"({"access_token":"at"})",
         "error: missing field `refresh_token`"},
        {"tokens missing both", reread<TokenSet>, R"({})", "error: missing field `access_token`"},
        {"tokens with fractional lifetime", reread<TokenSet>,
         "{" + two_tokens + R"(,"expires_in":3600.0})", "error: invalid type: floating point"},
        {"tokens with negative lifetime", reread<TokenSet>,
         "{" + two_tokens + R"(,"expires_in":-1})", "error: invalid value: integer `-1`"},
        {"tokens with lifetime as text", reread<TokenSet>,
         "{" + two_tokens + R"(,"expires_in":"3600"})", "error: invalid type: string"},
        {"tokens with a repeated access token", reread<TokenSet>,
         "{" + two_tokens + R"(,"access_token":"b"})", "error: duplicate field `access_token`"},
        {"tokens as an array of five", reread<TokenSet>, R"(["at","rt",null,null,null])",
         tokens_written},
        {"tokens as an array of two", reread<TokenSet>, R"(["at","rt"])",
         "error: invalid length 2, expected struct TokenSet with 5 elements"},
        {"tokens followed by more than whitespace", reread<TokenSet>, "{" + two_tokens + "} x",
         "error: trailing characters"},

        {"device authorization without interval", reread<DeviceAuthorization>,
         R"({"device_code":"dc","user_code":"UC","verification_uri":"https://e/d",)"
         R"("expires_in":600})",
         device_written},
        {"device authorization with null interval", reread<DeviceAuthorization>,
         R"({"device_code":"dc","user_code":"UC","verification_uri":"https://e/d",)"
         R"("expires_in":600,"interval":null,"verification_uri_complete":null})",
         device_written},
        {"device authorization with interval 0", reread<DeviceAuthorization>,
         R"({"device_code":"dc","user_code":"UC","verification_uri":"https://e/d",)"
         R"("verification_uri_complete":"https://e/d?c=UC","expires_in":600,"interval":0})",
         R"({"device_code":"dc","user_code":"UC","verification_uri":"https://e/d",)"
         R"("verification_uri_complete":"https://e/d?c=UC","expires_in":600,"interval":0})"},
        {"device authorization without verification_uri", reread<DeviceAuthorization>,
         R"({"device_code":"dc","user_code":"UC","verification_uri_complete":"https://e/d",)"
         R"("expires_in":600})",
         "error: missing field `verification_uri`"},
        {"device authorization with fractional lifetime", reread<DeviceAuthorization>,
         R"({"device_code":"dc","user_code":"UC","verification_uri":"v","expires_in":600.0})",
         "error: invalid type: floating point `600.0`, expected u64"},
        {"device authorization with negative lifetime", reread<DeviceAuthorization>,
         R"({"device_code":"dc","user_code":"UC","verification_uri":"v","expires_in":-1})",
         "error: invalid value: integer `-1`, expected u64"},
        {"device authorization in camelCase", reread<DeviceAuthorization>,
         R"({"deviceCode":"dc","userCode":"UC","verificationUri":"v","expiresIn":600})",
         "error: missing field `device_code`"},
        {"device authorization as an array of six", reread<DeviceAuthorization>,
         R"(["dc","UC","https://e/d",null,600,null])", device_written},
        {"device authorization as an array of five", reread<DeviceAuthorization>,
         R"(["dc","UC","https://e/d",null,600])",
         "error: invalid length 5, expected struct DeviceAuthorization with 6 elements"},
        {"device authorization as a number", reread<DeviceAuthorization>, "5",
         "error: invalid type: integer `5`, expected struct DeviceAuthorization"},

        {"error reply of its code alone", reread<OAuthError>, R"({"error":"slow_down"})",
         R"({"error":"slow_down","error_description":null})"},
        {"error reply with a null description and an address", reread<OAuthError>,
         R"({"error":"access_denied","error_description":null,"error_uri":"https://e/"})",
         R"({"error":"access_denied","error_description":null})"},
        {"error reply without a code", reread<OAuthError>, R"({"error_description":"x"})",
         "error: missing field `error`"},
        {"error reply as an array of one", reread<OAuthError>, R"(["expired_token"])",
         "error: invalid length 1, expected struct OAuthError with 2 elements"},
        {"error reply as an empty array", reread<OAuthError>, "[]",
         "error: invalid length 0, expected struct OAuthError with 2 elements"},

        {"person without avatar", reread<UserSummary>,
         R"({"id":"u-1","email":"a@e","displayName":"Ann","avatarUrl":null})",
         R"({"id":"u-1","email":"a@e","displayName":"Ann","avatarUrl":null})"},
        {"person without display name", reread<UserSummary>, R"({"id":"u-1","email":"a@e"})",
         "error: missing field `displayName`"},
    };
    // EXPECT checks let the remaining rows run after one fails, and the row's name tells which one
    // it was.
    for (const Case& c : cases) {
        const std::string got = c.reread(c.text);
        if (c.expected.starts_with("error: ")) {
            // A prefix match, so a row may give the whole message, such as the one ending in
            // "expected u64", or stop after the part it cares about.
            EXPECT_TRUE(got.starts_with(c.expected)) << c.name << ": " << got;
        } else {
            // An exact match, which also pins the key order, the written nulls and the removal of
            // unknown keys such as scope and error_uri.
            EXPECT_EQ(got, c.expected) << c.name;
        }
    }
}

}  // namespace
}  // namespace orsolt::api::records
