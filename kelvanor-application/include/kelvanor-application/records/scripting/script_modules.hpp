#pragma once

// The module sources a script may load with `require`, in place of the script library.

#include "kelvanor-application/records/enum_declarations.hpp"
#include "kelvanor-script-modules/script_modules.hpp"

namespace kelvanor::application::records::scripting {

// A module bundle, held in the resolver's shape: once read, every source is a
// shared immutable text and the map is shared as a whole, so copies of what
// holds a bundle share its texts. Written as the `ScriptModules` record:
// `main` when present, then `sources` when not empty; a `main` without
// sources is not kept, as the resolver would not keep it.
struct ScriptModules {
    using Value = ::kelvanor::script_modules::ScriptModules;
    static ReadResult read(Json& value, Value& out, const ReadContext& context);
    static Json write(const Value& value);
    static SchemaType schema_type();
};

}  // namespace kelvanor::application::records::scripting
