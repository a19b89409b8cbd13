// Drives kelvanor_mcp as an assistant client does, with the official MCP
// client SDK over stdio, against the stand-in desktop program.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';

const sdkRoot = path.join(process.env.MCP_SDK_DIR, 'node_modules/@modelcontextprotocol/sdk/dist/esm');
const { Client } = await import(path.join(sdkRoot, 'client/index.js'));
const { StdioClientTransport } = await import(path.join(sdkRoot, 'client/stdio.js'));
const { ElicitRequestSchema, ToolListChangedNotificationSchema } = await import(path.join(sdkRoot, 'types.js'));

const server = process.env.KELVANOR_MCP;
const standin = process.env.KELVANOR_STANDIN;
const runtimes = [];
after(() => runtimes.forEach((dir) => rmSync(dir, { recursive: true, force: true })));

function runtime() {
  const dir = mkdtempSync(path.join(tmpdir(), 'kelvanor-mcp-sdk-'));
  runtimes.push(dir);
  return dir;
}

const clients = [];
after(() => Promise.all(clients.map((client) => client.close().catch(() => {}))));

async function connect(args, capabilities = {}) {
  const transport = new StdioClientTransport({
    command: server,
    args,
    env: { ...process.env, XDG_RUNTIME_DIR: runtime() },
    stderr: 'pipe',
  });
  const client = new Client({ name: 'kelvanor-tests', version: '1.0.0' }, { capabilities });
  await client.connect(transport);
  clients.push(client);
  return client;
}

test('initialize, discovery and the catalogue without the desktop program', async () => {
  const client = await connect(['--no-start', '--application', standin]);
  assert.deepEqual(client.getServerVersion(), { name: 'kelvanor', version: '0.1.0' });
  assert.equal(Buffer.byteLength(client.getInstructions()), 503);
  assert.deepEqual(client.getServerCapabilities(), { prompts: {}, resources: {}, tools: { listChanged: true } });

  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((t) => t.name), ['kelvanor__connect']);
  const refused = await client.callTool({ name: 'kelvanor__connect', arguments: {} });
  assert.equal(refused.isError, true);
  assert.equal(refused.structuredContent.message,
    'Kelvanor is not running; this connection has automatic startup disabled.');

  const { prompts } = await client.listPrompts();
  assert.equal(prompts.length, 8);
  assert.equal(prompts[0].name, 'kelvanor');
  const prompt = await client.getPrompt({ name: 'kelvanor-driver', arguments: { task: 'brake later' } });
  assert.equal(prompt.description, 'kelvanor-driver workflow');
  assert.equal(prompt.messages.length, 2);
  assert.ok(prompt.messages[0].content.text.startsWith('Kelvanor workflow version 1.4.0.\n\n---\nname: kelvanor\n'));
  await assert.rejects(client.getPrompt({ name: 'nope' }), /Unknown Kelvanor workflow/);
  // The authoring skills keep an empty line between their front-matter lines.
  const mathOpening = '---\n\nname: kelvanor-math-channels\n\ndescription: Create, edit, validate, '
    + 'and preview Kelvanor Luau math channels, including automatic inputs, units, gaps, and time '
    + 'or distance calculus.\n\n---\n';
  assert.equal(prompts[1].description, mathOpening.split('description: ')[1].split('\n')[0]);
  const math = await client.getPrompt({ name: 'kelvanor-math-channels' });
  assert.ok(math.messages[0].content.text.includes('\n\n' + mathOpening));

  const { resources } = await client.listResources();
  assert.equal(resources.length, 11);
  const read = await client.readResource({ uri: 'kelvanor://sdk/README.md' });
  assert.equal(read.contents[0].mimeType, 'text/plain');
  const skill = await client.readResource({ uri: 'kelvanor://skills/kelvanor-math-channels' });
  assert.ok(skill.contents[0].text.startsWith(mathOpening));
  await assert.rejects(client.readResource({ uri: 'kelvanor://nothing' }), /Unknown Kelvanor resource/);
  await client.close();
});

