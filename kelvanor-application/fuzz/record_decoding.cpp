// Fuzzes the common record decoding through a few declared records that use
// every value kind: saved pages and their layout, a lap selection, a command
// argument record with untagged channel choices. A value that reads must write
// to JSON that reads back and writes the same JSON again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "kelvanor-application/records/pages/persisted_page_records.hpp"
#include "kelvanor-application/records/record_codec.hpp"
#include "kelvanor-application/records/root_commands/page_structure_commands.hpp"
#include "kelvanor-application/records/workspace_document/workspace_document_records.hpp"

using namespace kelvanor::application;

namespace {

template <typename K>
void read_and_write_back(const Json& value) {
    auto read = read_value<K>(Json(value));
    if (!read) {
        if (read.error().empty()) {
            std::abort();  // every failure has its message
        }
        return;
    }
    const Json written = write_value<K>(*read);
    auto again = read_value<K>(Json(written));
    if (!again || write_value<K>(*again) != written) {
        std::abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = parse_record_text(text);
    if (!value) {
        return 0;
    }
    read_and_write_back<Record<records::pages::WorkspaceLayout>>(*value);
    read_and_write_back<Record<records::pages::PersistedTelemetryPage>>(*value);
    read_and_write_back<Record<records::workspace_document::WorkspaceLaps>>(*value);
    read_and_write_back<Record<records::workspace_document::LoadFile>>(*value);
    read_and_write_back<Record<records::root_commands::CreatePlot>>(*value);
    return 0;
}
