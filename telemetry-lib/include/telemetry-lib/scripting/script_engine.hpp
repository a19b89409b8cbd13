#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "kelvanor-script-modules/script_modules.hpp"
#include "telemetry-lib/execution_clock.hpp"
#include "telemetry-lib/scripting/error_conversion.hpp"
#include "telemetry-lib/scripting/script_error.hpp"

struct lua_State;

namespace kelvanor::telemetry::scripting {

// A compiled script: the Luau source lowered to Lua text for the VM.
// Immutable and shared between the compile cache and every engine using it.
struct CompiledScript {
    std::string lowered;
};
using SharedBytecode = std::shared_ptr<const CompiledScript>;

// Compiles a Luau source through the process-wide compile cache (keyed by the
// SipHash-1-3 of the source followed by 0xFF; at most 64 entries, emptied
// wholesale when full). Refuses with Cancelled when the thread's flag is set.
std::expected<SharedBytecode, ScriptError> compile_script(std::string_view source);

// A C++ function callable from scripts. It returns the number of results it
// pushed, or a message that becomes a script error once the function's own
// C++ state is gone.
using HostFunction = std::function<std::expected<int, std::string>(lua_State*)>;

// A table or function kept alive in an engine's registry. It must be dropped
// before the engine that made it.
class LuaRef {
  public:
    LuaRef() = default;
    LuaRef(lua_State* L, int ref) : L_(L), ref_(ref) {}
    LuaRef(LuaRef&& other) noexcept;
    LuaRef& operator=(LuaRef&& other) noexcept;
    LuaRef(const LuaRef&) = delete;
    LuaRef& operator=(const LuaRef&) = delete;
    ~LuaRef();

    // Pushes the value onto the engine's stack.
    void push() const;
    bool valid() const { return L_ != nullptr; }

  private:
    lua_State* L_ = nullptr;
    int ref_ = -1;
};

// One sandboxed script state with its memory limit, deadline and
// cancellation flag. Used from one thread at a time; owned by its creator.
class ScriptEngine {
  public:
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    lua_State* state() const;
    const script_modules::ScriptModules& modules() const;

    // Compiles the source (through the cache), runs it once as the chunk
    // `chunk_name` and returns the table it returned.
    std::expected<LuaRef, ScriptError> run_declaration_chunk(std::string_view source,
                                                             std::string_view chunk_name);

    // Compiles and loads a chunk and pushes it as a function of the script's
    // own arguments, ready for call().
    std::expected<void, ScriptError> load_chunk(std::string_view source,
                                                std::string_view chunk_name);
    // The same for the owner's own code that calls a script's callbacks: it
    // polls nothing itself (the callbacks poll), so it must hold no loop
    // that runs without calling one.
    std::expected<void, ScriptError> load_host_chunk(std::string_view source,
                                                     std::string_view chunk_name);

    // Calls the function below `nargs` arguments on the stack under the
    // engine's limits; on success the results are on the stack, on failure
    // the function and its arguments are gone.
    std::expected<void, ScriptError> call(int nargs, int nresults);

    // Replaces the deadline (none: no time limit) and clears a past interrupt,
    // for owners that give each call its own allowance.
    void set_deadline(std::optional<ExecutionInstant> deadline);
    std::optional<ExecutionInstant> deadline() const;
    EngineInterrupt interrupt() const;

    // Runs at every poll that reads the clock, before the limits are
    // checked, while no limit has passed: for owners whose script calls
    // begin several callbacks within one engine call, each with its own
    // allowance (the hook may call set_deadline).
    void set_poll_hook(std::function<void()> hook);

    // Makes the table at `index` read-only in place (table.freeze).
    void make_read_only(int index);

    // Narrows the globals of this engine's scripts: their global table falls
    // back to a read-only copy of the shared globals without `removed` and
    // with the `added.size()` values on the stack top (popped), in order,
    // under the names of `added`. A removed global is then nil everywhere,
    // `_G.name` included. Fails only when the memory limit is met.
    std::expected<void, ScriptError> replace_shared_globals(
        std::span<const std::string_view> removed, std::span<const std::string_view> added);

