/*
 * Adapts write_library_script to the ScriptWriter callback, converting script text to bytes on the
 * way in and stored bytes back to text on the way out. Absence stays distinct from emptiness in
 * both directions: a null source passes no bytes, whereas an empty string passes an empty vector.
 */
#include "kelvanor-application/features/library_script_writer.hpp"

#include "kelvanor-application/scripts/library_writes.hpp"

namespace kelvanor::application {
namespace {

// An unset optional and an unset inner value both become null; a script present with zero bytes
// becomes a pointer to "".
std::shared_ptr<const std::string> text_of(const std::optional<ScriptBytes>& bytes) {
    if (!bytes || !*bytes) {
        return nullptr;
    }
    return std::make_shared<const std::string>((*bytes)->begin(), (*bytes)->end());
}

}  // namespace

ScriptWriter library_script_writer() {
    return [](const std::filesystem::path& root, const std::string& path,
              const std::optional<std::string>& expected_revision,
              const std::shared_ptr<const std::string>& source)
               -> std::expected<ScriptWriteResult, ApplicationError> {
        std::optional<std::vector<std::uint8_t>> bytes;
        if (source) {
            bytes.emplace(source->begin(), source->end());
        }
        auto written = write_library_script(root, path, expected_revision, std::move(bytes));
        if (!written) {
            return std::unexpected(written.error());
        }
        return ScriptWriteResult{.path = written->path,
                                 .before = text_of(written->previous),
                                 .after = text_of(written->current)};
    };
}

}  // namespace kelvanor::application
