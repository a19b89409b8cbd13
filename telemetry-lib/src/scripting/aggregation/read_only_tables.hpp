#pragma once

#include <expected>

#include "telemetry-lib/scripting/script_engine.hpp"

namespace kelvanor::telemetry::scripting::aggregation_detail {

// Freezing a table in place and undoing it, inside protected calls so that a
// memory failure comes back as an error; and telling whether a table is
// read-only.
class ReadOnlyTables {
  public:
    static std::expected<ReadOnlyTables, ScriptError> make(ScriptEngine& engine);

    // The table on the stack top stays there, read-only in place.
    std::expected<void, ScriptError> freeze_top();
    // Makes the frozen table on the stack top writable again, as it was.
    std::expected<void, ScriptError> thaw_top();
    bool is_read_only(int index) const;

  private:
    ScriptEngine* engine_ = nullptr;
    LuaRef mark_;  // the __newindex of every read-only table
};

}  // namespace kelvanor::telemetry::scripting::aggregation_detail
