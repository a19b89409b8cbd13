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
         application::field<&Page::channels, kinds::List<Record<ChannelName>>>(
             "channels", {.description = "the channels"})});
    return spec;
}

}  // namespace kelvanor::application::records::telemetry
