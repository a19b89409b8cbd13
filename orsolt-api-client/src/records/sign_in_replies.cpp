/*
 * Declares the OAuth replies used for signing in: the device authorization, the tokens and the
 * error. Their keys are in snake case, as the OAuth standards spell them, unlike the camel case of
 * the other records here. Don't bring them into line with the rest, or they would no longer match
 * what a server sends.
 */
#include "orsolt-api-client/records/sign_in_replies.hpp"

namespace orsolt::api::records {

namespace kinds = kelvanor::application::kinds;
using kelvanor::application::declare_record;
using kelvanor::application::field;
using kelvanor::application::UnknownKeys;

// Both tokens are plain text fields, while the organization, type and lifetime are optional.
// expires_in is a number of seconds counted from the reply, not a point in time, so the time of
// receipt is needed to work out when the token ends.
const RecordSpec<TokenSet>& TokenSet::spec() {
    using R = TokenSet;
    static const auto spec = declare_record<R>(
        {.name = "TokenSet", .identity = "orsolt_api::TokenSet", .unknown_keys = UnknownKeys::skip},
        {field<&R::access_token, kinds::Text>("access_token"),
         field<&R::refresh_token, kinds::Text>("refresh_token"),
         field<&R::organization_id, kinds::Optional<kinds::Text>>("organization_id"),
         field<&R::token_type, kinds::Optional<kinds::Text>>("token_type"),
         field<&R::expires_in, kinds::Optional<kinds::U64>>("expires_in")});
    return spec;
}

// device_code is for the polling client and user_code is for the person to type in. interval is
// the pause in seconds between polls; it is optional, so the polling code needs its own default.
const RecordSpec<DeviceAuthorization>& DeviceAuthorization::spec() {
    using R = DeviceAuthorization;
    static const auto spec =
        declare_record<R>({.name = "DeviceAuthorization",
                           .identity = "orsolt_api::DeviceAuthorization",
                           .unknown_keys = UnknownKeys::skip},
                          {field<&R::device_code, kinds::Text>("device_code"),
                           field<&R::user_code, kinds::Text>("user_code"),
                           field<&R::verification_uri, kinds::Text>("verification_uri"),
                           field<&R::verification_uri_complete, kinds::Optional<kinds::Text>>(
                               "verification_uri_complete"),
                           field<&R::expires_in, kinds::U64>("expires_in"),
                           field<&R::interval, kinds::Optional<kinds::U64>>("interval")});
    return spec;
}

// While a device sign-in is pending, the standard reports it through error as well, so the code in
// that field has to be examined before giving up.
const RecordSpec<OAuthError>& OAuthError::spec() {
    using R = OAuthError;
    static const auto spec = declare_record<R>(
        {.name = "OAuthError",
         .identity = "orsolt_api::OAuthError",
         .unknown_keys = UnknownKeys::skip},
        {field<&R::error, kinds::Text>("error"),
         field<&R::error_description, kinds::Optional<kinds::Text>>("error_description")});
    return spec;
}

}  // namespace orsolt::api::records
