/*
 * Checks the rules for whether and when a call is tried again, and the wording of its errors, by
 * feeding literal values straight into the functions. Nothing is sent and no state passes between
 * the tests. A status or a transport failure is judged retryable or not, and the wait then comes
 * from the reply's Retry-After or from a back-off that grows with the attempt number.
 */
#include "orsolt-api-client/retry_rule.hpp"

#include <gtest/gtest.h>

#include "orsolt-api-client/api_error.hpp"

namespace orsolt::api {
namespace {

using std::chrono::milliseconds;

TEST(RetryRule, RetryAfterGivesWholeSecondsUpTo30ElseTheBackOff) {
    struct Case {
        std::optional<std::string> retry_after;
        int attempt;
        milliseconds expected;
    };
    // A number that fits in 64 unsigned bits counts, even with a leading plus, and is capped: 120
    // and 18446744073709551615 both give 30000 ms. One more overflows and falls to the back-off,
    // as do a date, a minus and an inner space. The back-off doubles from 200 ms: 200, 400, 800.
    const Case cases[] = {
        {"0", 1, milliseconds(0)},
        {"5", 2, milliseconds(5000)},
        {"+5", 1, milliseconds(5000)},
        {"29", 1, milliseconds(29000)},
        {"120", 1, milliseconds(30000)},
        {"18446744073709551615", 1, milliseconds(30000)},
        {"18446744073709551616", 1, milliseconds(200)},
        {"Wed, 21 Oct 2026 07:28:00 GMT", 1, milliseconds(200)},
        {"Wed, 21 Oct 2026 07:28:00 GMT", 2, milliseconds(400)},
        {"Wed, 21 Oct 2026 07:28:00 GMT", 3, milliseconds(800)},
        {"-5", 1, milliseconds(200)},
        {"+", 1, milliseconds(200)},
        {"5 5", 1, milliseconds(200)},
        {std::nullopt, 3, milliseconds(800)},
    };
    for (const Case& c : cases) {
        HttpResponse reply{.status = 429, .retry_after = c.retry_after};
        EXPECT_EQ(retry_delay_for_attempt(reply, c.attempt), c.expected)
            << c.retry_after.value_or("(none)") << " attempt " << c.attempt;
    }
}

TEST(RetryRule, OnlyPassingFailuresAreRetried) {
    for (long status : {429L, 502L, 503L, 504L}) {
        EXPECT_TRUE(is_retryable_status(status)) << status;
    }
    // 500 is refused although 502 to 504 pass, so the rule cannot be widened to all 5xx statuses.
    for (long status : {200L, 401L, 404L, 500L, 501L, 505L}) {
        EXPECT_FALSE(is_retryable_status(status)) << status;
    }
    using Kind = TransportError::Kind;
    using Cause = TransportError::Cause;
    const std::tuple<Kind, Cause, bool> cases[] = {
        {Kind::connect, Cause::connect_failed, true},
        {Kind::timeout, Cause::timed_out, true},
        {Kind::send, Cause::broken, true},
        {Kind::body, Cause::broken, true},
        {Kind::builder, Cause::none, false},
        {Kind::tls, Cause::tls_handshake, true},
        {Kind::certificate, Cause::bad_certificate, true},
        {Kind::status, Cause::none, false},
    };
    for (const auto& [kind, cause, retried] : cases) {
        EXPECT_EQ(is_retryable_transport_error(TransportError{.kind = kind, .cause = cause}),
                  retried)
            << static_cast<int>(kind);
    }
}

TEST(ApiErrorText, StatusesReadAsNumberAndReasonPhrase) {
    EXPECT_EQ(ApiError::unexpected_reply(503, "").text(),
              "Orsolt Cloud returned 503 Service Unavailable with an unexpected response");
    // The URL, type name and detail passed here stay out of the text; they are kept for callers
    // who read the fields.
    EXPECT_EQ(ApiError::undecodable(200, "u", "", "OutingSummary", "x").text(),
              "Orsolt Cloud returned 200 OK with an unexpected response");
    EXPECT_EQ(status_text(299), "299 <unknown status code>");
    EXPECT_EQ(status_text(0), "0 <unknown status code>") << "no phrase for a zero either";
    EXPECT_EQ(status_text(429), "429 Too Many Requests");
    EXPECT_EQ(ApiError::missing_access_token().text(), "no access token is available");
    EXPECT_EQ(ApiError::invalid_base_url("Bad scheme").text(),
              "invalid Orsolt API base URL: Bad scheme");
    EXPECT_EQ((ApiError{.kind = ApiError::Kind::serialization, .detail = "NaN"}).text(),
              "could not serialize Orsolt API request: NaN");
    EXPECT_EQ(ApiError::transport_failed(TransportError{.kind = TransportError::Kind::timeout,
                                                        .cause = TransportError::Cause::timed_out,
                                                        .url = "https://h/v1/me"})
                  .text(),
              "Orsolt API request failed: error sending request for url (https://h/v1/me)");
}

TEST(ApiErrorText, ReplyBodiesKeepValidTextAndReplaceBrokenBytes) {
    // The literals break after \xFF because the hex escape would otherwise take the b as another
    // digit. The cut-off E2 82 becomes one U+FFFD, but the surrogate ED A0 80 becomes three: A0
    // cannot follow ED, so each byte is broken by itself.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9", "\xC3\xA9"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xE2\x82", "\xEF\xBF\xBD"},
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(lossy_utf8(bytes), text);
    }
}

}  // namespace
}  // namespace orsolt::api
