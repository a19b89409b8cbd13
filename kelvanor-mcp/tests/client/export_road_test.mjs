// Exports through the three real programs: the official MCP client SDK asks kelvanor_mcp, which
// relays to the desktop program (offscreen, in a scratch home); the analysis worker writes the
// packages. Each package is read back from the folder it was written into.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { createHash } from 'node:crypto';
import path from 'node:path';
import { scratchHome, sleep, eventually, attachedClient } from './desk_home.mjs';

const server = process.env.KELVANOR_MCP;
const desk = process.env.KELVANOR_DESK;
// A run the analysis worker imports whole (amg.ibt holds more channel data than an import takes).
const outingFile = path.join(process.env.KELVANOR_TESTDATA_DIR, 'vbo/25IR05_RdAm_FP1_Run01_KO.vbo');

// The file as the assistant names it once inspected: the SHA-256 of its content.
const outingRevision = createHash('sha256').update(readFileSync(outingFile)).digest('hex');

const home = scratchHome('kelvanor-exports-');
let deskProcess;
let client;
let outings;
let laps;
let speedChannel;

async function call(name, args = {}) {
  const reply = await client.callTool({ name, arguments: args });
  assert.equal(reply.isError, false,
    `${name}: ${JSON.stringify(reply.structuredContent ?? reply.content)}`);
  return reply.structuredContent;
}

// A background operation: its queued job, then the job as it ended (or its refusal).
async function finished(name, args) {
  const reply = await client.callTool({ name, arguments: args });
  if (reply.isError) return { refused: reply.structuredContent };
  const queued = reply.structuredContent;
  assert.equal(queued.state, 'queued', JSON.stringify(queued));
  return call('analysis__wait_for_job', { id: queued.id, timeout_ms: 10000 });
}

// The names of the entries of a written ZIP package, read from its central directory.
function zipEntries(file) {
  const bytes = readFileSync(file);
  const end = bytes.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  assert.ok(end >= 0, `${file} is a ZIP package`);
  const count = bytes.readUInt16LE(end + 10);
  let at = bytes.readUInt32LE(end + 16);
  const entries = {};
  for (let i = 0; i < count; i += 1) {
    const size = bytes.readUInt32LE(at + 24);
    const nameLength = bytes.readUInt16LE(at + 28);
    const extraLength = bytes.readUInt16LE(at + 30);
    const commentLength = bytes.readUInt16LE(at + 32);
    const local = bytes.readUInt32LE(at + 42);
    const name = bytes.toString('utf8', at + 46, at + 46 + nameLength);
    // Stored entries: the bytes follow the local header as they are.
    const dataAt = local + 30 + bytes.readUInt16LE(local + 26) + bytes.readUInt16LE(local + 28);
    entries[name] = bytes.toString('utf8', dataAt, dataAt + size);
    at += 46 + nameLength + extraLength + commentLength;
  }
  return entries;
}

function expectPackage(file, entry) {
  const entries = zipEntries(file);
  assert.deepEqual(Object.keys(entries).sort(), [entry, 'manifest.json'].sort());
  assert.ok(entries[entry].length > 20, `${entry} holds samples`);
  assert.equal(JSON.parse(entries['manifest.json']).asset.file, entry);
  return entries;
}

before(async () => {
  const track = path.join(home.root, 'run.ktrck');
  execFileSync(process.env.KELVANOR_OUTING_TRACK, [outingFile, track]);
  deskProcess = spawn(desk, ['--track', track], { env: home.env, stdio: 'ignore' });
  client = await attachedClient({ server, desk, env: home.env, name: 'kelvanor-exports' });
  for (let i = 0; i < 2; i += 1) {
    await eventually('the outing loaded', async () => {
      // The workspace is published a moment after the program attaches: busy until then.
      const inspected = await client.callTool({ name: 'workspace__inspect', arguments: {} });
      if (inspected.isError) return { done: false, value: inspected.content };
      const { revision } = inspected.structuredContent;
      const tracks = await client.callTool({ name: 'tracks__inspect', arguments: {} });
      if (tracks.isError) return { done: false, value: tracks.content };
      const reply = await client.callTool({ name: 'imports__load_file',
        arguments: { expected_revision: revision, expected_track_revision: tracks.structuredContent.revision,
          path: outingFile, file_revision: outingRevision } });
      if (reply.isError && reply.structuredContent.code === 'busy') return { done: false, value: reply };
      assert.equal(reply.isError, false, JSON.stringify(reply.structuredContent));
      return { done: true, value: reply.structuredContent };
    });
  }
  outings = (await eventually('both outings published with their laps', async () => {
    const listed = await call('telemetry__list_outings');
    const ready = listed.outings.filter((o) => o.lap_metadata === 'published');
    return { done: ready.length === 2, value: listed };
  })).outings;
  laps = [];
  for (const outing of outings) {
    const page = await finished('telemetry__list_laps',
      { source: outing.id, offset: 0, limit: 8, sectors: false });
    laps.push(page.result.value.result.laps[0]);
  }
  const catalog = await call('telemetry__channel_catalog', { source: outings[0].id });
  speedChannel = catalog.channels.find((c) => c.name.name === 'speed').name;
});

after(async () => {
  await client?.close().catch(() => {});
  if (deskProcess && deskProcess.exitCode === null) {
    const exited = new Promise((resolve) => deskProcess.on('exit', resolve));
    deskProcess.kill('SIGTERM');
    await exited;
  }
  rmSync(home.root, { recursive: true, force: true });
});

