// The assistant's road through the three real programs: the official MCP client SDK drives
// kelvanor_mcp, which attaches to the desktop program (offscreen, in a scratch home) and relays
// its operations; telemetry queries and scripts run in the real analysis worker.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { readFileSync, rmSync, symlinkSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createHash } from 'node:crypto';
import path from 'node:path';
import { scratchHome, sleep, eventually } from './desk_home.mjs';

const sdkRoot = path.join(process.env.MCP_SDK_DIR, 'node_modules/@modelcontextprotocol/sdk/dist/esm');
const { Client } = await import(path.join(sdkRoot, 'client/index.js'));
const { StdioClientTransport } = await import(path.join(sdkRoot, 'client/stdio.js'));
// The project's 2020-12 validator, found through NODE_PATH like the schema tests find it.
const Ajv2020 = createRequire(import.meta.url)('ajv/dist/2020');

const server = process.env.KELVANOR_MCP;
const desk = process.env.KELVANOR_DESK;
const testdata = process.env.KELVANOR_TESTDATA_DIR;
// A run the analysis worker imports whole (amg.ibt holds more channel data than an import takes).
const outingFile = path.join(testdata, 'vbo/25IR05_RdAm_FP1_Run01_KO.vbo');

// The file as the assistant names it once inspected: the SHA-256 of its content.
const outingRevision = createHash('sha256').update(readFileSync(outingFile)).digest('hex');

const home = scratchHome('kelvanor-road-');
let deskProcess;
let deskErrors = '';
let client;

async function call(name, args = {}) {
  const reply = await client.callTool({ name, arguments: args });
  assert.equal(reply.isError, false, `${name}: ${JSON.stringify(reply.structuredContent)}`);
  return reply.structuredContent;
}

// The published selection; while a change waits for publication the program says so and is asked
// again.
async function selection() {
  return eventually('the selection published', async () => {
    const reply = await client.callTool({ name: 'selection__inspect', arguments: {} });
    if (reply.isError && reply.structuredContent.code === 'busy') return { done: false, value: reply };
    assert.equal(reply.isError, false, JSON.stringify(reply.structuredContent));
    return { done: true, value: reply.structuredContent };
  });
}

// The tracks' revision once they are published (their publication may still be pending).
async function tracksRevision() {
  return eventually('the tracks published', async () => {
    const reply = await client.callTool({ name: 'tracks__inspect', arguments: {} });
    return { done: !reply.isError, value: reply.structuredContent?.revision ?? reply.structuredContent };
  });
}


// A change that the program is not ready for yet (a publication pending) is tried again with
// fresh arguments.
async function retried(name, argumentsNow) {
  return eventually(`${name} accepted`, async () => {
    const reply = await client.callTool({ name, arguments: await argumentsNow() });
    if (reply.isError && reply.structuredContent.code === 'busy') return { done: false, value: reply };
    assert.equal(reply.isError, false, `${name}: ${JSON.stringify(reply.structuredContent)}`);
    return { done: true, value: reply.structuredContent };
  }).then((reply) => jobResult(name, reply));
}

// A change that takes long answers with its command job; its result is read by waiting for it.
async function committed(name, args = {}) {
  return jobResult(name, await call(name, args));
}

async function jobResult(name, reply) {
  if (reply.job === undefined) return reply;
  for (;;) {
    const status = await call(reply.wait_tool, { id: reply.job, timeout_ms: 10000 });
    if (status.state === 'completed') return status.result;
    assert.ok(['queued', 'running', 'waiting_for_dialog'].includes(status.state),
      `${name}: ${JSON.stringify(status).slice(0, 2000)}`);
  }
}

// A background operation answers with its queued job; the job's result is read by waiting.
async function job(name, args) {
  const queued = await call(name, args);
  assert.equal(queued.state, 'queued', JSON.stringify(queued));
  // A loaded machine may take longer than one wait: a job still under way is waited for again.
  for (;;) {
    const finished = await call('analysis__wait_for_job', { id: queued.id, timeout_ms: 10000 });
    if (['queued', 'running', 'deferred_for_interaction'].includes(finished.status.state)) continue;
    assert.equal(finished.status.state, 'completed', JSON.stringify(finished).slice(0, 2000));
    return finished.result.value;
  }
}

