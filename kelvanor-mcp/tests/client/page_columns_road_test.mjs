// The assistant sets a page's column widths through the three real programs: the official MCP
// client SDK asks kelvanor_mcp, which relays to the desktop program (offscreen, in a scratch
// home). What the window draws is read from its captures: the crop of the page's container.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync, rmSync } from 'node:fs';
import path from 'node:path';
import { scratchHome, sleep, eventually, attachedClient } from './desk_home.mjs';

const server = process.env.KELVANOR_MCP;
const desk = process.env.KELVANOR_DESK;

const home = scratchHome('kelvanor-columns-');
let deskProcess;
let client;
let captures = 0;

// A command against the workspace as it is published now; a publication still pending is
// waited for, and a command that takes long is waited for through its job.
async function committed(name, argumentsNow) {
  const reply = await eventually(`${name} accepted`, async () => {
    const answer = await client.callTool({ name, arguments: await argumentsNow() });
    if (answer.isError && answer.structuredContent?.code === 'busy') return { done: false, value: answer };
    assert.equal(answer.isError, false, `${name}: ${JSON.stringify(answer.structuredContent)}`);
    return { done: true, value: answer.structuredContent };
  });
  let result = reply;
  while (result.job !== undefined) {
    const status = (await client.callTool({ name: reply.wait_tool,
      arguments: { id: reply.job, timeout_ms: 10000 } })).structuredContent;
    assert.ok(['queued', 'running', 'completed'].includes(status.state), `${name}: ${JSON.stringify(status)}`);
    if (status.state === 'completed') result = status.result;
  }
  // The next command is prepared against the workspace this one published.
  if (result.revision !== undefined) {
    await eventually(`${name} published`, async () => {
      const now = await workspace();
      return { done: now.revision >= result.revision, value: now.revision };
    });
  }
  return result;
}

async function workspace() {
  return eventually('the workspace published', async () => {
    const reply = await client.callTool({ name: 'workspace__inspect', arguments: {} });
    return { done: !reply.isError, value: reply.structuredContent };
  });
}

// One stored entry of a written ZIP package, read through its central directory.
function zipEntry(file, wanted) {
  const bytes = readFileSync(file);
  const end = bytes.lastIndexOf(Buffer.from([0x50, 0x4b, 0x05, 0x06]));
  assert.ok(end >= 0, `${file} is a ZIP package`);
  let at = bytes.readUInt32LE(end + 16);
  for (let i = 0; i < bytes.readUInt16LE(end + 10); i += 1) {
    const size = bytes.readUInt32LE(at + 24);
    const nameLength = bytes.readUInt16LE(at + 28);
    const local = bytes.readUInt32LE(at + 42);
    if (bytes.toString('utf8', at + 46, at + 46 + nameLength) === wanted) {
      const dataAt = local + 30 + bytes.readUInt16LE(local + 26) + bytes.readUInt16LE(local + 28);
      return bytes.toString('utf8', dataAt, dataAt + size);
    }
    at += 46 + nameLength + bytes.readUInt16LE(at + 30) + bytes.readUInt16LE(at + 32);
  }
  assert.fail(`${file} holds ${wanted}`);
}

// Where the window draws the page's container now: [x, y, width, height] in device pixels.
async function drawnPage(page) {
  const main = await eventually('the main window published', async () => {
    const reply = await client.callTool({ name: 'windows__inspect', arguments: {} });
    const found = reply.isError ? undefined : reply.structuredContent.state.windows.find((w) => w.role === 'workspace');
    return { done: found !== undefined, value: found ?? reply.structuredContent };
  });
  captures += 1;
  const destination = path.join(home.root, `page-${captures}.zip`);
  // A change still waiting for its publication is captured once it is published.
  const queued = await eventually('the capture accepted', async () => {
    const reply = await client.callTool({ name: 'capture__window',
      arguments: { window: main.id, target: page, destination } });
    if (reply.isError && reply.structuredContent?.code === 'busy') return { done: false, value: reply };
    assert.equal(reply.isError, false, JSON.stringify(reply.structuredContent));
    return { done: true, value: reply.structuredContent };
  });
  for (;;) {
    const done = (await client.callTool({ name: 'analysis__wait_for_job',
      arguments: { id: queued.id, timeout_ms: 10000 } })).structuredContent;
    if (['queued', 'running'].includes(done.status.state)) continue;
    assert.equal(done.status.state, 'completed', JSON.stringify(done).slice(0, 2000));
    break;
  }
  return JSON.parse(zipEntry(destination, 'manifest.json')).image.crop_device_pixels;
}

before(async () => {
  deskProcess = spawn(desk, [], { env: home.env, stdio: 'ignore' });
  client = await attachedClient({ server, desk, env: home.env, name: 'kelvanor-columns' });
});

after(async () => {
  await client?.close().catch(() => {});
  if (deskProcess && deskProcess.exitCode === null && deskProcess.signalCode === null) {
    const exited = new Promise((resolve) => deskProcess.on('exit', resolve));
    deskProcess.kill('SIGTERM');
    await exited;
  }
  rmSync(home.root, { recursive: true, force: true });
});

test('column widths the assistant sets are drawn at once, as the page is drawn when opened again', async () => {
  const page = (await workspace()).pages[0];
  const [files, middle, videos] = page.settings.column_widths_rems;
  // A third as wide for the videos (the widths are kept as single-precision numbers).
  const narrower = Math.fround(videos / 3);
  const before = await drawnPage(page.id);

  // The videos' column narrower: the page's own column is drawn wider at once.
  await committed('workspace__configure_page', async () => ({
    expected_revision: (await workspace()).revision, target: page.id,
    settings: { column_widths_rems: [files, middle, narrower] } }));
  const widened = await eventually('the new widths published', async () => {
    const now = (await workspace()).pages[0].settings.column_widths_rems;
    return { done: now[2] === narrower, value: now };
  });
  assert.deepEqual(widened, [files, middle, narrower]);
  const shown = await drawnPage(page.id);
  assert.ok(shown[2] > before[2] + 50, `page drawn ${shown[2]} px wide, before ${before[2]} px`);

  // Opened again from another page, the page starts from the widths it stores: the same columns.
  const other = await committed('pages__create', async () => ({
    expected_revision: (await workspace()).revision, name: 'Other' }));
  await committed('workspace__select_page', async () => ({
    expected_revision: (await workspace()).revision, target: page.id }));
  await eventually('the first page selected again', async () => {
    const now = await workspace();
    return { done: now.active_page === page.id && now.pages.length === 2, value: now.active_page };
  });
  assert.ok(other.target);
  const reopened = await drawnPage(page.id);
  assert.ok(Math.abs(reopened[2] - shown[2]) <= 1, `reopened ${reopened[2]} px, shown ${shown[2]} px`);

  // The assistant's undo of its own steps brings the widths, and the columns, back.
  for (let i = 0; i < 3; i += 1) {
    await committed('history__undo', async () => ({}));
  }
  await eventually('the widths restored', async () => {
    const now = await workspace();
    return { done: now.pages.length === 1 && now.pages[0].settings.column_widths_rems[2] === videos,
      value: now.pages.map((p) => p.settings) };
  });
  const restored = await drawnPage(page.id);
  assert.ok(Math.abs(restored[2] - before[2]) <= 1, `restored ${restored[2]} px, before ${before[2]} px`);
});