test('exports write new packages into an existing empty folder and leave nothing else there', async () => {
  const folder = mkdtempSync(path.join(home.root, 'empty-'));
  const lapSelection = { laps: [laps[0].id], channels: [{ predefined: 'speed' }], axis: 'time',
    offset: 0, limit: 100 };
  const cases = [
    ['telemetry__export_lap_channels', { source: outings[0].id, destination: path.join(folder, 'lap.zip'),
      format: 'csv', selection: lapSelection }, 'channels.csv'],
    ['telemetry__export_lap_channels', { source: outings[0].id, destination: path.join(folder, 'lap-json.zip'),
      format: 'json', selection: lapSelection }, 'channels.json'],
    ['telemetry__export_channels', { source: outings[0].id, destination: path.join(folder, 'samples.zip'),
      format: 'csv', offset: 0, count: 100, channels: [speedChannel] }, 'channels.csv'],
  ];
  for (const [name, args, entry] of cases) {
    const done = await finished(name, args);
    assert.equal(done.status?.state, 'completed', `${name}: ${JSON.stringify(done).slice(0, 2000)}`);
    assert.equal(done.result.value.result.path, args.destination);
    const entries = expectPackage(args.destination, entry);
    if (entry === 'channels.json') JSON.parse(entries[entry]);
  }
  assert.deepEqual(readdirSync(folder).sort(), ['lap-json.zip', 'lap.zip', 'samples.zip']);
});

test('exports against a reference or of an optimal lap answer every case and the program stays up', async () => {
  const folder = mkdtempSync(path.join(home.root, 'reference-'));
  const selection = { query: 'channels', laps: [laps[0].id], channels: [{ predefined: 'speed' }],
    axis: 'time', offset: 0, limit: 100 };
  const exportOf = (reference, destination) => ({ source: outings[0].id, reference, destination,
    format: 'csv', selection });
  // The reference lap in the same outing, then in the other loaded one: a new package each.
  for (const [reference, file] of [[{ source: outings[0].id, lap: laps[0].id }, 'same.zip'],
    [{ source: outings[1].id, lap: laps[1].id }, 'other.zip']]) {
    const destination = path.join(folder, file);
    const done = await finished('telemetry__export_with_reference', exportOf(reference, destination));
    assert.equal(done.status?.state, 'completed', `${file}: ${JSON.stringify(done).slice(0, 2000)}`);
    expectPackage(destination, 'channels.csv');
  }
  // A reference outing that is not loaded, and a relative destination: refused.
  const unloaded = await finished('telemetry__export_with_reference', exportOf(
    { source: '00000000-0000-4000-8000-000000000001', lap: laps[1].id }, path.join(folder, 'x.zip')));
  assert.ok(unloaded.refused || unloaded.status?.state === 'failed', JSON.stringify(unloaded));
  const relative = await finished('telemetry__export_with_reference',
    exportOf({ source: outings[1].id, lap: laps[1].id }, 'relative.zip'));
  assert.equal(relative.refused?.message, 'Export could not be saved: Choose an absolute destination.');
  // The optimal lap of both outings: the recording ends before the car comes round to the line
  // again, so no sector of its lap is complete and there is nothing to compose; nothing is written.
  const optimal = await finished('telemetry__export_optimal_channels', {
    outings: outings.map((outing, i) => ({ source: outing.id, laps: [laps[i].id] })),
    selection: { channels: [{ predefined: 'speed' }], axis: 'time', offset: 0, limit: 100 },
    destination: path.join(folder, 'optimal.zip'), format: 'json' });
  assert.equal(optimal.status?.state, 'failed', JSON.stringify(optimal).slice(0, 2000));
  assert.equal(optimal.result?.error?.message, 'No coherent complete sector set exists to export.');
  assert.deepEqual(readdirSync(folder).sort(), ['other.zip', 'same.zip']);
  assert.equal(deskProcess.exitCode, null, 'the desktop program is still running');
  await call('workspace__inspect');
});

test('a library script that requires a module is exported and previewed with its requires resolved', async () => {
  const folder = mkdtempSync(path.join(home.root, 'script-'));
  await call('scripts__create', { path: 'lib/square.luau',
    source: 'return { of = function(v) return v * v end }' });
  const source = `local square = require("@lib/square")
return { kind = "math", name = "Speed squared", description = "Speed times itself.", unit = "m^2/s^2",
  on_sample = function(state, sample, emit)
    local v = sample.predefined.speed
    emit { timestamp = sample.time, value = v and square.of(v) or nil }
  end }`;
  await call('scripts__create', { path: 'walk/speed_squared.luau', source });
  const destination = path.join(folder, 'script.zip');
  const exported = await finished('telemetry__export_script', { source: outings[0].id, script: source,
    path: 'walk/speed_squared.luau', destination, format: 'csv' });
  assert.equal(exported.status?.state, 'completed', JSON.stringify(exported).slice(0, 2000));
  expectPackage(destination, 'script.csv');
  const previewed = await finished('telemetry__preview_script', { source: outings[0].id, script: source,
    path: 'walk/speed_squared.luau', overrides: {}, max_points: 50 });
  assert.equal(previewed.status?.state, 'completed', JSON.stringify(previewed).slice(0, 2000));
  assert.equal(deskProcess.exitCode, null, 'the desktop program is still running');
});