before(async () => {
  // The track the user made from the outing, so the outing loads without asking for one.
  const track = path.join(home.root, 'run.ktrck');
  execFileSync(process.env.KELVANOR_OUTING_TRACK, [outingFile, track]);
  // The window starts with the track and no file: the assistant loads the outings.
  deskProcess = spawn(desk, ['--track', track], { env: home.env, stdio: ['ignore', 'ignore', 'pipe'] });
  // The window's last words, told only if it ends before the test ends it.
  deskProcess.stderr.on('data', (chunk) => { deskErrors = (deskErrors + chunk).slice(-8000); });
  // The test starts the window itself; a window the server started would outlive the test.
  const transport = new StdioClientTransport({
    command: server, args: ['--no-start', '--application', desk], env: home.env, stderr: 'pipe' });
  client = new Client({ name: 'kelvanor-road', version: '1.0.0' }, { capabilities: {} });
  await client.connect(transport);
});

after(async () => {
  await client?.close().catch(() => {});
  if (deskProcess && (deskProcess.exitCode !== null || deskProcess.signalCode !== null)) {
    console.error(`the window ended by itself (${deskProcess.exitCode ?? deskProcess.signalCode}):\n${deskErrors}`);
  } else if (deskProcess) {
    const exited = new Promise((resolve) => deskProcess.on('exit', resolve));
    deskProcess.kill('SIGTERM');
    await exited;
  }
  rmSync(home.root, { recursive: true, force: true });
});

let outings;
let laps;

test('tools/list offers the connect tool, then the operations with valid 2020-12 input schemas', async () => {
  const first = await client.listTools();
  assert.deepEqual(first.tools.map((t) => t.name), ['kelvanor__connect']);
  // The desktop program may still be starting: the connect tool attaches once it listens.
  // A window starting on a busy machine may take a while to listen.
  await eventually('attaching to the desktop program', async () => {
    const reply = await client.callTool({ name: 'kelvanor__connect', arguments: {} });
    return { done: !reply.isError, value: reply.structuredContent };
  }, 90000);
  const { tools } = await client.listTools();
  const names = tools.map((t) => t.name);
  for (const name of ['telemetry__list_outings', 'telemetry__channel_catalog', 'telemetry__list_laps',
    'telemetry__query_batch', 'telemetry__evaluate', 'lap_selection__set', 'selection__inspect',
    'cursor__seek', 'workspace__inspect', 'plots__create', 'imports__load_file', 'layout__inspect', 'analysis__wait_for_job']) {
    assert.ok(names.includes(name), `${name} is offered`);
  }
  const ajv = new Ajv2020({ strict: false, validateFormats: false });
  for (const tool of tools) {
    assert.equal(tool.inputSchema.$schema, 'https://json-schema.org/draft/2020-12/schema', tool.name);
    assert.ok(ajv.validateSchema(tool.inputSchema), `${tool.name}: ${ajv.errorsText(ajv.errors)}`);
    assert.doesNotThrow(() => ajv.compile(tool.inputSchema), tool.name);
  }
});

