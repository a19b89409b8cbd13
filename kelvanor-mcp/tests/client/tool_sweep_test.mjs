// Every tool the assistant is offered, called through the official MCP client SDK against the real
// desktop program (offscreen, in a scratch home) with an outing loaded: once with arguments that
// its own input schema accepts and once with a member of the wrong kind. Each call is answered as a
// tool result (an answer that keeps to the tool's output schema, or a tool error with its code and
// message), and the window and the server stay up throughout.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { spawn, execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import { createHash } from 'node:crypto';
import path from 'node:path';
import { scratchHome, sleep, eventually, attachedClient } from './desk_home.mjs';

const Ajv2020 = createRequire(import.meta.url)('ajv/dist/2020');

const server = process.env.KELVANOR_MCP;
const desk = process.env.KELVANOR_DESK;
// A run the analysis worker imports whole (amg.ibt holds more channel data than an import takes).
const outingFile = path.join(process.env.KELVANOR_TESTDATA_DIR, 'vbo/25IR05_RdAm_FP1_Run01_KO.vbo');

// The file as the assistant names it once inspected: the SHA-256 of its content.
const outingRevision = createHash('sha256').update(readFileSync(outingFile)).digest('hex');

const home = scratchHome('kelvanor-sweep-');
const ajv = new Ajv2020({ strict: false, validateFormats: true, logger: false });
ajv.addFormat('uuid', /^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$/i);
for (const format of ['uint64', 'int64', 'uint', 'uint32', 'int32', 'uint16', 'uint8', 'double', 'float',
  'date-time', 'uri', 'path']) {
  ajv.addFormat(format, () => true);
}
let deskProcess;
let client;
// What the generated arguments name when a member asks for one: the loaded outing, the active page.
const known = {};

async function call(name, args = {}) {
  const reply = await client.callTool({ name, arguments: args });
  assert.equal(reply.isError, false, `${name}: ${JSON.stringify(reply.structuredContent)}`);
  return reply.structuredContent;
}

