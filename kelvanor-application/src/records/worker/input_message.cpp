/*
 * Declares the messages that carry source data to the worker, as four record specs joined into one
 * enum tagged by `kind`. A begin message admits or resumes a source, fragment messages carry its
 * records piece by piece, and a retain message names the sources to keep. Raw fragments are a
 * separate variant with no ingestion decision attached. The position of a variant in
 * InputMessage::Alternatives links its record to its tag.
 */
#include "kelvanor-application/records/worker/input_message.hpp"

namespace kelvanor::application {

const UnitEnumSpec& unit_enum_spec(InputDecision) {
    // The names stand without their enumerators, so only position can tie them to InputDecision.
    // Their order has to follow the enum's: a name inserted in the middle would shift the meaning
    // of those after it.
    static const UnitEnumSpec spec{
        .name = "InputDecision",
        .identity = "kelvanor_application::worker::InputDecision",
        .names = {"connected", "accepted", "skipped", "checkpoint_required", "abandoned"}};
    return spec;
}

}  // namespace kelvanor::application

namespace kelvanor::application::records::worker {

const RecordSpec<RawFragmentInput>& RawFragmentInput::spec() {
    // Differs from FragmentInput in having neither a decision nor a native revision. The other
    // members place the bytes in the same way, through ordinal, offset and total.
    static const auto spec = declare_record<RawFragmentInput>(
        {.name = "RawFragment",
         .identity = "kelvanor_analysis::InputMessage::RawFragment",
         .variant_of = "InputMessage"},
        {application::field<&RawFragmentInput::source, kinds::UuidText>(
             "source", {.description = "the source the raw page belongs to"}),
         application::field<&RawFragmentInput::ordinal, kinds::U64>(
             "ordinal", {.description = "the raw record this fragment is part of, from 1"}),
         application::field<&RawFragmentInput::offset, kinds::U64>(
             "offset", {.description = "where the fragment's bytes lie in their record"}),
         application::field<&RawFragmentInput::total, kinds::U64>(
             "total", {.description = "the byte length of the whole record"}),
         application::field<&RawFragmentInput::bytes, kinds::List<kinds::U8>>(
             "bytes", {.description = "the fragment's bytes"})});
    return spec;
}

const RecordSpec<RetainInput>& RetainInput::spec() {
    // The list states what remains, not what goes: with sources A, B and C admitted, a message
    // listing A and C drops B. A sender therefore has to repeat each source it still needs.
    static const auto spec = declare_record<RetainInput>(
        {.name = "Retain",
         .identity = "kelvanor_analysis::InputMessage::Retain",
         .variant_of = "InputMessage"},
        {application::field<&RetainInput::sources, kinds::List<kinds::UuidText>>(
            "sources",
            {.description = "the admitted sources to keep; every other one is dropped"})});
    return spec;
}

const RecordSpec<BeginInput>& BeginInput::spec() {
    // The header stays an unparsed value because it has two possible shapes, told apart by
    // `format`. context_revision is kept last, since a positional begin matches members by place
    // and can leave out only its tail; a member added before it would shift the later values.
    static const auto spec = declare_record<BeginInput>(
        {.name = "Begin",
         .identity = "kelvanor_analysis::InputMessage::Begin",
         .variant_of = "InputMessage"},
        {application::field<&BeginInput::source, kinds::UuidText>(
             "source", {.description = "the source to admit or resume"}),
         application::field<&BeginInput::header, kinds::AnyValue>(
             "header", {.description = "a live stream header, or a recorded header with `format`"}),
         application::field<&BeginInput::through, kinds::U64>(
             "through", {.description = "the last record the sender has had acknowledged"}),
         application::field<&BeginInput::context_revision, kinds::Optional<kinds::U64>>(
             "context_revision",
             {.defaulted = true,
              .description = "the analysis context revision the sender holds; a positional "
                             "begin may leave it off the end"})});
    return spec;
}

const RecordSpec<FragmentInput>& FragmentInput::spec() {
    // A record may span several fragments that share an ordinal and total. A 10-byte record cut
    // after 6 bytes arrives as offset 0 with 6 bytes, then offset 6 with 4 bytes, both with total
    // 10.
    static const auto spec = declare_record<FragmentInput>(
        {.name = "Fragment",
         .identity = "kelvanor_analysis::InputMessage::Fragment",
         .variant_of = "InputMessage"},
        {application::field<&FragmentInput::source, kinds::UuidText>(
             "source", {.description = "the admitted source"}),
         application::field<&FragmentInput::ordinal, kinds::U64>(
             "ordinal", {.description = "the record this fragment is part of, from 1"}),
         application::field<&FragmentInput::decision, UnitEnum<InputDecision>>(
             "decision", {.description = "what native ingestion decided for the record"}),
         application::field<&FragmentInput::native_revision, kinds::Optional<kinds::U64>>(
             "native_revision", {.description = "the native revision the record carries"}),
         application::field<&FragmentInput::offset, kinds::U64>(
             "offset", {.description = "where the fragment's bytes lie in their record"}),
         application::field<&FragmentInput::total, kinds::U64>(
             "total", {.description = "the byte length of the whole record"}),
         application::field<&FragmentInput::bytes, kinds::List<kinds::U8>>(
             "bytes", {.description = "the fragment's bytes"})});
    return spec;
}

const TaggedEnumSpec<InputMessage::Alternatives>& InputMessage::spec() {
    // The number given to tagged_variant is an index into Alternatives, so a reordering there must
    // be repeated here, or a tag would select another message's record.
    static const auto spec = declare_tagged_enum<Alternatives>(
        {.name = "InputMessage",
         .identity = "kelvanor_analysis::InputMessage",
         .tag = "kind",
         .variants = {tagged_variant<Alternatives, 0>("raw_fragment"),
                      tagged_variant<Alternatives, 1>("retain"),
                      tagged_variant<Alternatives, 2>("begin"),
                      tagged_variant<Alternatives, 3>("fragment")}});
    return spec;
}

}  // namespace kelvanor::application::records::worker