test('the assistant loads an inspected telemetry file, and a call that does not name one is refused', async () => {
  const inspected = async (file) => ({
    expected_revision: (await call('workspace__inspect')).revision,
    expected_track_revision: await tracksRevision(),
    path: file, file_revision: outingRevision });
  const relative = await client.callTool({ name: 'imports__load_file', arguments: await inspected('vbo/25IR05_RdAm_FP1_Run01_KO.vbo') });
  assert.equal(relative.isError, true);
  assert.equal(relative.structuredContent.message, 'Choose an absolute local telemetry file path.');
  // The file's revision holds the import to the content that was inspected: it is required.
  const { file_revision: _, ...unrevised } = await inspected(outingFile);
  const unnamed = await client.callTool({ name: 'imports__load_file', arguments: unrevised });
  assert.equal(unnamed.isError, true);
  assert.equal(unnamed.structuredContent.code, 'invalid_arguments');
  assert.equal(unnamed.structuredContent.message, 'missing field `file_revision`');
  assert.equal((await call('telemetry__list_outings')).outings.length, 0);
  // The same file twice: two outings with one lap each, two laps to compare.
  for (let i = 0; i < 2; i += 1) {
    const loaded = await retried('imports__load_file', async () => inspected(outingFile));
    assert.equal(loaded.changed, true, JSON.stringify(loaded));
  }
  // Each outing is listed once the files panel has published it, which may follow its load.
  const listed = await eventually('both outings listed', async () => {
    const reply = await call('telemetry__list_outings');
    return { done: reply.outings.length >= 2, value: reply };
  });
  assert.equal(listed.outings.length, 2, JSON.stringify(listed).slice(0, 2000));
});

test('the loaded outings, their channel catalog and lap times are those the window shows', async () => {
  outings = await eventually('both outings published with their laps', async () => {
    const listed = await call('telemetry__list_outings');
    const ready = listed.outings.filter((o) => o.lap_metadata === 'published');
    return { done: ready.length === 2, value: listed };
  });
  outings = outings.outings;
  // Each recorded outing is listed under the name the files panel shows: the file's own name.
  const shown = '25IR05_RdAm_FP1_Run01_KO';
  assert.deepEqual(outings.map((o) => [o.name, o.origin, o.state]),
    [[shown, 'recorded', 'complete'], [shown, 'recorded', 'complete']]);

  const catalog = await call('telemetry__channel_catalog', { source: outings[0].id });
  assert.equal(catalog.samples, 5675);
  const names = catalog.channels.map((c) => c.name.name);
  for (const name of ['speed', 'distance', 'Throttle_Pedal', 'Brake_Pressure_Front']) {
    assert.ok(names.includes(name), `${name} in ${names.join(' ')}`);
  }

  laps = [];
  for (const outing of outings) {
    const page = await job('telemetry__list_laps', { source: outing.id, offset: 0, limit: 8, sectors: false });
    assert.equal(page.source, outing.id);
    assert.equal(page.result.total, 1, JSON.stringify(page));
    laps.push(page.result.laps[0]);
  }
  // One lap of 227 s, as the files panel lists it, under the track the window uses.
  assert.ok(Math.abs(laps[0].laptime - 227.0) < 0.001, JSON.stringify(laps[0]));
  assert.equal(laps[1].laptime, laps[0].laptime);
});

test('the assistant selects two laps and moves the cursor in the window, and undoes the move', async () => {
  const before = await selection();
  await call('lap_selection__set', {
    expected_revision: before.revision,
    laps: outings.map((outing, i) => ({ source: outing.id, id: laps[i].id })) });
  const selected = await eventually('the selection shows both laps', async () => {
    const now = await selection();
    return { done: now.state.selected.length === 2, value: now };
  });
  assert.deepEqual(selected.state.selected.map((lap) => [lap.source, lap.id]),
    outings.map((outing, i) => [outing.id, laps[i].id]));
  assert.equal(selected.state.reference.id, laps[0].id);

  // The cursor moves in every plot of the window; the published selection shows where.
  const moved = await retried('cursor__seek', () => selection().then((now) => ({
    expected_revision: now.revision, value: 500 })));
  assert.equal(moved.changed, true, JSON.stringify(moved));
  const after = await selection();
  assert.equal(after.state.cursor.value, 500);
  assert.equal(after.state.cursor.axis, 'track_distance');

  // Undone, the cursor stands where it stood before.
  await call('history__undo');
  const back = await eventually('the cursor back where it was', async () => {
    const now = await selection();
    return { done: now.state.cursor.value === selected.state.cursor.value, value: now };
  });
  assert.equal(back.state.selected.length, 2, 'the selection stays');

  // The selection is undone too, and both changes come back by two redos in a row.
  await call('history__undo');
  await eventually('the selection undone', async () => {
    const now = await selection();
    return { done: now.state.selected.length === 0, value: now };
  });
  const redoneSelection = await committed('history__redo');
  assert.equal(redoneSelection.changed, true, JSON.stringify(redoneSelection));
  const redoneSeek = await committed('history__redo');
  assert.equal(redoneSeek.changed, true, JSON.stringify(redoneSeek));
  const redone = await selection();
  assert.equal(redone.state.selected.length, 2);
  assert.equal(redone.state.cursor.value, 500);
});

