/*
 * Plain argument records, each describing its fields through a static spec(). TextEdit has its own
 * namespace and must stay above Edit, which holds a vector of it. Delete and Edit carry the
 * expected revision as text; Read, Validate and Create carry none.
 */
#pragma once

// Arguments of the script library operations, and the exact text replacements of an edit.

#include <array>
#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "kelvanor-application/records/enum_declarations.hpp"

namespace kelvanor::application::records::scripts {

}  // namespace kelvanor::application::records::scripts

namespace kelvanor::application::records::script_edits {

struct TextEdit {
    std::string old_text{};
    std::string new_text{};
    bool replace_all = false;
    static const RecordSpec<TextEdit>& spec();
};

}  // namespace kelvanor::application::records::script_edits

namespace kelvanor::application::records::scripts {

struct Read {
    std::string path{};
    static const RecordSpec<Read>& spec();
};

struct Validate {
    std::string source{};
    // Source text can be given without a path; absent is distinct from an empty string.
    std::optional<std::string> path{};
    static const RecordSpec<Validate>& spec();
};

struct Create {
    std::string path{};
    std::string source{};
    static const RecordSpec<Create>& spec();
};

struct Delete {
    std::string path{};
    std::string expected_revision{};
    static const RecordSpec<Delete>& spec();
};

struct Edit {
    std::string path{};
    std::optional<std::string> source{};
    // The type admits source, edits, both or neither, and an absent list differs from an empty
    // one.
    std::optional<std::vector<script_edits::TextEdit>> edits{};
    std::string expected_revision{};
    static const RecordSpec<Edit>& spec();
};

struct Empty {
    static const RecordSpec<Empty>& spec();
};

}  // namespace kelvanor::application::records::scripts
