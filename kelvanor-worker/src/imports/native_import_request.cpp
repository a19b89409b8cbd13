/*
 * Declares how the JSON arguments of a native import map to the Existing and PrepareFile records,
 * and decodes them. Each spec() lists the record's fields with name, kind and description, and the
 * two read functions pass the JSON to the shared decoder, which returns either the filled record
 * or an application error.
 */
#include "native_import_request.hpp"

#include "../tracks/track_value.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-application/records/units/unit_records.hpp"

namespace kelvanor::worker::native_import {
namespace {

namespace kinds = application::kinds;
using application::field;
using application::Record;

}  // namespace

// The spec is built on the first call and kept for the life of the process, so the returned
// reference stays valid. The boundary is accepted as any JSON value here; whether it fits a
// prepared source is decided when the sources are resolved.
const application::RecordSpec<Existing>& Existing::spec() {
    static const auto spec = application::declare_record<Existing>(
        {.name = "Existing", .identity = "kelvanor_analysis::imports::preparation::Existing"},
        {field<&Existing::boundary, kinds::AnyValue>(
             "boundary", {.description = "the prepared boundary of a retained source"}),
         field<&Existing::laps, kinds::List<kinds::UuidText>>(
             "laps", {.description = "the source's laps that join the global optimal lap"})});
    return spec;
}

// Arguments can also be given by position, so the order of these fields is part of the interface:
// a field inserted in the middle would shift the meaning of those after it.
const application::RecordSpec<PrepareFile>& PrepareFile::spec() {
    namespace records = application::records;
    static const auto spec = application::declare_record<PrepareFile>(
        {.name = "PrepareFile", .identity = "kelvanor_analysis::imports::preparation::PrepareFile"},
        {field<&PrepareFile::path, kinds::Text>("path",
                                                {.description = "the local telemetry file"}),
         field<&PrepareFile::file_revision, kinds::Text>(
             "file_revision", {.description = "the file's revision as inspected"}),
         field<&PrepareFile::mappings, kinds::List<Record<records::channels::Mapping>>>(
             "mappings", {.defaulted = true, .description = "the user's channel choices"}),
         // Left out by key it is none; by position it must be written.
         field<&PrepareFile::time_source_unit, kinds::Optional<records::units::TimeUnit>>(
             "time_source_unit", {.description = "the unit of the file's time column"}),
         field<&PrepareFile::source, kinds::UuidText>(
             "source", {.description = "the source identity the import is given"}),
         field<&PrepareFile::output, kinds::PathText>(
             "output", {.description = "the absolute path of the archive to create"}),
         // Left out by key it is none; by position it must be written (null for
         // none), since the flags after it are the record's only defaults.
         field<&PrepareFile::track, kinds::Optional<TrackValue>>(
             "track", {.description = "the track to detect laps against"}),
         field<&PrepareFile::allow_distant_track, kinds::Bool>(
             "allow_distant_track",
             {.defaulted = true, .description = "keep a track far from the file"}),
         field<&PrepareFile::allow_without_track, kinds::Bool>(
             "allow_without_track",
             {.defaulted = true, .description = "prepare without lap timing"})});
    return spec;
}

// The top-level value is a list and not an object; an empty array gives no sources.
std::expected<std::vector<Existing>, application::ApplicationError> read_existing(Json value) {
    return application::decode_operation_arguments<kinds::List<Record<Existing>>>(std::move(value));
}

// Expects the arguments after "existing" has been taken out, since the spec declares no field of
// that name.
std::expected<PrepareFile, application::ApplicationError> read_prepare_file(Json value) {
    return application::decode_operation_arguments<Record<PrepareFile>>(std::move(value));
}

}  // namespace kelvanor::worker::native_import
