/*
 * Declares how the request records are read from JSON: each spec ties a key to a struct member and
 * to the kind that decodes it. Reading takes two stages, since read_request leaves the source list
 * as raw JSON and read_inputs decodes it later, when the caller asks. The specs judge fields one
 * by one; rules that span several fields are left to the code that uses the records.
 */
#include "track_change_request.hpp"

#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-application/records/units/unit_records.hpp"
#include "recorded_configuration.hpp"
#include "track_value.hpp"

namespace kelvanor::worker::track_change {
namespace {

namespace kinds = application::kinds;
using application::field;

// Shared by the enum and by the two variant records that name it as their parent, so the three
// cannot drift apart.
constexpr std::string_view selection_name = "Selection";

}  // namespace

// The spec is a function-local static: it is built on the first call, which C++ guarantees to
// happen once even with several threads, and the returned reference stays valid for later callers.
// The other specs here work the same way.
const application::RecordSpec<FileSelection>& FileSelection::spec() {
    static const auto spec = application::declare_record<FileSelection>(
        {.name = "File",
         .identity = "kelvanor_analysis::tracks::Selection::File",
         .variant_of = selection_name},
        {field<&FileSelection::path, kinds::Text>("path", {.description = "the track file"}),
         field<&FileSelection::file_revision, kinds::Text>(
             "file_revision", {.description = "the SHA-256 of the file as inspected"})});
    return spec;
}

// Only decoding is described here. Whether the track is fit for analysis is checked when the
// selection is loaded.
const application::RecordSpec<DefinitionSelection>& DefinitionSelection::spec() {
    static const auto spec = application::declare_record<DefinitionSelection>(
        {.name = "Definition",
         .identity = "kelvanor_analysis::tracks::Selection::Definition",
         .variant_of = selection_name},
        {field<&DefinitionSelection::track, TrackValue>("track",
                                                        {.description = "the track definition"})});
    return spec;
}

// The value of "kind" picks the alternative, and the numbers are positions in
// Selection::Alternatives: "file" is 0, FileSelection; "definition" is 1, DefinitionSelection;
// "none" is 2, NoData. Reordering that variant without changing these numbers would tie a tag to
// the wrong type.
const application::TaggedEnumSpec<Selection::Alternatives>& Selection::spec() {
    static const auto spec = application::declare_tagged_enum<Alternatives>(
        {.name = selection_name,
         .identity = "kelvanor_analysis::tracks::Selection",
         .tag = "kind",
         .variants = {application::tagged_variant<Alternatives, 0>("file"),
                      application::tagged_variant<Alternatives, 1>("definition"),
                      application::tagged_variant<Alternatives, 2>("none")}});
    return spec;
}

// The boundary is accepted as any JSON value and passed on undecoded to the step that resolves the
// sources. `enabled` starts as true in the struct but is not marked as defaulted here, unlike the
// two flags of Request.
const application::RecordSpec<Input>& Input::spec() {
    static const auto spec = application::declare_record<Input>(
        {.name = "Input", .identity = "kelvanor_analysis::tracks::preparation::Input"},
        {field<&Input::boundary, kinds::AnyValue>(
             "boundary", {.description = "the prepared boundary of the recorded source"}),
         field<&Input::laps, kinds::List<kinds::UuidText>>(
             "laps", {.description = "the source's published laps, in order"}),
         field<&Input::enabled, kinds::Bool>(
             "enabled",
             {.description = "whether the source takes part in the global optimal lap"})});
    return spec;
}

// Because mappings is defaulted, a patch may change the time unit alone; its list of mappings is
// then empty.
const application::RecordSpec<Patch>& Patch::spec() {
    namespace records = application::records;
    static const auto spec = application::declare_record<Patch>(
        {.name = "Patch", .identity = "kelvanor_analysis::tracks::preparation::Patch"},
        {field<&Patch::mappings, kinds::List<application::Record<records::channels::Mapping>>>(
             "mappings", {.defaulted = true, .description = "the changed channel choices"}),
         field<&Patch::time_source_unit, kinds::Optional<records::units::TimeUnit>>(
             "time_source_unit", {.description = "the unit of the source's time column"})});
    return spec;
}

// Patch and restore are both optional here, so an edit with both or with neither still decodes.
// reconfigure_prepared_source is what insists on exactly one, and it also checks the revision and
// that the output path is absolute.
const application::RecordSpec<SourceEdit>& SourceEdit::spec() {
    static const auto spec = application::declare_record<SourceEdit>(
        {.name = "SourceEdit", .identity = "kelvanor_analysis::tracks::preparation::SourceEdit"},
        {field<&SourceEdit::source, kinds::UuidText>("source",
                                                     {.description = "the source to configure"}),
         field<&SourceEdit::expected_configuration_revision, kinds::Text>(
             "expected_configuration_revision",
             {.description = "the configuration revision the change was made against"}),
         field<&SourceEdit::patch, kinds::Optional<application::Record<Patch>>>(
             "patch", {.description = "changed channel choices"}),
         field<&SourceEdit::restore, kinds::Optional<RecordedConfigurationValue>>(
             "restore", {.description = "a configuration to restore"}),
         field<&SourceEdit::output, kinds::PathText>(
             "output", {.description = "the absolute path of the configured-source archive"})});
    return spec;
}

// The sources are kept as raw JSON so that their errors surface only when read_inputs runs, after
// the track has been loaded. Both permission flags default to false, so a request that leaves them
// out has consented to nothing. As a record can also be written by position, the order of the
// fields is part of the format.
const application::RecordSpec<Request>& Request::spec() {
    static const auto spec = application::declare_record<Request>(
        {.name = "Request", .identity = "kelvanor_analysis::tracks::preparation::Request"},
        {field<&Request::selection, application::TaggedEnum<Selection>>(
             "selection", {.description = "the new track"}),
         field<&Request::sources, kinds::AnyValue>(
             "sources", {.description = "the recorded sources, in order"}),
         field<&Request::output, kinds::PathText>(
             "output", {.description = "the absolute path of the derived track archive"}),
         field<&Request::allow_distant_track, kinds::Bool>(
             "allow_distant_track",
             {.defaulted = true, .description = "keep a track far from an outing"}),
         field<&Request::allow_without_track, kinds::Bool>(
             "allow_without_track",
             {.defaulted = true,
              .description = "clear the track of an outing without a recorded finish line"}),
         // Left out by key it is none; by position it must be written, as the
         // last field with no default of its own.
         field<&Request::configuration, kinds::Optional<application::Record<SourceEdit>>>(
             "configuration", {.description = "a channel configuration change of one source"})});
    return spec;
}

// Decodes the outer request only: a success says nothing yet about the shape of `sources`.
std::expected<Request, application::ApplicationError> read_request(Json arguments) {
    return application::decode_operation_arguments<application::Record<Request>>(
        std::move(arguments));
}

// Takes the value moved out of a decoded request. The order of the list is kept by the caller and
// becomes the order of the sources in the archive and in the reply.
std::expected<std::vector<Input>, application::ApplicationError> read_inputs(Json sources) {
    return application::decode_operation_arguments<kinds::List<application::Record<Input>>>(
        std::move(sources));
}

}  // namespace kelvanor::worker::track_change
