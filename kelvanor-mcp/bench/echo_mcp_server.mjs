// A bare MCP server on stdio for desk_tool_call.mjs: it answers initialize, tools/list and
// every tools/call at once with the result it was given (KELVANOR_ECHO_RESULT, a JSON text),
// so that the SDK client's own cost can be timed against a server that does no work.
import readline from 'node:readline';

const result = JSON.parse(process.env.KELVANOR_ECHO_RESULT ?? '{"content":[],"isError":false}');
const tool = { name: 'telemetry__list_outings', inputSchema: { type: 'object' } };
const answers = {
  initialize: (params) => ({
    protocolVersion: params.protocolVersion, capabilities: { tools: {} },
    serverInfo: { name: 'echo', version: '1.0.0' } }),
  'tools/list': () => ({ tools: [tool] }),
  'tools/call': () => result,
  ping: () => ({}),
};
const lines = readline.createInterface({ input: process.stdin });
lines.on('line', (line) => {
  const message = JSON.parse(line);
  const answer = answers[message.method];
  if (message.id === undefined || !answer) return;
  process.stdout.write(JSON.stringify({ jsonrpc: '2.0', id: message.id, result: answer(message.params ?? {}) }) + '\n');
});