test('a page rename and two cursor moves undone are redone by redos in a row', async () => {
  const workspace = await call('workspace__inspect');
  await call('workspace__rename_page', {
    expected_revision: workspace.revision, target: workspace.pages[0].id, name: 'Corners' });
  for (const value of [600, 700]) {
    await retried('cursor__seek', () => selection().then((now) => ({
      expected_revision: now.revision, value })));
  }
  for (const step of ['history__undo', 'history__undo', 'history__undo',
    'history__redo', 'history__redo', 'history__redo']) {
    const replayed = await committed(step);
    assert.equal(replayed.changed, true, `${step}: ${JSON.stringify(replayed)}`);
  }
  assert.equal((await selection()).state.cursor.value, 700);
  const renamed = await call('workspace__inspect');
  assert.equal(renamed.pages[0].name, 'Corners');
  await call('workspace__rename_page', {
    expected_revision: renamed.revision, target: renamed.pages[0].id, name: 'Basic Telemetry' });
});

test('the assistant changes the comparison axis and undoes it', async () => {
  const axisNow = async () => (await selection()).state.cursor.axis;
  const changed = await retried('comparison_axis__set', () => selection().then((now) => ({
    expected_revision: now.revision, axis: 'distance' })));
  assert.equal(changed.changed, true, JSON.stringify(changed));
  assert.equal(await axisNow(), 'distance');
  await call('history__undo');
  await eventually('the axis back', async () => {
    const axis = await axisNow();
    return { done: axis === 'track_distance', value: axis };
  });
});

test('the page reads back with its rows', async () => {
  const workspace = await call('workspace__inspect');
  assert.equal(workspace.pages.length, 1, JSON.stringify(workspace).slice(0, 2000));
  const page = workspace.pages[0];
  assert.equal(page.name, 'Basic Telemetry');
  assert.equal(workspace.active_page, page.id);
  assert.ok(page.rows >= 7, JSON.stringify(page).slice(0, 2000));
  assert.ok(page.items.length > page.rows, 'rows, axes and traces are listed');
});

test('the assistant adds a plot row with a Speed trace, reads the page back, then undoes it', async () => {
  const rowsOf = (page) => page.items.filter((item) => item.parent === page.id);
  const before = await call('workspace__inspect');
  const page = before.pages.find((p) => p.id === before.active_page);
  const created = await retried('plots__create', async () => ({
    expected_revision: (await call('workspace__inspect')).revision,
    page: page.id,
    axes: [{ name: 'Assistant speed', channels: [{ predefined: 'speed' }] }],
    height: 0.1 }));
  assert.equal(created.changed, true, JSON.stringify(created));

  const added = await eventually('the plot row published', async () => {
    const now = (await call('workspace__inspect')).pages.find((p) => p.id === page.id);
    return { done: now.rows === page.rows + 1, value: now };
  });
  const known = new Set(rowsOf(page).map((row) => row.id));
  const fresh = rowsOf(added).filter((row) => !known.has(row.id));
  assert.equal(fresh.length, 1, JSON.stringify(rowsOf(added)));
  assert.equal(fresh[0].kind, 'plot');
  assert.equal(created.target, fresh[0].id, 'the answer names the new plot');
  assert.equal(rowsOf(added).at(-1).id, fresh[0].id, 'appended as the last row');
  const axes = added.items.filter((item) => item.parent === fresh[0].id && item.kind === 'axis');
  assert.deepEqual(axes.map((axis) => axis.name), ['Assistant speed']);
  const traces = added.items.filter((item) => item.parent === axes[0].id && item.kind === 'trace');
  assert.equal(traces.length, 1, JSON.stringify(added.items).slice(0, 2000));
  const sum = rowsOf(added).reduce((total, row) => total + row.fraction, 0);
  assert.ok(Math.abs(sum - 1) < 1e-3, `row heights sum to ${sum}`);

  const undone = await call('history__undo');
  assert.notEqual(undone.changed, false, JSON.stringify(undone));
  const after = await eventually('the plot row gone from the window', async () => {
    const now = (await call('workspace__inspect')).pages.find((p) => p.id === page.id);
    return { done: now.rows === page.rows, value: now };
  });
  assert.deepEqual(rowsOf(after).map((row) => [row.id, row.fraction]),
    rowsOf(page).map((row) => [row.id, row.fraction]));
});

