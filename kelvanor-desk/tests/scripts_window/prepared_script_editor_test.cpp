// An editor prepared for the assistant: what the published library refuses, and the hand-off
// that opens at most once.

#include "kelvanor-desk/scripts_window/prepared_script_editor.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

#include "telemetry-lib/util/sha256.hpp"

namespace kelvanor::desk {
namespace {

using application::ErrorCode;

// A script that could not be read still has an entry and a non-null source, here an empty one;
// only `read_failed` tells it from a script that is really empty.
std::shared_ptr<const LibraryScript> script(std::string path, std::string source,
                                            bool read_failed = false) {
    auto entry = std::make_shared<LibraryScript>();
    entry->file_name = std::move(path);
    entry->source = std::make_shared<const std::string>(std::move(source));
    entry->read_failed = read_failed;
    return entry;
}

// A revision is the hex SHA-256 of the source text, so any change to the text gives another
// revision.
std::string revision_of(const std::string& text) {
    return telemetry::to_hex(telemetry::sha256(text));
}

TEST(PreparedScriptEditor, ThePublishedLibraryRefusesWhatTheEditorCannotOpen) {
    // 128 KiB exactly is accepted, one byte more is not.
    const std::string largest = "--" + std::string(editor_source_limit - 3, 'x') + "\n";
    // The sizes add up as 2 for the dashes, limit - 3 for the filler and 1 for the line end, which
    // is exactly the limit; the added space goes one over. The filler is a Luau comment, so the
    // largest script still parses.
    const std::string larger = largest + " ";
    const std::string small = "return 1\n";
    // The same digest in capitals. Revisions are compared as text, so this one counts as changed.
    std::string upper = revision_of(small);
    // `toupper` takes only values of an unsigned char or EOF, hence the parameter's type and the
    // cast back.
    std::ranges::transform(upper, upper.begin(),
                           [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    const LibraryScripts library =
        std::make_shared<const std::vector<std::shared_ptr<const LibraryScript>>>(
            std::vector<std::shared_ptr<const LibraryScript>>{
                script("a.luau", small), script("big.luau", largest), script("bigger.luau", larger),
                script("broken.luau", "", true)});
    // An empty `refused` means that the script must open, and `message` is then not looked at.
    struct Case {
        std::string path;
        std::string revision;
        std::optional<ErrorCode> refused;
        std::string message;
    };
    // The oversized and the unreadable script come with their correct revisions, so only their
    // size or read failure can refuse them. "A.luau" differs from a listed path in case alone,
    // which shows that paths are matched exactly.
    const std::vector<Case> cases = {
        {"a.luau", revision_of(small), std::nullopt, ""},
        {"big.luau", revision_of(largest), std::nullopt, ""},
        {"bigger.luau", revision_of(larger), ErrorCode::limit_exceeded,
         "Open scripts larger than 128 KiB directly in Kelvanor."},
        {"broken.luau", revision_of(""), ErrorCode::unavailable,
         "The script could not be read. Reload the library after resolving the file error."},
        {"A.luau", revision_of(small), ErrorCode::not_found,
         "This script is not in the published library."},
        {"a.luau", upper, ErrorCode::conflict,
         "The published script revision changed. Inspect the library again before opening it."},
    };
    for (const Case& c : cases) {
        // The 7 has to come back unchanged as `expected_revision`.
        auto prepared = prepare_open_editor(c.path, c.revision, 7, library);
        if (!c.refused) {
            ASSERT_TRUE(prepared) << c.path << ": " << prepared.error().message;
            // Compares addresses, not contents: a copy of the library with equal scripts would
            // fail.
            EXPECT_EQ(prepared->library.get(), library.get()) << "the snapshot itself is kept";
            EXPECT_EQ(prepared->expected_revision, 7u);
            // Taking empties the slot, which is why the second `take` below must give nothing.
            auto taken = prepared->slot->take();
            ASSERT_TRUE(taken);
            EXPECT_EQ(taken->text, *prepared->source);
            // Parsed where it was prepared, so the editor does not parse it again on opening.
            ASSERT_TRUE(taken->highlighter) << c.path;
            EXPECT_TRUE(taken->highlighter->parse_complete()) << c.path;
            EXPECT_FALSE(prepared->slot->take()) << "the prepared editor opens once";
            continue;
        }
        ASSERT_FALSE(prepared) << c.path;
        EXPECT_EQ(prepared.error().code, *c.refused) << c.path;
        EXPECT_EQ(prepared.error().message, c.message) << c.path;
    }
    // A null library means that nothing is published yet. The path and revision are good ones, so
    // the refusal comes from the missing library alone, and it is the kind to retry, after 250 ms.
    const auto pending = prepare_open_editor("a.luau", revision_of(small), 7, nullptr);
    ASSERT_FALSE(pending);
    EXPECT_EQ(pending.error().code, ErrorCode::busy);
    EXPECT_EQ(pending.error().message, "Script library publication is pending.");
    EXPECT_EQ(pending.error().retry_after_ms, 250u);
}

}  // namespace
}  // namespace kelvanor::desk
