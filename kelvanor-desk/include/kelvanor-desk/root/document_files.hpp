#pragma once
// Reading the page and layout files the root view opens: a page file is a JSON array of page
// records, a layout file one object with its "pages" and its "active_page". Both are read whole
// as UTF-8 text; every failure is one message for the user's notification.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

#include "kelvanor-application/records/record_declaration.hpp"
#include "kelvanor-desk/root/root_neighbours.hpp"

namespace kelvanor::desk::root {

inline constexpr std::string_view layout_read_failure_text = "Failed to load layout: {}";
inline constexpr std::string_view layout_parse_failure_text = "Failed to deserialize layout: {}";
inline constexpr std::string_view load_layout_title = "Load Layout";
inline constexpr std::string_view load_layout_question =
    "Are you sure you want to load {}? This will replace the current layout";

// The content of a layout file; its pages stay records until they are built.
struct PersistedLayout {
    std::vector<Json> pages;
    std::uint64_t active_page = 0;
    static const application::RecordSpec<PersistedLayout>& spec();
};

// The whole file as UTF-8 text, or the system's or the text check's message.
std::expected<std::string, std::string> read_utf8_file(const std::filesystem::path& path);

// A page file's records with fresh identities, or the message to show as it is.
std::expected<std::vector<Json>, std::string> read_page_file(const std::filesystem::path& path);

std::expected<PersistedLayout, std::string> parse_layout(const std::string& text);

}  // namespace kelvanor::desk::root