test('connecting starts the desktop program, then calls are forwarded, cancelled and limited', async () => {
  let elicited = null;
  const client = await connect(['--application', standin], { elicitation: { form: {} } });
  let changed = 0;
  client.setNotificationHandler(ToolListChangedNotificationSchema, () => { changed += 1; });
  client.setRequestHandler(ElicitRequestSchema, (request) => {
    elicited = request.params.message;
    return { action: 'accept' };
  });

  const connected = await client.callTool({ name: 'kelvanor__connect', arguments: {} });
  assert.equal(connected.isError, false);
  assert.deepEqual(connected.structuredContent,
    { connected: true, next_step: 'Discover Kelvanor tools again before selecting an operation.' });
  assert.equal(connected.content[0].text, JSON.stringify(connected.structuredContent));
  assert.equal(changed, 1);

  const { tools } = await client.listTools();
  assert.deepEqual(tools.map((t) => t.name),
    ['probe__echo', 'probe__unpublished', 'probe__wait', 'probe__delete']);
  // A read of a tool with an output schema whose state is not published yet (a program still
  // starting) is a tool error the client reads, not a result that fails the schema.
  const unpublished = await client.callTool({ name: 'probe__unpublished', arguments: {} });
  assert.equal(unpublished.isError, true);
  assert.equal(unpublished.structuredContent, undefined);
  assert.equal(JSON.parse(unpublished.content[0].text).message, 'Not published yet. Retry shortly.');
  const echoed = await client.callTool({ name: 'probe__echo', arguments: { x: 1 } });
  assert.deepEqual(echoed.structuredContent, { x: 1 });
  // Answered on the reading thread, its bytes copied into the result: the same result.
  const text = { quote: 'say "hi"', path: 'C:\\x', utf8: 'Nürburgring', line: 'a\nb' };
  const again = await client.callTool({ name: 'probe__echo', arguments: text });
  assert.deepEqual(again.structuredContent, text);
  assert.equal(again.content[0].text, JSON.stringify(text));
  assert.equal(again.isError, false);

  // A slow call cancelled by the client: the server goes on serving.
  const controller = new AbortController();
  const slow = client.callTool({ name: 'probe__wait', arguments: { delay_ms: 30000 } }, undefined,
    { signal: controller.signal });
  setTimeout(() => controller.abort('changed my mind'), 200);
  await assert.rejects(slow);
  assert.deepEqual((await client.callTool({ name: 'probe__echo', arguments: { y: 2 } })).structuredContent, { y: 2 });

  // The cancelled call holds its permit until the desktop program has stopped it: wait for
  // that, then eight at once all run.
  let eight = [];
  for (let tries = 0; tries < 50; tries += 1) {
    eight = await Promise.all(Array.from({ length: 8 }, () =>
      client.callTool({ name: 'probe__wait', arguments: { delay_ms: 300 } })));
    if (!eight.some((r) => r.isError)) break;
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  assert.equal(eight.filter((r) => !r.isError && r.structuredContent.slept === true).length, 8);

  // Consent asked through a form elicitation.
  const deleted = await client.callTool({ name: 'probe__delete', arguments: {} });
  assert.equal(elicited, 'Delete it?');
  assert.deepEqual(deleted.structuredContent, { deleted: true });
  await client.close();
});

// A raw client for what the SDK never sends: malformed and oversized lines, early EOF.
function rawServer(args) {
  const child = spawn(server, args, { env: { ...process.env, XDG_RUNTIME_DIR: runtime() } });
  const lines = [];
  let buffer = '';
  child.stdout.on('data', (chunk) => {
    buffer += chunk;
    let newline;
    while ((newline = buffer.indexOf('\n')) >= 0) {
      lines.push(buffer.slice(0, newline));
      buffer = buffer.slice(newline + 1);
    }
  });
  const exited = new Promise((resolve) => child.on('exit', (code) => resolve(code)));
  return { child, lines, exited };
}

const initialize = JSON.stringify({ jsonrpc: '2.0', id: 1, method: 'initialize',
  params: { protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'raw', version: '1' } } });

