// What the road tests share: a scratch home for the desktop program, a wait for a condition, and
// a client of the MCP server attached to a window the test started.
import assert from 'node:assert/strict';
import { mkdirSync, mkdtempSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

// A home of its own: the desktop program reads its settings from it and binds its endpoint in it.
// The user has allowed assistants in the settings.
export function scratchHome(prefix) {
  const root = mkdtempSync(path.join(tmpdir(), prefix));
  const env = { ...process.env, HOME: root, QT_QPA_PLATFORM: 'offscreen' };
  for (const [variable, folder] of [['XDG_RUNTIME_DIR', 'run'], ['XDG_DATA_HOME', 'data'],
    ['XDG_STATE_HOME', 'state'], ['XDG_CONFIG_HOME', 'config'], ['XDG_CACHE_HOME', 'cache']]) {
    env[variable] = path.join(root, folder);
    mkdirSync(env[variable], { mode: 0o700 });
  }
  env.XDG_DOCUMENTS_DIR = path.join(root, 'Documents');
  const persistence = path.join(env.XDG_DATA_HOME, 'Kelvanor/persistence');
  mkdirSync(persistence, { recursive: true });
  writeFileSync(path.join(persistence, 'app-settings.json'), JSON.stringify({
    assistant_access: true, font_size: 'Medium', unit_set: 'Metric', update_channel: null }));
  return { root, env };
}

export async function sleep(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

export async function eventually(what, probe, limitMs = 30000) {
  const deadline = Date.now() + limitMs;
  let last;
  while (Date.now() < deadline) {
    last = await probe();
    if (last.done) return last.value;
    await sleep(100);
  }
  assert.fail(`${what} did not happen: ${JSON.stringify(last?.value)?.slice(0, 2000)}`);
}

// The official SDK's client through kelvanor_mcp, attached to the window the test started (a
// window the server started would outlive the test); a window starting on a busy machine may take
// a while to listen.
export async function attachedClient({ server, desk, env, name }) {
  const sdkRoot = path.join(process.env.MCP_SDK_DIR, 'node_modules/@modelcontextprotocol/sdk/dist/esm');
  const { Client } = await import(path.join(sdkRoot, 'client/index.js'));
  const { StdioClientTransport } = await import(path.join(sdkRoot, 'client/stdio.js'));
  const transport = new StdioClientTransport({
    command: server, args: ['--no-start', '--application', desk], env, stderr: 'pipe' });
  const client = new Client({ name, version: '1.0.0' }, { capabilities: {} });
  await client.connect(transport);
  await eventually('attaching to the desktop program', async () => {
    const reply = await client.callTool({ name: 'kelvanor__connect', arguments: {} });
    return { done: !reply.isError, value: reply.structuredContent };
  }, 90000);
  return client;
}
