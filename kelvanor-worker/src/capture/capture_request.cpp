/*
 * Maps the JSON keys of a capture request onto the members of CaptureRequest, giving each a value
 * kind and a description. encode_capture_frame decodes its context through this record, then
 * checks sizes, crop bounds and digest form itself, as the kinds here do not relate one field to
 * another.
 */
#include "capture_request.hpp"

#include "kelvanor-application/records/value_kinds.hpp"

namespace kelvanor::worker {

namespace kinds = application::kinds;

// The record is built on the first call and kept for the life of the process, so the returned
// reference stays valid. The crop's order matters: its users unpack the array by position.
const application::RecordSpec<CaptureRequest>& CaptureRequest::spec() {
    static const auto spec = application::declare_record<CaptureRequest>(
        {.name = "Request", .identity = "kelvanor_analysis::capture::Request"},
        {application::field<&CaptureRequest::input, kinds::PathText>(
             "input", {.description = "the raw BGRA frame file"}),
         application::field<&CaptureRequest::sha256, kinds::Text>(
             "sha256", {.description = "SHA-256 of the whole frame file"}),
         application::field<&CaptureRequest::width, kinds::U32>(
             "width", {.description = "frame width, device pixels"}),
         application::field<&CaptureRequest::height, kinds::U32>(
             "height", {.description = "frame height, device pixels"}),
         application::field<&CaptureRequest::crop, kinds::FixedArray<kinds::U32, 4>>(
             "crop", {.description = "x, y, width and height of the crop"}),
         application::field<&CaptureRequest::destination, kinds::PathText>(
             "destination", {.description = "the package to create"}),
         application::field<&CaptureRequest::temporary, kinds::PathText>(
             "temporary", {.description = "the staging path of the export lease"}),
         application::field<&CaptureRequest::manifest, kinds::AnyValue>(
             "manifest", {.description = "the caller's export metadata"})});
    return spec;
}

}  // namespace kelvanor::worker
