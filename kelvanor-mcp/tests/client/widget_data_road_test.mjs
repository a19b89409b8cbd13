// The assistant reads what the widgets of a page show, through the three real programs: the
// official MCP client SDK drives kelvanor_mcp, which attaches to the desktop program (offscreen,
// in a scratch home); the widgets are created on the page by the assistant and read back with
// widget_data, one UI step of the window per widget.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { readFileSync, rmSync } from 'node:fs';
import { createHash, randomUUID } from 'node:crypto';
import path from 'node:path';
import { scratchHome, sleep, eventually, attachedClient } from './desk_home.mjs';

const server = process.env.KELVANOR_MCP;
const desk = process.env.KELVANOR_DESK;
// A run the analysis worker imports whole (amg.ibt holds more channel data than an import takes).
const outingFile = path.join(process.env.KELVANOR_TESTDATA_DIR, 'vbo/25IR05_RdAm_FP1_Run01_KO.vbo');

// The file as the assistant names it once inspected: the SHA-256 of its content.
const outingRevision = createHash('sha256').update(readFileSync(outingFile)).digest('hex');

const home = scratchHome('kelvanor-widget-data-');
let deskProcess;
let client;

// A refusal's error object, which some replies carry only as their text.
function errorOf(reply) {
  if (!reply.isError) return undefined;
  if (reply.structuredContent) return reply.structuredContent;
  try { return JSON.parse(reply.content?.[0]?.text); } catch { return undefined; }
}

async function call(name, args = {}) {
  const reply = await client.callTool({ name, arguments: args });
  assert.equal(reply.isError, false,
    `${name}: ${JSON.stringify(reply.structuredContent ?? reply.content)}`);
  return reply.structuredContent;
}

// The tracks' revision once they are published (their publication may still be pending).
async function tracksRevision() {
  return eventually('the tracks published', async () => {
    const reply = await client.callTool({ name: 'tracks__inspect', arguments: {} });
    return { done: !reply.isError, value: reply.structuredContent?.revision ?? reply.structuredContent };
  });
}


// A change the program is not ready for (a publication pending, or the revision just read
// already passed by the one being published) is tried again with fresh arguments.
async function retried(name, argumentsNow) {
  return eventually(`${name} accepted`, async () => {
    const reply = await client.callTool({ name, arguments: await argumentsNow() });
    if (reply.isError && ['busy', 'conflict'].includes(errorOf(reply)?.code)) {
      return { done: false, value: reply };
    }
    assert.equal(reply.isError, false, `${name}: ${JSON.stringify(reply.structuredContent)}`);
    return { done: true, value: reply.structuredContent };
  });
}

// A read that the program answers busy while a publication is pending is asked again.
async function readBusy(name, args = {}) {
  return eventually(`${name} answered`, async () => {
    const reply = await client.callTool({ name, arguments: args });
    if (reply.isError && errorOf(reply)?.code === 'busy') return { done: false, value: reply };
    assert.equal(reply.isError, false, `${name}: ${JSON.stringify(reply.structuredContent)}`);
    return { done: true, value: reply.structuredContent };
  });
}
const inspect = () => readBusy('workspace__inspect');

async function job(name, args) {
  const queued = await call(name, args);
  // A loaded machine may take longer than one wait: a job still under way is waited for again.
  for (;;) {
    const finished = await call('analysis__wait_for_job', { id: queued.id, timeout_ms: 10000 });
    if (['queued', 'running', 'deferred_for_interaction'].includes(finished.status.state)) continue;
    assert.equal(finished.status.state, 'completed', JSON.stringify(finished).slice(0, 2000));
    return finished.result.value;
  }
}

before(async () => {
  const track = path.join(home.root, 'run.ktrck');
  execFileSync(process.env.KELVANOR_OUTING_TRACK, [outingFile, track]);
  deskProcess = spawn(desk, ['--track', track], { env: home.env, stdio: 'ignore' });
  client = await attachedClient({ server, desk, env: home.env, name: 'kelvanor-widget-data' });
});

after(async () => {
  await client?.close().catch(() => {});
  if (deskProcess && deskProcess.exitCode === null) {
    const exited = new Promise((resolve) => deskProcess.on('exit', resolve));
    deskProcess.kill('SIGTERM');
    await exited;
  }
  if (!process.env.KELVANOR_KEEP_HOME) rmSync(home.root, { recursive: true, force: true });
});

test('widget_data is offered with its two reads and their argument schemas', async () => {
  const { tools } = await client.listTools();
  const read = tools.find((t) => t.name === 'widget_data__read');
  const readMany = tools.find((t) => t.name === 'widget_data__read_many');
  assert.ok(read && readMany, tools.map((t) => t.name).join(' '));
  assert.deepEqual(read.inputSchema.required, ['widget']);
  assert.equal(read.inputSchema.additionalProperties, false);
  assert.deepEqual(readMany.inputSchema.required, ['widgets']);
});

