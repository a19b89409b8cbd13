/*
 * Describes the error document of a failed cloud request, with a nested list of errors for single
 * fields. ImportSummary embeds the same Problem record as its error.
 */
#include "kelvanor-application/records/cloud_transfers/problem_records.hpp"

namespace kelvanor::application::records::cloud_transfers {

using application::field;

const RecordSpec<FieldProblem>& FieldProblem::spec() {
    using R = FieldProblem;
    static const auto spec =
        declare_record<R>({.name = "FieldProblem",
                           .identity = "orsolt_api::FieldProblem",
                           .unknown_keys = UnknownKeys::skip},
                          {application::field<&R::field, kinds::Text>("field"),
                           application::field<&R::code, kinds::Text>("code"),
                           application::field<&R::message, kinds::Text>("message")});
    return spec;
}

const RecordSpec<Problem>& Problem::spec() {
    using R = Problem;
    // The member problem_type is written under the key "type", so the two names differ on purpose
    // of the mapping. Status is a U16: 404 fits, but so does 65535, so the type does not limit it
    // to real HTTP codes. The field errors may be an empty list and the retry delay may be absent.
    // The order of these keys is repeated in problem_keys, which has to follow it.
    static const auto spec = declare_record<R>(
        {.name = "Problem",
         .identity = "orsolt_api::Problem",
         .unknown_keys = UnknownKeys::skip,
         .description = "the problem document of a failed cloud request"},
        {field<&R::problem_type, kinds::Text>("type"), field<&R::title, kinds::Text>("title"),
         field<&R::status, kinds::U16>("status", {.description = "the HTTP status it states"}),
         field<&R::code, kinds::Text>("code"),
         field<&R::detail, kinds::Text>("detail", {.description = "the text shown to the user"}),
         field<&R::request_id, kinds::Text>("requestId"),
         field<&R::field_errors, kinds::List<Record<FieldProblem>>>("fieldErrors",
                                                                    {.defaulted = true}),
         field<&R::retry_after_seconds, kinds::Optional<kinds::U64>>("retryAfterSeconds")});
    return spec;
}

}  // namespace kelvanor::application::records::cloud_transfers
