// DuckDB is loaded when a program first opens a database, not when the program starts: binding
// the library's tens of thousands of symbols costs every program ~20 ms at start-up (the worker's
// first reply, the desktop window), and most runs never read an LMU file. The functions of the
// engine's C interface that this tree calls are defined here and forward to the loaded library.

#include "duckdb_library.hpp"

#include <dlfcn.h>
#include <duckdb.h>

#include <fmt/format.h>

#ifndef KELVANOR_DUCKDB_LIBRARY
// The build can define another name or path; load_library still tries the plain name when that one
// does not load.
#define KELVANOR_DUCKDB_LIBRARY "libduckdb.so"
#endif

namespace kelvanor::telemetry {
namespace {

// Every function of the C interface that is called here.
// clang-format off
#define KELVANOR_DUCKDB_FUNCTIONS(X) \
    X(duckdb_open_ext) \
    X(duckdb_close) \
    X(duckdb_connect) \
    X(duckdb_disconnect) \
    X(duckdb_create_config) \
    X(duckdb_set_config) \
    X(duckdb_destroy_config) \
    X(duckdb_destroy_result) \
    X(duckdb_column_type) \
    X(duckdb_row_count) \
    X(duckdb_result_error) \
    X(duckdb_free) \
    X(duckdb_string_t_length) \
    X(duckdb_string_t_data) \
    X(duckdb_prepare) \
    X(duckdb_destroy_prepare) \
    X(duckdb_prepare_error) \
    X(duckdb_nparams) \
    X(duckdb_prepared_statement_column_count) \
    X(duckdb_prepared_statement_column_name) \
    X(duckdb_prepared_statement_column_type) \
    X(duckdb_execute_prepared) \
    X(duckdb_execute_prepared_streaming) \
    X(duckdb_destroy_data_chunk) \
    X(duckdb_data_chunk_get_vector) \
    X(duckdb_data_chunk_get_size) \
    X(duckdb_vector_get_data) \
    X(duckdb_vector_get_validity) \
    X(duckdb_fetch_chunk)
// clang-format on

struct DuckDbLibrary {
// Each listed name becomes a pointer with the exact type duckdb.h declares for it. The leading ::
// picks the global function, as the field has the same name.
#define KELVANOR_DUCKDB_FIELD(name) decltype(&::name) name = nullptr;
    // The fields and their binding both come from the one list. Calling a further DuckDB function
    // takes a new list entry and a forwarding definition below.
    KELVANOR_DUCKDB_FUNCTIONS(KELVANOR_DUCKDB_FIELD)
#undef KELVANOR_DUCKDB_FIELD
    std::optional<std::string> problem;
};

// Returns a table in every case. When `problem` is set, some or all of the pointers are null and
// must not be called.
DuckDbLibrary load_library() {
    DuckDbLibrary library;
    // RTLD_NOW resolves the library's own symbols here, so an unresolved function shows up as a
    // load failure and not in the middle of a later call. RTLD_LOCAL keeps its symbols out of the
    // lookup for libraries loaded afterwards.
    void* handle = dlopen(KELVANOR_DUCKDB_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr)
        handle = dlopen("libduckdb.so", RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror describes the latest failure, here that of the second attempt, and may return
        // null.
        const char* reason = dlerror();
        library.problem =
            fmt::format("DuckDB could not be loaded: {}", reason != nullptr ? reason : "unknown");
        return library;
    }
// Looking names up through the handle finds the engine's functions and not the forwarders of the
// same name defined below. The first missing name is the one reported: if duckdb_close and
// duckdb_free were both absent, the text would name duckdb_close, which comes earlier in the list.
#define KELVANOR_DUCKDB_BIND(name)                                            \
    library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
    if (library.name == nullptr && !library.problem) {                        \
        library.problem = fmt::format("The DuckDB library lacks {}", #name);  \
    }
    KELVANOR_DUCKDB_FUNCTIONS(KELVANOR_DUCKDB_BIND)
#undef KELVANOR_DUCKDB_BIND
    return library;  // the library stays loaded for the process
}

const DuckDbLibrary& library() {
    // A function-local static is initialised once, and threads that arrive during the load wait
    // for it. A failed load is kept as well, so it is not tried again in this process.
    static const DuckDbLibrary loaded = load_library();
    return loaded;
}

}  // namespace

std::optional<std::string> duckdb_library_problem() {
    return library().problem;
}

}  // namespace kelvanor::telemetry

using kelvanor::telemetry::library;

// Callers ask duckdb_library_problem() before their first open; a database handle exists only
// once the library is loaded, so the other functions are never reached without it.

duckdb_state duckdb_open_ext(const char* path, duckdb_database* out_database, duckdb_config config,
                             char** out_error) {
    // Leaves out_database and out_error untouched, so callers must set them to null beforehand to
    // tell that nothing was written.
    if (library().problem)
        return DuckDBError;
    // The member access selects the loaded pointer; the bare name would call this forwarder again.
    return library().duckdb_open_ext(path, out_database, config, out_error);
}
void duckdb_close(duckdb_database* database) {
    library().duckdb_close(database);
}
duckdb_state duckdb_connect(duckdb_database database, duckdb_connection* out_connection) {
    return library().duckdb_connect(database, out_connection);
}
void duckdb_disconnect(duckdb_connection* connection) {
    library().duckdb_disconnect(connection);
}
duckdb_state duckdb_create_config(duckdb_config* out_config) {
    // A configuration is made before a database is opened, so this function can be reached without
    // a usable library and needs its own check.
    if (library().problem)
        return DuckDBError;
    return library().duckdb_create_config(out_config);
}
duckdb_state duckdb_set_config(duckdb_config config, const char* name, const char* option) {
    // Needs a configuration from duckdb_create_config, which fails when the library has a problem,
    // so the pointer is bound by the time a valid one exists.
    return library().duckdb_set_config(config, name, option);
}
void duckdb_destroy_config(duckdb_config* config) {
    library().duckdb_destroy_config(config);
}
void duckdb_destroy_result(duckdb_result* result) {
    library().duckdb_destroy_result(result);
}
duckdb_type duckdb_column_type(duckdb_result* result, idx_t col) {
    return library().duckdb_column_type(result, col);
}
idx_t duckdb_row_count(duckdb_result* result) {
    return library().duckdb_row_count(result);
}
const char* duckdb_result_error(duckdb_result* result) {
    return library().duckdb_result_error(result);
}
void duckdb_free(void* ptr) {
    // Lets callers pass on an error text that was not set, and keeps that case from calling
    // through a pointer that may be unbound.
    if (ptr != nullptr)
        library().duckdb_free(ptr);
}
uint32_t duckdb_string_t_length(duckdb_string_t string) {
    return library().duckdb_string_t_length(string);
}
// DuckDB keeps short strings inside the duckdb_string_t itself, so the returned pointer may point
// into *string and is valid no longer than it. The bytes are not zero-terminated;
// duckdb_string_t_length gives their number.
const char* duckdb_string_t_data(duckdb_string_t* string) {
    return library().duckdb_string_t_data(string);
}
duckdb_state duckdb_prepare(duckdb_connection connection, const char* query,
                            duckdb_prepared_statement* out_prepared_statement) {
    return library().duckdb_prepare(connection, query, out_prepared_statement);
}
void duckdb_destroy_prepare(duckdb_prepared_statement* prepared_statement) {
    library().duckdb_destroy_prepare(prepared_statement);
}
const char* duckdb_prepare_error(duckdb_prepared_statement prepared_statement) {
    return library().duckdb_prepare_error(prepared_statement);
}
idx_t duckdb_nparams(duckdb_prepared_statement prepared_statement) {
    return library().duckdb_nparams(prepared_statement);
}
idx_t duckdb_prepared_statement_column_count(duckdb_prepared_statement prepared_statement) {
    return library().duckdb_prepared_statement_column_count(prepared_statement);
}
const char* duckdb_prepared_statement_column_name(duckdb_prepared_statement prepared_statement,
                                                  idx_t col_idx) {
    return library().duckdb_prepared_statement_column_name(prepared_statement, col_idx);
}
duckdb_type duckdb_prepared_statement_column_type(duckdb_prepared_statement prepared_statement,
                                                  idx_t col_idx) {
    return library().duckdb_prepared_statement_column_type(prepared_statement, col_idx);
}
duckdb_state duckdb_execute_prepared(duckdb_prepared_statement prepared_statement,
                                     duckdb_result* out_result) {
    return library().duckdb_execute_prepared(prepared_statement, out_result);
}
// Rows are produced as chunks are fetched, so an error can still appear in the result after this
// has returned success.
duckdb_state duckdb_execute_prepared_streaming(duckdb_prepared_statement prepared_statement,
                                               duckdb_result* out_result) {
    return library().duckdb_execute_prepared_streaming(prepared_statement, out_result);
}
void duckdb_destroy_data_chunk(duckdb_data_chunk* chunk) {
    library().duckdb_destroy_data_chunk(chunk);
}
duckdb_vector duckdb_data_chunk_get_vector(duckdb_data_chunk chunk, idx_t col_idx) {
    return library().duckdb_data_chunk_get_vector(chunk, col_idx);
}
idx_t duckdb_data_chunk_get_size(duckdb_data_chunk chunk) {
    return library().duckdb_data_chunk_get_size(chunk);
}
void* duckdb_vector_get_data(duckdb_vector vector) {
    return library().duckdb_vector_get_data(vector);
}
// DuckDB returns null here when the vector has no mask, which means that every row is valid.
uint64_t* duckdb_vector_get_validity(duckdb_vector vector) {
    return library().duckdb_vector_get_validity(vector);
}
// The result struct is passed by value, but the copy refers to the same underlying result, so each
// call moves on to the next chunk. Null means either the end or an error, which
// duckdb_result_error tells apart.
duckdb_data_chunk duckdb_fetch_chunk(duckdb_result result) {
    return library().duckdb_fetch_chunk(result);
}