test('the assistant adds a page, reads it back, then undoes the change and the page is gone', async () => {
  const before = await call('workspace__inspect');
  const created = await retried('pages__create', async () => ({
    expected_revision: (await call('workspace__inspect')).revision, name: 'Assistant page' }));
  assert.equal(created.changed, true, JSON.stringify(created));
  const added = await eventually('the new page published', async () => {
    const now = await call('workspace__inspect');
    return { done: now.pages.length === before.pages.length + 1, value: now };
  });
  const page = added.pages.find((p) => p.name === 'Assistant page');
  assert.ok(page, JSON.stringify(added.pages.map((p) => p.name)));
  assert.equal(created.target, page.id, 'the answer names the new page');
  assert.equal(added.active_page, page.id);
  assert.equal(page.rows, 0);

  const undone = await call('history__undo');
  assert.notEqual(undone.changed, false, JSON.stringify(undone));
  const after = await eventually('the page gone from the window', async () => {
    const now = await call('workspace__inspect');
    return { done: now.pages.length === before.pages.length, value: now };
  });
  assert.deepEqual(after.pages.map((p) => p.id), before.pages.map((p) => p.id));
  assert.equal(after.active_page, before.active_page);
});

test('the assistant switches pages and opens and closes a page\'s settings', async () => {
  const before = await call('workspace__inspect');
  await retried('pages__create', async () => ({
    expected_revision: (await call('workspace__inspect')).revision, name: 'Second page' }));
  const added = await eventually('the second page published', async () => {
    const now = await call('workspace__inspect');
    return { done: now.pages.length === before.pages.length + 1, value: now };
  });
  const second = added.pages.find((p) => p.name === 'Second page');
  assert.equal(added.active_page, second.id);
  const first = before.pages[0];
  await retried('workspace__select_page', async () => ({
    expected_revision: (await call('workspace__inspect')).revision, target: first.id }));
  await eventually('the first page active', async () => {
    const now = await call('workspace__inspect');
    return { done: now.active_page === first.id, value: now.active_page };
  });

  // The Page tab is prepared in steps before it shows; the dialog then closes again.
  const navigation = async () => eventually('the Settings navigation published', async () => {
    const reply = await client.callTool({ name: 'settings_navigation__inspect', arguments: {} });
    if (reply.isError && reply.structuredContent.code === 'busy') return { done: false, value: reply };
    assert.equal(reply.isError, false, JSON.stringify(reply.structuredContent));
    return { done: true, value: reply.structuredContent };
  });
  await retried('settings_navigation__open', async () => ({
    expected_revision: (await navigation()).state.revision, tab: 'page' }));
  const shown = await eventually('the Page tab shown', async () => {
    const now = (await navigation()).state;
    return { done: now.tab === 'page' && now.page_controls_prepared, value: now };
  });
  assert.equal(shown.page, first.id, 'the dialog targets the active page');
  await retried('settings_navigation__close', async () => ({
    expected_revision: (await navigation()).state.revision }));
  await eventually('the dialog closed', async () => {
    const now = (await navigation()).state;
    return { done: now.dialog === null || now.dialog === undefined, value: now };
  });

  // The second page goes as it came, by undo; the first stays active.
  for (let i = 0; i < 4; i += 1) {
    const now = await call('workspace__inspect');
    if (now.pages.length === before.pages.length) break;
    await call('history__undo');
  }
  const after = await call('workspace__inspect');
  assert.deepEqual(after.pages.map((p) => p.id), before.pages.map((p) => p.id));
  assert.equal(after.active_page, first.id);
});