    // Replaces the table on the stack top, which the host has just filled, by
    // a read-only table with those contents; the filled table itself stays out
    // of the script's reach. Cheaper than make_read_only for per-sample records.
    void wrap_read_only();

    // Read-only records of fixed fields, the cheapest way to hand a script one
    // sample per call. `build` takes the n field values and returns a record;
    // `call` takes a function and the n values and returns what the function
    // returns for the record; `rows` and `spread` are call_rows' loops.
    // At most 180 fields.
    struct RecordShape {
        LuaRef build;
        LuaRef call;
        LuaRef rows;
        LuaRef spread;
        std::size_t field_count = 0;
    };
    std::expected<RecordShape, ScriptError> make_record_shape(
        const std::vector<std::string>& field_names);

    // A function making read-only records of `field_names` for the rows of
    // a block: it takes the values of every field but the one numbered
    // `nested` (from 0), then those of `nested_names`, whose record is that
    // field's value, made at each read; without `nested`, the values of
    // every field. The first field tells rows apart: two reads of one row's
    // nested field compare equal. A record that a script only reads from
    // costs no memory. At most 180 fields in all.
    std::expected<LuaRef, ScriptError> make_row_record_maker(
        const std::vector<std::string>& field_names, std::optional<std::size_t> nested,
        const std::vector<std::string>& nested_names);

    // What call_rows did: the rows that ran to completion (their results are
    // in the results table) and the error that stopped the next one.
    struct RowsOutcome {
        std::size_t rows_done = 0;
        std::optional<ScriptError> error;
    };

    // Calls `function` once per row, in row order, each time with a new record
    // of `shape` whose field j holds columns[j][row]: the calls that the
    // shape's `call` makes row by row, with the same polls and errors, all
    // inside one protected call. Every column holds `rows` values and there
    // is one per field. Leaves a results table on the stack, also after an
    // error: index row + 1 holds the first result of each completed row. The
    // cost per row is a fraction of a call() per row, so owners pass rows in
    // blocks (a thousand or so) and read the results between blocks.
    //
    // With RowArguments::Values the function takes the row's n numbers as
    // its arguments instead of a record: for hosts whose own script code
    // turns them into what the user's callback sees.
    enum class RowArguments { Record, Values };
    RowsOutcome call_rows(const RecordShape& shape, const LuaRef& function,
                          const std::vector<std::span<const double>>& columns, std::size_t rows,
                          RowArguments arguments = RowArguments::Record);

    // Pushes a C++ function as a script function.
    void push_host_function(HostFunction function);

    // Pushes an array through which the engine's own script code writes
    // numbers into `data`, which the host owns and keeps while the state
    // lives. The array checks no bounds: it must never reach a script.
    std::expected<void, ScriptError> push_writable_doubles(double* data);

    // Bytes the state has allocated and not freed.
    std::uint64_t memory_in_use() const;

    struct Impl;

  private:
    explicit ScriptEngine(std::unique_ptr<Impl> impl);
    std::expected<void, ScriptError> load_bound_chunk(std::string_view source,
                                                      std::string_view chunk_name,
                                                      const char* binder);
    std::unique_ptr<Impl> impl_;

    friend std::expected<std::unique_ptr<ScriptEngine>, ScriptError> create_engine(
        const ScriptLimits& limits, const script_modules::ScriptModules& modules);
};

// Creates a sandboxed engine: Luau's libraries only, read-only shared
// globals under per-state script globals, the memory limit, and a deadline of
// the execution clock's reading plus the time limit.
std::expected<std::unique_ptr<ScriptEngine>, ScriptError> create_engine(
    const ScriptLimits& limits, const script_modules::ScriptModules& modules);

}  // namespace kelvanor::telemetry::scripting
