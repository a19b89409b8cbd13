/*
 * Holds the published list of telemetry operations, each with its name, execution class, a boolean
 * and the description shown to the assistant, together with a separate note on math channels. The
 * list is built once and handed out by reference, and nothing here runs an operation. The names
 * are the link to execution: run_telemetry_job receives such a name and compares it letter by
 * letter, so renaming a row without changing the dispatch makes the operation unreachable. Limits
 * quoted in the descriptions are plain text and do not follow the constants that enforce them.
 */
#include "telemetry_operation_table.hpp"

namespace kelvanor::application {

// The assistant reads these texts to choose an operation; they are published as they stand.
const std::array<TelemetryOperationRow, telemetry_operation_count>& telemetry_operation_rows() {
    // Built on the first call, with initialization that is safe when several threads arrive
    // together. The array size comes from telemetry_operation_count, so a surplus row does not
    // compile, while a missing one would not be reported as a wrong count; update the constant
    // with the list. The boolean is true for every single-outing row that carries math in
    // telemetry_job.cpp, and also for query_batch, query_with_reference, export_with_reference and
    // evaluate. The three published_read rows have neither a single-outing row nor a named branch
    // in run_telemetry_job. Neighbouring string pieces are joined without a separator, so each
    // piece supplies its own space.
    static const std::array<TelemetryOperationRow, telemetry_operation_count> rows = {{
        {"list_outings", ExecutionClass::published_read, false,
         "List loaded recorded and live sources, publication status, availability and native "
         "revision."},
        {"channel_catalog", ExecutionClass::published_read, false,
         "Discover exact recorded channel names, canonical units, original source units and "
         "semantic mappings from published metadata, including large recordings and live sources. "
         "Returns immediately without sample transfer or calculation; reuse its snapshot for "
         "queries. Null mappings mean unavailable, never zero. Sample coverage is not evaluated; "
         "use channels or lap queries for computed/reference/track-dependent availability. "
         "math_channels lists the script library's math channels (system math): name, path, "
         "revision, description, canonical/declared unit and declared inputs; their values are "
         "computed on demand by queries."},
        {"snapshot", ExecutionClass::published_read, false,
         "Capture a coherent published input boundary for reuse for up to 30 seconds. Supplying a "
         "snapshot explicitly permits that older boundary."},
        {"channels", ExecutionClass::background_job, false,
         "Inspect exact names, canonical units, original import units, assignment intent and "
         "predefined availability in the isolated worker. Completed recordings use metadata only, "
         "with no sample transfer. Configured track distance reports requires_lap_context until a "
         "lap query checks projection/coverage. Missing optional mappings remain unavailable. "
         "Samples are already converted; source units are metadata, not another conversion. "
         "math_channels lists the script library's math channels (system math) with their units "
         "and declared inputs; values are computed on demand and sample coverage is not evaluated. "
         "Returns a job."},
        {"query_batch", ExecutionClass::background_job, true,
         "Run up to sixteen read-only queries across up to four loaded outings in one fairly "
         "scheduled analysis job. Repeated queries of an outing share exactly one captured or "
         "explicitly reused snapshot; conflicting snapshots are rejected. Results preserve request "
         "order and carry per-outing provenance. Supports channel inventory, laps/sectors, "
         "raw/plot/resampled channels, aggregates, recorded events, math/event callback previews "
         "and same-outing comparisons. No cross-outing time synchronization is implied. Two-second "
         "aggregate execution slice and 768 KiB combined result limit; split larger batches. "
         "Returns a job."},
        {"query_with_reference", ExecutionClass::background_job, true,
         "Query native lap channels, compare lap/sector times, or preview callback source against "
         "an explicit sealed reference from any loaded outing. Captures coherent target/reference "
         "snapshots in one contained job; each source has independent timestamps. Matching track "
         "geometry and sector boundaries are required across outings. Same limits and calculations "
         "as query_lap_channels/compare_laps/preview_script; previews use the time comparison axis "
         "and retain the combined two-second execution allowance. Returns a job; no workspace "
         "selection changes."},
        {"query_raw", ExecutionClass::background_job, true,
         "Read exact recorded channel values with explicit pagination. Missing values remain null; "
         "no interpolation or sparsification. Returns an isolated job. Reuse a snapshot when "
         "paging."},
        {"export_channels", ExecutionClass::background_job, true,
         "Save exact recorded channel data as CSV or JSON plus a provenance/checksum manifest in a "
         "new ZIP file at the requested absolute destination. Never overwrites. Maximum 100000 "
         "rows/200000 values and 32 MiB. Explicit range and snapshot; no silent sparsification. "
         "Returns an isolated job whose result contains the saved path."},
        {"export_lap_channels", ExecutionClass::background_job, true,
         "Save native calculated lap channels as CSV or JSON and a provenance/checksum manifest in "
         "a new ZIP; never overwrites. Uses the same predefined/recorded channels, explicit "
         "reference and time/distance/track-distance coordinates as query_lap_channels. Includes "
         "per-lap pagination, units, missing values and gaps; no silent sparsification. Maximum "
         "eight laps, sixteen channels, 100000 source rows/200000 calculated or returned values "
         "and 32 MiB. Returns an isolated job. Math channels export like recorded channels; the "
         "manifest records their scripts, revisions and inputs."},
        {"export_with_reference", ExecutionClass::background_job, true,
         "Export native lap channels against a sealed reference from another loaded outing as "
         "CSV/JSON in a new ZIP. Uses the same explicit reference and matching-track rules as "
         "query_with_reference, retains both source snapshots in the manifest, and never changes "
         "the workspace or overwrites files. Select query=channels; comparison summaries are not a "
         "sample export. Limits match export_lap_channels: eight laps, sixteen channels, 100000 "
         "rows/200000 values and 32 MiB. Returns one isolated export job."},
        {"aggregate", ExecutionClass::background_job, true,
         "Summarize original recorded samples with native value-widget calculations. Mean is time "
         "weighted; integral uses seconds. Unsampled rows are skipped; samples farther apart than "
         "a channel's inferred max interpolation gap, or across a stream discontinuity, are a gap "
         "that adds no area or time, matching native widgets. Results include coverage, units and "
         "semantics. An aggregation may instead be a library aggregation script {script: library "
         "path, script_revision?, arguments?: {name: number}}; it receives the same gap series in "
         "canonical units and reports its result unit and status (error with line); its number "
         "arguments are canonical too, and unit = channel inputs use the aggregated channel's "
         "canonical unit. At most 100000 rows/200000 values and eight summaries. Returns an "
         "isolated job."},
        {"query_plot", ExecutionClass::background_job, true,
         "Bounded display samples preserving gaps, extrema and discrete steps. Each channel "
         "returns source indices, explicit sampling algorithm and original/returned counts. At "
         "most 100000 input rows/200000 values and 4096 output points per channel/32768 values. "
         "Insufficient budgets fail rather than connect gaps. Returns an isolated job."},
        {"query_resampled", ExecutionClass::background_job, true,
         "Sample an explicit time grid (seconds). Linear uses native sparse interpolation; "
         "previous uses the exact preceding recorded row and is required for discrete channels. No "
         "extrapolation across source bounds or discontinuities. At most 4096 rows/32768 values. "
         "Returns an isolated job."},
        {"list_laps", ExecutionClass::background_job, false,
         "List laps and optional sector times using the native track interpretation, including "
         "incomplete laps. Completed outings reuse their revisioned published lap catalog when "
         "available without transferring samples; other contexts use isolated analysis. Returns a "
         "job; times are seconds."},
        {"query_lap_channels", ExecutionClass::background_job, true,
         "Query native mapped, recorded or predefined computed channels for 1–8 laps, with an "
         "optional reference from the same source snapshot. Explicit time, distance or "
         "track-distance axis; paginated native lap samples, including native sparse "
         "interpolation, not raw recording rows. No silent sparsification. Limits: 16 channels, "
         "4096 output rows per lap, 32768 returned values and 200000 calculated values. Reference "
         "must be sealed. Returns an isolated job."},
        {"compare_laps", ExecutionClass::background_job, false,
         "Compare lap and sector times against an explicit sealed reference in the same source "
         "snapshot. Positive deltas mean slower. Incomplete laps/sectors are labeled and never "
         "reported as complete comparisons. At most eight laps. Returns an isolated job."},
        {"optimal_lap", ExecutionClass::background_job, false,
         "Calculate the native optimal lap from up to eight sealed source laps. Returns each "
         "sector's contributing lap, sample boundaries and time; partial laps may contribute "
         "complete sectors, matching native optimal calculations. Returns unavailable if no "
         "coherent complete sector set exists. Returns an isolated job."},
        {"optimal_lap_across_outings", ExecutionClass::background_job, false,
         "Calculate one native optimal lap across 1–4 loaded outings and 1–8 distinct sealed "
         "source laps in total. Each outing uses one coherent snapshot; track geometry, finish and "
         "sector boundaries must match. Partial laps may contribute complete sectors. Returns "
         "exact sector provenance, source snapshot/revisions and a synthetic lap identity. No "
         "workspace selection changes. Maximum 100000 source rows and two execution seconds; "
         "returns one isolated job."},
        {"query_optimal_channels", ExecutionClass::background_job, false,
         "Query paginated native channel values from an optimal lap composed across loaded "
         "outings. Uses the same sealed source selection as optimal_lap_across_outings. Returns "
         "the synthetic identity, sector and per-sample source provenance, units, gaps, seams, "
         "explicit axis and snapshots. No silent sparsification. Up to 2048 rows/16384 values and "
         "200000 calculation values; an optional reference must be one of the selected source "
         "laps. Incompatible units remain unavailable. Returns one isolated job."},
        {"export_optimal_channels", ExecutionClass::background_job, false,
         "Export native optimal-lap channel values as CSV/JSON and a reproducibility manifest in a "
         "new ZIP. Includes all contributing source snapshots, sector provenance, per-sample "
         "source coordinates, seams, units, gaps and optional source-lap reference. Up to 100000 "
         "rows/200000 calculated values and 32 MiB. Same numerical kernel as "
         "query_optimal_channels; no sparsification or overwrite. Returns one isolated export job; "
         "do not automatically replay after a lost response."},
        {"export_script", ExecutionClass::background_job, false,
         "Export exact math-channel callback emissions or generated events to a new ZIP containing "
         "CSV/JSON and a checksummed provenance manifest. Accepts unsaved source (with path to "
         "resolve require calls from the script library), automatic/explicit inputs, a lap output "
         "filter and an optional sealed reference from any loaded outing. Replays from outing "
         "start; no display downsampling, plot creation, detector activation or existing-file "
         "overwrite. Limits: 20000 selected outputs, 128 KiB script, 32 overrides, 32 MiB package "
         "data and two execution seconds. Replay uses bounded input/output storage rather than a "
         "fixed input-row count. Returns an isolated job; do not automatically replay an export "
         "after a lost response."},
        {"query_events", ExecutionClass::background_job, false,
         "Query recorded telemetry events using native type/text/value/unit filters (OR between "
         "filters) and inclusive time overlap. These are not cloud calendar events or derived "
         "detector events. Returns an isolated job."},
        {"preview_script", ExecutionClass::background_job, false,
         "Preview unsaved callback source against a coherent outing or lap without adding a plot "
         "or enabling a detector. Pass path (the script's library-relative path) to resolve "
         "require calls from the script library. Resolves defaults and explicit overrides; returns "
         "inputs, coverage, diagnostics, bounded curve and distinct generated events. Replays from "
         "outing start to preserve state. Limits: 32 inputs, 64 MiB VM, two execution seconds; 16 "
         "MiB each for native input, output and presentation storage. No fixed input-row limit. "
         "Returns an isolated job."},
        {"evaluate", ExecutionClass::background_job, true,
         "Evaluate read-only Luau against a bounded telemetry selection in data.result, with "
         "source, snapshot, units and time origin in data. No filesystem, network, UI mutation or "
         "persistent state. Limits: 64 MiB, two execution seconds. Returns a job."},
    }};
    // Every call returns the same constant array, which lives until the program ends, so callers
    // may keep references to its rows without copying them.
    return rows;
}

// Begins with a space so that it can follow a description directly without running two sentences
// together. The escaped quotes put a literal JSON selector in the text, and its spelling is what
// the assistant will imitate. The top-level math array it describes is the "math" member that
// job_from_row copies for rows with carries_math set; for other single-outing rows that member is
// not forwarded, so the note suits only operations that accept math channels. A const object at
// namespace scope is private to its source file unless declared extern first, so other files
// depend on the included header for that declaration.
const std::string_view math_channel_note =
    " Math channels: select a library script of kind math as {\"system\":\"math\",\"name\":<its "
    "name, its library path, or 'Name (path)' where names are shared>} wherever a recorded channel "
    "is accepted. It replays the whole outing from its start with its declared input defaults, "
    "like preview_script, and is then read exactly like a recorded float channel in its canonical "
    "unit. The optional top-level math array, [{name, script: library path, script_revision?, "
    "arguments?: {input: number in canonical units | {predefined} | {system, channel}}}], defines "
    "request-scoped math channels with explicit inputs; a definition takes precedence over a "
    "library name and must be selected. At most 8 per outing; completed outings only; recorded "
    "channels are never shadowed. Results carry math provenance: script, revision, modules, "
    "resolved inputs and value/missing counts.";

}  // namespace kelvanor::application