test('malformed lines', async () => {
  const raw = rawServer(['--no-start', '--application', standin]);
  raw.child.stdin.write(initialize + '\n');
  raw.child.stdin.write('{\n');
  raw.child.stdin.write('{"jsonrpc":"2.0","id":2,"method":"tools/run"}\n');
  raw.child.stdin.write('{"jsonrpc":"2.0","id":4,"method":"tasks/list"}\n');
  raw.child.stdin.end('{"jsonrpc":"2.0","id":3,"method":"ping"}\n');
  assert.equal(await raw.exited, 0);
  // Answers leave in the order their writes get the output, not the order of the requests.
  assert.equal(raw.lines.length, 4);
  const withId = Object.fromEntries(
    raw.lines.filter((line) => 'id' in JSON.parse(line)).map((line) => [JSON.parse(line).id, line]));
  const withoutId = raw.lines.filter((line) => !('id' in JSON.parse(line)));
  assert.equal(JSON.parse(withId[1]).result.protocolVersion, '2025-06-18');
  const invalid = '{"jsonrpc":"2.0","error":{"code":-32600,"message":"Invalid request"}}';
  assert.deepEqual(withoutId, [invalid, invalid]);
  assert.deepEqual(JSON.parse(withId[3]), { jsonrpc: '2.0', id: 3, result: {} });
});

test('input over a limit ends the session without a reply', async () => {
  const ping = (id) => JSON.stringify({ jsonrpc: '2.0', id, method: 'ping' }) + '\n';
  let sixtyFive = '';
  for (let id = 2; id <= 66; ++id) sixtyFive += ping(id);
  const cases = [
    ['the 65th line of a window', [sixtyFive]],
    ['a line over 1 MiB', [' '.repeat(1048577) + '\n' + ping(2)]],
    ['a carriage return that tips a line over 1 MiB', [' '.repeat(1048576) + '\r\n' + ping(2)]],
    ['over 2 MiB in a window', [' '.repeat(900000) + '\n', ' '.repeat(900000) + '\n', ' '.repeat(400000) + ping(2)]],
    ['a line whose size runs across windows', [' '.repeat(600000), 'pause', ' '.repeat(600000) + '\n' + ping(2)]],
  ];
  for (const [name, writes] of cases) {
    const raw = rawServer(['--no-start', '--application', standin]);
    raw.child.stdin.on('error', () => {});  // the server stops reading mid-write
    raw.child.stdin.write(initialize + '\n');
    while (raw.lines.length === 0) await new Promise((resolve) => setTimeout(resolve, 10));
    for (const write of writes) {
      if (write === 'pause') await new Promise((resolve) => setTimeout(resolve, 1100));
      else raw.child.stdin.write(write);
    }
    // Standard input stays open: the limit itself ends the session.
    assert.equal(await raw.exited, 0, name);
    assert.equal(raw.lines.length, 1, name);
  }
});

test('a ninth unanswered request or an id still unanswered ends the session without a reply', async () => {
  const call = (id, delay) => JSON.stringify({ jsonrpc: '2.0', id, method: 'tools/call',
    params: { name: 'probe__wait', arguments: { delay_ms: delay } } }) + '\n';
  const cases = [
    ['a ninth request', [3, 4, 5, 6, 7, 8, 9, 10, 11]],
    ['an id still unanswered', [3, 3]],
  ];
  for (const [name, ids] of cases) {
    const raw = rawServer(['--application', standin]);
    raw.child.stdin.on('error', () => {});  // the server stops reading
    raw.child.stdin.write(initialize + '\n');
    raw.child.stdin.write('{"jsonrpc":"2.0","method":"notifications/initialized"}\n');
    raw.child.stdin.write('{"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":"kelvanor__connect","arguments":{}}}\n');
    const answered = (id) => raw.lines.some((line) => JSON.parse(line).id === id);
    while (!answered(2)) await new Promise((resolve) => setTimeout(resolve, 10));
    raw.child.stdin.write(ids.map((id) => call(id, 1000)).join(''));
    // Standard input stays open: the rule itself ends the session, and nothing sent after
    // it is answered, the requests admitted before it included.
    assert.equal(await raw.exited, 0, name);
    const answers = raw.lines.map((line) => JSON.parse(line)).filter((message) => 'id' in message);
    assert.deepEqual(answers.map((answer) => answer.id), [1, 2], name);
  }
});

test('end of input before and after initialize', async () => {
  const early = rawServer(['--no-start', '--application', standin]);
  early.child.stdin.end();
  assert.equal(await early.exited, 1);
  const normal = rawServer(['--no-start', '--application', standin]);
  normal.child.stdin.end(initialize + '\n');
  assert.equal(await normal.exited, 0);
  assert.equal(normal.lines.length, 1);
});
