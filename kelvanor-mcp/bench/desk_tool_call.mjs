// The assistant's side of an MCP tool call answered by the desktop program: telemetry
// list_outings through kelvanor_mcp, timed at the official SDK client and again as the same
// JSON-RPC line written by hand (their difference is the SDK's own work). The desktop program
// already runs with its outings loaded in the home that KELVANOR_BENCH_HOME names (the benchmark
// desk_tool_call starts it and times the calls further in itself). Calls are paced below the
// program's 16 requests a second for one client; only the round trips are timed.
// The same SDK calls are then timed against echo_mcp_server.mjs, a bare Node server that answers
// each call at once with the same result: the part of the time that the client and Node's pipes
// cost whatever the server does.
// Output: "sdk p50_us p90_us", "line p50_us p90_us" and "echo p50_us p90_us".
import { spawn } from 'node:child_process';
import path from 'node:path';

const sdkRoot = path.join(process.env.MCP_SDK_DIR, 'node_modules/@modelcontextprotocol/sdk/dist/esm');
const { Client } = await import(path.join(sdkRoot, 'client/index.js'));
const { StdioClientTransport } = await import(path.join(sdkRoot, 'client/stdio.js'));

const server = process.env.KELVANOR_MCP;
const desk = process.env.KELVANOR_DESK;
const samples = Number(process.env.KELVANOR_BENCH_CALLS ?? 300);
const pause = () => new Promise((resolve) => setTimeout(resolve, 70));

function quantile(values, q) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
}

async function timed(call) {
  const times = [];
  for (let i = 0; i < samples; i += 1) {
    const started = process.hrtime.bigint();
    await call();
    times.push(Number(process.hrtime.bigint() - started) / 1000);
    await pause();
  }
  return times;
}

// kelvanor_mcp spoken to line by line, without the SDK.
function rawServer(env) {
  const child = spawn(server, ['--no-start', '--application', desk], { env, stdio: ['pipe', 'pipe', 'ignore'] });
  let buffer = '';
  const waiting = new Map();
  child.stdout.on('data', (chunk) => {
    buffer += chunk;
    let newline;
    while ((newline = buffer.indexOf('\n')) >= 0) {
      const message = JSON.parse(buffer.slice(0, newline));
      buffer = buffer.slice(newline + 1);
      waiting.get(message.id)?.(message);
      waiting.delete(message.id);
    }
  });
  let next = 1;
  const request = (method, params) => new Promise((resolve) => {
    const id = next++;
    waiting.set(id, resolve);
    child.stdin.write(JSON.stringify({ jsonrpc: '2.0', id, method, params }) + '\n');
  });
  return { child, request };
}

const home = process.env.KELVANOR_BENCH_HOME;
const env = {
  ...process.env, HOME: home, XDG_RUNTIME_DIR: path.join(home, 'run'),
  XDG_DATA_HOME: path.join(home, 'data'), XDG_STATE_HOME: path.join(home, 'state'),
  XDG_CONFIG_HOME: path.join(home, 'config'), XDG_CACHE_HOME: path.join(home, 'cache') };
const client = new Client({ name: 'kelvanor-bench', version: '1.0.0' }, { capabilities: {} });
await client.connect(new StdioClientTransport({
  command: server, args: ['--no-start', '--application', desk], env, stderr: 'ignore' }));
try {
  for (let tries = 0; ; tries += 1) {
    const reply = await client.callTool({ name: 'kelvanor__connect', arguments: {} });
    if (!reply.isError) break;
    if (tries > 300) throw new Error(JSON.stringify(reply.structuredContent));
    await pause();
  }
  for (let tries = 0; ; tries += 1) {
    const listed = await client.callTool({ name: 'telemetry__list_outings', arguments: {} });
    if (!listed.isError && listed.structuredContent.outings.length === 2) break;
    if (tries > 300) throw new Error(JSON.stringify(listed.structuredContent));
    await pause();
  }

  const sdk = await timed(() => client.callTool({ name: 'telemetry__list_outings', arguments: {} }));
  const answered = await client.callTool({ name: 'telemetry__list_outings', arguments: {} });

  const raw = rawServer(env);
  await raw.request('initialize', { protocolVersion: '2025-06-18', capabilities: {}, clientInfo: { name: 'raw', version: '1' } });
  raw.child.stdin.write(JSON.stringify({ jsonrpc: '2.0', method: 'notifications/initialized' }) + '\n');
  await raw.request('tools/call', { name: 'kelvanor__connect', arguments: {} });
  const line = await timed(() => raw.request('tools/call', { name: 'telemetry__list_outings', arguments: {} }));
  raw.child.stdin.end();

  const echoClient = new Client({ name: 'kelvanor-bench', version: '1.0.0' }, { capabilities: {} });
  await echoClient.connect(new StdioClientTransport({
    command: process.execPath, args: [path.join(path.dirname(new URL(import.meta.url).pathname), 'echo_mcp_server.mjs')],
    env: { ...env, KELVANOR_ECHO_RESULT: JSON.stringify(answered) }, stderr: 'ignore' }));
  const echo = await timed(() => echoClient.callTool({ name: 'telemetry__list_outings', arguments: {} }));
  await echoClient.close().catch(() => {});

  for (const [name, times] of [['sdk', sdk], ['line', line], ['echo', echo]]) {
    console.log(`${name} ${quantile(times, 0.5).toFixed(1)} ${quantile(times, 0.9).toFixed(1)}`);
  }
} finally {
  await client.close().catch(() => {});
}