test('the assistant reads the value, table and histogram widgets it put on the page', async () => {
  const loaded = await retried('imports__load_file', async () => ({
    expected_revision: (await inspect()).revision,
    expected_track_revision: await tracksRevision(),
    path: outingFile, file_revision: outingRevision }));
  assert.equal(loaded.changed, true, JSON.stringify(loaded));
  const outing = await eventually('the outing published with its laps', async () => {
    const listed = await call('telemetry__list_outings');
    const ready = listed.outings.filter((o) => o.lap_metadata === 'published');
    return { done: ready.length === 1, value: ready[0] };
  });
  const laps = await job('telemetry__list_laps', { source: outing.id, offset: 0, limit: 8, sectors: false });
  const lap = laps.result.laps[0];
  await retried('lap_selection__set', async () => ({
    expected_revision: (await readBusy('selection__inspect')).revision,
    laps: [{ source: outing.id, id: lap.id }] }));

  const kinds = (await call('widgets__kinds')).kinds;
  const workspace = await inspect();
  const page = workspace.pages.find((p) => p.id === workspace.active_page);
  // Into the page's row of widgets, beside its track maps and scatter: the plots above leave
  // no room for another row.
  const widgetRow = page.items.find((i) => i.kind === 'track_map').parent;
  // Room for three more: the row holds five at most, and the second track map goes.
  const secondMap = page.items.filter((i) => i.kind === 'track_map')[1];
  await retried('widgets__remove', async () => ({
    expected_revision: (await inspect()).revision, page: page.id, target: secondMap.id }));
  const created = {};
  for (const kind of ['value', 'table', 'histogram']) {
    const entry = kinds.find((k) => k.kind === kind);
    const count = Math.max(entry.channels?.min ?? 0, 1) <= (entry.channels?.max ?? 1) ? 1 : 0;
    const before = new Set((await inspect()).pages
      .find((p) => p.id === page.id).items.filter((i) => i.kind === kind).map((i) => i.id));
    const made = await retried('widgets__create', async () => ({
      expected_revision: (await inspect()).revision,
      page: page.id, row: widgetRow, kind, channels: Array(count).fill({ predefined: 'speed' }),
      fraction: 0.15 }));
    assert.notEqual(made.changed, false, JSON.stringify(made));
    created[kind] = await eventually(`the ${kind} widget published`, async () => {
      const now = (await inspect()).pages.find((p) => p.id === page.id);
      const fresh = now.items.filter((i) => i.kind === kind && !before.has(i.id));
      return { done: fresh.length === 1, value: fresh[0]?.id };
    });
    assert.equal(made.target, created[kind], `the answer names the new ${kind} widget`);
  }
  const onPage = (await inspect()).pages.find((p) => p.id === page.id).items;
  const trackMap = onPage.find((i) => i.kind === 'track_map');
  const scatter = onPage.find((i) => i.kind === 'scatter');

  // The value widget shows the selected lap's top speed once its data has loaded.
  const value = await eventually('the value widget read with its lap', async () => {
    const reply = await call('widget_data__read', { widget: created.value });
    return { done: reply.laps?.length === 1 && !reply.pending, value: reply };
  });
  assert.equal(value.kind, 'value');
  assert.equal(value.widget, created.value);
  assert.deepEqual(value.page, { id: page.id, name: page.name });
  assert.equal(value.laps[0].lap.id, lap.id);
  assert.equal(value.laps[0].primary, true);
  assert.equal(typeof value.laps[0].text, 'string');
  assert.ok(Number.isInteger(value.workspace_revision) && value.computed_at_unix_ms > 0);

  // Every kind in one call, in request order, each with its result or its own error.
  const unknown = randomUUID();
  const ids = [created.value, created.table, created.histogram, unknown, trackMap.id, scatter.id];
  const many = await call('widget_data__read_many', { widgets: ids, max_rows: 10 });
  assert.deepEqual(many.widgets.map((e) => e.widget), ids);
  for (const [i, kind] of ['value', 'table', 'histogram'].entries()) {
    const entry = many.widgets[i];
    assert.ok(entry.result, JSON.stringify(entry).slice(0, 2000));
    assert.equal(entry.result.kind, kind);
  }
  assert.equal(many.widgets[3].error.code, 'not_found');
  // The table lists the selected lap with one cell per column; the histogram its bins between
  // their edges.
  const table = many.widgets[1].result;
  const lapRows = table.rows.filter((row) => row.kind === 'lap');
  assert.deepEqual(lapRows.map((row) => row.lap.id), [lap.id], JSON.stringify(table).slice(0, 2000));
  assert.equal(lapRows[0].cells.length, table.columns.length);
  assert.ok(table.row_count <= 10 && table.total_rows >= table.row_count);
  const histogram = many.widgets[2].result;
  assert.equal(histogram.laps.length, 1, JSON.stringify(histogram).slice(0, 2000));
  assert.equal(histogram.laps[0].edges.length, histogram.laps[0].bins.length + 1);
  assert.ok(histogram.laps[0].total > 0);
  for (const [i, kind] of [[4, 'track_map'], [5, 'scatter']]) {
    assert.equal(many.widgets[i].error.code, 'invalid_arguments');
    assert.deepEqual(many.widgets[i].error.details,
      { kind, supported_kinds: ['value', 'table', 'histogram'] });
  }
});

test('bad arguments are refused with the checks\' own messages', async () => {
  const refused = async (name, args) => {
    const reply = await client.callTool({ name, arguments: args });
    assert.equal(reply.isError, true, JSON.stringify(reply.structuredContent));
    return errorOf(reply);
  };
  const widget = randomUUID();
  for (const rows of [0, 2001]) {
    const error = await refused('widget_data__read', { widget, max_rows: rows });
    assert.equal(error.message, 'max_rows must be between 1 and 2000.');
  }
  const seventeen = Array.from({ length: 17 }, () => randomUUID());
  const count = await refused('widget_data__read_many', { widgets: seventeen, max_rows: 0 });
  assert.equal(count.message, 'Pass between 1 and 16 widget IDs.');
  const missing = await refused('widget_data__read', { widget });
  assert.equal(missing.code, 'not_found');
});