before(async () => {
  const track = path.join(home.root, 'run.ktrck');
  execFileSync(process.env.KELVANOR_OUTING_TRACK, [outingFile, track]);
  deskProcess = spawn(desk, ['--track', track], { env: home.env, stdio: 'ignore' });
  client = await attachedClient({ server, desk, env: home.env, name: 'kelvanor-sweep' });
  await eventually('the outing loaded', async () => {
    const inspected = await client.callTool({ name: 'workspace__inspect', arguments: {} });
    if (inspected.isError) return { done: false, value: inspected.content };
    const tracks = await client.callTool({ name: 'tracks__inspect', arguments: {} });
    if (tracks.isError) return { done: false, value: tracks.content };
    const reply = await client.callTool({ name: 'imports__load_file',
      arguments: { expected_revision: inspected.structuredContent.revision,
        expected_track_revision: tracks.structuredContent.revision, path: outingFile, file_revision: outingRevision } });
    if (reply.isError && reply.structuredContent.code === 'busy') return { done: false, value: reply };
    assert.equal(reply.isError, false, JSON.stringify(reply.structuredContent));
    return { done: true, value: reply.structuredContent };
  });
  const outings = await eventually('the outing published with its laps', async () => {
    const listed = await call('telemetry__list_outings');
    const ready = listed.outings.filter((o) => o.lap_metadata === 'published');
    return { done: ready.length === 1, value: ready };
  });
  known.source = outings[0].id;
  const workspace = await call('workspace__inspect');
  known.page = workspace.active_page ?? workspace.pages[0].id;
  known.revision = workspace.revision;
  known.folder = path.join(home.root, 'exports');
  mkdirSync(known.folder);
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

function resolve(schema, root) {
  let at = schema;
  while (at && at.$ref) {
    at = at.$ref.replace(/^#\//, '').split('/').reduce((node, key) => node[key], root);
  }
  return at ?? {};
}

function firstType(schema) {
  if (Array.isArray(schema.type)) return schema.type.find((t) => t !== 'null') ?? 'null';
  return schema.type;
}

// The smallest value a schema accepts, with the names the program knows where a member asks for
// one by its name.
function valueOf(schema, root, name, depth = 0) {
  const node = resolve(schema, root);
  if (depth > 12) return null;
  if ('const' in node) return node.const;
  if (node.enum) return node.enum[0];
  if (node.oneOf || node.anyOf) return valueOf((node.oneOf ?? node.anyOf)[0], root, name, depth + 1);
  if (node.allOf) return valueOf(node.allOf[0], root, name, depth + 1);
  switch (firstType(node)) {
    case 'object': {
      const value = {};
      for (const member of node.required ?? []) {
        value[member] = valueOf(node.properties?.[member] ?? {}, root, member, depth + 1);
      }
      return value;
    }
    case 'array': {
      const items = [];
      for (let i = 0; i < (node.minItems ?? 0); i += 1) items.push(valueOf(node.items ?? {}, root, name, depth + 1));
      return items;
    }
    case 'integer':
    case 'number':
      if (name === 'after_revision') return 0;
      if (name === 'expected_revision') return known.revision;
      return Math.max(node.minimum ?? 0, node.exclusiveMinimum !== undefined ? node.exclusiveMinimum + 1 : 0);
    case 'boolean':
      return false;
    case 'string':
      if (node.format === 'uuid') {
        if (name === 'source') return known.source;
        if (name === 'page') return known.page;
        return '00000000-0000-4000-8000-000000000000';
      }
      if (name === 'destination' || name === 'path') return path.join(known.folder, 'out');
      return 'x'.repeat(Math.max(1, node.minLength ?? 1));
    case 'null':
      return null;
    default:
      return {};
  }
}

// The same arguments with one member of another kind than its schema asks for.
function wrongKind(schema, args) {
  const members = [...(schema.required ?? []), ...Object.keys(schema.properties ?? {})];
  const member = members[0];
  if (member === undefined) return undefined;
  const node = resolve(schema.properties[member], schema);
  const kind = firstType(node);
  const wrong = kind === 'string' ? 12 : kind === 'object' || kind === 'array' ? 'x' : [{}];
  return { ...args, [member]: wrong };
}

// A tool with an output schema gives its refusal as text only, since it is no answer of that schema.
function refusalOf(reply) {
  return reply.structuredContent ?? JSON.parse(reply.content[0].text);
}

// The calls keep under the program's request rate (16 a second for one client, and a server
// ends a session that sends more than 64 messages in a second); a call the limit holds back all
// the same is made again once it allows.
let lastCall = 0;
async function paced(name, args) {
  for (;;) {
    await sleep(Math.max(0, lastCall + 70 - Date.now()));
    lastCall = Date.now();
    const reply = await client.callTool({ name, arguments: args });
    const refusal = reply.isError ? refusalOf(reply) : undefined;
    if (refusal?.code !== 'busy' || !/request rate exceeded/.test(refusal.message)) return reply;
    await sleep(refusal.retry_after_ms);
  }
}

// An answer of the program, never a failure of the protocol: a result, or a tool error that says
// what was wrong.
function judge(tool, reply, args) {
  const seen = JSON.stringify(reply).slice(0, 600);
  assert.equal(typeof reply.isError, 'boolean', `${tool.name}(${JSON.stringify(args)}): ${seen}`);
  if (reply.isError) {
    const refusal = refusalOf(reply);
    assert.equal(typeof refusal?.code, 'string', `${tool.name}: ${seen}`);
    assert.equal(typeof refusal?.message, 'string', `${tool.name}: ${seen}`);
  } else if (tool.outputSchema) {
    const validate = ajv.compile(tool.outputSchema);
    assert.ok(validate(reply.structuredContent), `${tool.name}: ${ajv.errorsText(validate.errors)}`);
  }
}

// The window still answers (a publication that a change left pending is waited for).
async function stillUp(after) {
  assert.equal(deskProcess.exitCode, null, `the window is still running after ${after}`);
  assert.equal(deskProcess.signalCode, null, `the window is still running after ${after}`);
  const workspace = await eventually(`the window answering after ${after}`, async () => {
    const reply = await paced('workspace__inspect', {});
    return { done: !reply.isError, value: reply.structuredContent };
  });
  known.revision = workspace.revision;
}

test('every tool answers arguments valid by its schema, and refuses a member of the wrong kind', async () => {
  const { tools } = await client.listTools();
  assert.ok(tools.length > 100, `${tools.length} tools offered`);
  const answered = { result: 0, refused: 0 };
  for (const tool of tools) {
    const args = valueOf(tool.inputSchema, tool.inputSchema, undefined);
    const accepts = ajv.compile(tool.inputSchema);
    assert.ok(accepts(args), `${tool.name}: made ${JSON.stringify(args)}: ${ajv.errorsText(accepts.errors)}`);
    const reply = await paced(tool.name, args);
    judge(tool, reply, args);
    answered[reply.isError ? 'refused' : 'result'] += 1;

    const wrong = wrongKind(tool.inputSchema, args);
    if (wrong !== undefined) {
      const refusal = await paced(tool.name, wrong);
      judge(tool, refusal, wrong);
      assert.equal(refusal.isError, true, `${tool.name} refuses ${JSON.stringify(wrong)}`);
    }
    await stillUp(tool.name);
  }
  // Many calls name nothing that exists; enough of them must still get through to the program.
  assert.ok(answered.result >= 50, JSON.stringify(answered));
});