test('a batch of sixteen queries and a script evaluation run in the real worker', async () => {
  const speed = { system: 'ibt', name: 'speed' };
  const catalog = await call('telemetry__channel_catalog', { source: outings[0].id });
  const channel = catalog.channels.find((c) => c.name.name === 'speed').name;
  assert.deepEqual(Object.keys(channel).sort(), Object.keys(speed).sort());
  const queries = Array.from({ length: 16 }, (_, i) => ({
    source: outings[i % 2].id,
    selection: i % 4 === 3
      ? { query: 'laps', offset: 0, limit: 8, sectors: false }
      : { query: 'raw', offset: i * 100, limit: 64, channels: [channel] },
  }));
  const batch = await job('telemetry__query_batch', { queries });
  assert.equal(batch.count, 16, JSON.stringify(batch).slice(0, 2000));
  assert.equal(batch.status, 'complete');

  const evaluated = await job('analysis__evaluate_context', { source: 'return 6 * 7' });
  assert.equal(JSON.stringify(evaluated).includes('42'), true, JSON.stringify(evaluated));
});

// The track the assistant makes active re-times the loaded outings; the file it loads next is
// prepared with them as the worker now holds them, so the load goes through.
test('after the assistant sets another track active, the next file it loads joins the outings', async () => {
  const otherRun = path.join(testdata, 'vbo/25IR05_RdAm_FP1_Run05_TL.vbo');
  const otherTrack = path.join(home.root, 'other-run.ktrck');
  execFileSync(process.env.KELVANOR_OUTING_TRACK, [otherRun, otherTrack]);
  const before = (await call('telemetry__list_outings')).outings.length;
  const set = await retried('tracks__set_active', async () => ({
    expected_revision: await tracksRevision(),
    expected_workspace_revision: (await call('workspace__inspect')).revision,
    track: { kind: 'file', path: otherTrack,
      file_revision: createHash('sha256').update(readFileSync(otherTrack)).digest('hex') },
    selection: 'clear', allow_distant_track: true }));
  assert.equal(set.changed, true, JSON.stringify(set));
  const loaded = await retried('imports__load_file', async () => ({
    expected_revision: (await call('workspace__inspect')).revision,
    expected_track_revision: await tracksRevision(),
    path: outingFile, file_revision: outingRevision, allow_distant_track: true }));
  assert.equal(loaded.changed, true, JSON.stringify(loaded));
  await eventually('the new outing listed', async () => {
    const reply = await call('telemetry__list_outings');
    return { done: reply.outings.length === before + 1, value: reply };
  });
});

// A server the user starts by hand, by any of the paths a build or an installation offers, finds
// the running window: from where it is built, as the copy beside the window that assistant
// setup registers, and with the window named through a link.
test('a server started without naming the window, or naming it through a link, attaches to it', async () => {
  const link = path.join(home.root, 'kelvanor_desk');
  symlinkSync(desk, link);
  const roads = [
    { name: 'the server where it is built', command: server, args: [] },
    { name: 'the copy beside the window', command: path.join(path.dirname(desk), 'kelvanor_mcp'), args: [] },
    { name: 'the window named by a link', command: server, args: ['--application', link] },
  ];
  for (const road of roads) {
    const transport = new StdioClientTransport({
      command: road.command, args: ['--no-start', ...road.args], env: home.env, stderr: 'pipe' });
    const other = new Client({ name: 'kelvanor-road-by-hand', version: '1.0.0' }, { capabilities: {} });
    await other.connect(transport);
    try {
      // The window may still be starting when this test runs alone.
      await eventually(`${road.name} attaching`, async () => {
        const reply = await other.callTool({ name: 'kelvanor__connect', arguments: {} });
        return { done: !reply.isError, value: reply.structuredContent };
      }, 90000);
    } finally {
      await other.close().catch(() => {});
    }
  }
});
