/*
 * Declares how the records of a recording's page request are read: a floating-point range with a
 * page limit, and a page that names a query, its rows and its channels. Each spec is built once,
 * on the first call, and handed out by reference afterwards. Range, Page and the channels inside a
 * page skip members they don't know, so a caller may send extra ones.
 */
#include "kelvanor-application/records/telemetry/recorded_source_pages.hpp"

namespace kelvanor::application::records::telemetry {

const RecordSpec<Range>& Range::spec() {
    static const auto spec = declare_record<Range>(
        {.name = "Range",
         .identity = "kelvanor_application::telemetry::recorded::Range",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&Range::start, kinds::F64>("start",
                                                       {.description = "start of the range"}),
         application::field<&Range::end, kinds::F64>("end", {.description = "end of the range"}),
         application::field<&Range::limit, kinds::Usize>(
             "limit", {.description = "events per page, 1 to 128"})});
    return spec;
}

namespace {

// A channel of a recording's page is named by its system and name; members beside them (a unit
// a caller copied from the catalogue) are passed over, unlike in the assistant's queries.
const RecordSpec<ChannelName>& page_channel_spec() {
    static const auto spec = [] {
        // This is a copy, so the two changes below leave the shared ChannelName spec as strict as
        // it was wherever else it is used.
        auto channel = ChannelName::spec();
        channel.head.identity = "kelvanor_application::telemetry::recorded::ChannelName";
        channel.head.unknown_keys = UnknownKeys::skip;
        return channel;
    }();
    return spec;
}
using PageChannel = RecordOf<ChannelName, &page_channel_spec>;

}  // namespace

// One shape serves four queries, so limit and count are optional here and their texts say which
// query needs which. A `raw` page gives limit, while a `plot` page gives count.
const RecordSpec<Page>& Page::spec() {
    static const auto spec = declare_record<Page>(
        {.name = "Page",
         .identity = "kelvanor_application::telemetry::recorded::Page",
         .unknown_keys = UnknownKeys::skip},
        {application::field<&Page::query, kinds::Text>(
             "query", {.description = "`raw`, `plot`, `export` or `aggregate`"}),
         application::field<&Page::offset, kinds::Usize>("offset", {.description = "first row"}),
         application::field<&Page::limit, kinds::Optional<kinds::Usize>>(
             "limit", {.description = "rows per page; required by `raw`"}),
         application::field<&Page::count, kinds::Optional<kinds::Usize>>(
             "count",
             {.description = "rows of the range; required by `plot`, `export` and `aggregate`"}),
         application::field<&Page::channels, kinds::List<PageChannel>>(
             "channels", {.description = "the channels"})});
    return spec;
}

}  // namespace kelvanor::application::records::telemetry
