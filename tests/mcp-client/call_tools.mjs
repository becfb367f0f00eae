// Starts vesk-mcp (the path in VESK_MCP) as a real MCP client would, over standard streams,
// then runs the handshake, lists the tools and makes the tool calls given as JSON in
// VESK_CALLS ([{"name", "arguments"}]). Prints one JSON object with what came back.
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";

const env = { PATH: process.env.PATH ?? "/usr/bin:/bin" };
for (const key of ["VESK_TILE_ID", "VESK_TOOLS_SOCKET", "HOME"]) {
  if (process.env[key] !== undefined) env[key] = process.env[key];
}

const transport = new StdioClientTransport({ command: process.env.VESK_MCP, args: [], env, stderr: "pipe" });
let stderr = "";
transport.stderr?.on("data", (chunk) => { stderr += chunk; });

const client = new Client({ name: "vesk-test", version: "1.0.0" });
await client.connect(transport);

const out = {
  server: client.getServerVersion(),
  instructions: client.getInstructions(),
  capabilities: client.getServerCapabilities(),
  tools: (await client.listTools()).tools,
  calls: [],
};
for (const call of JSON.parse(process.env.VESK_CALLS ?? "[]")) {
  out.calls.push(await client.callTool(call));
}
await client.ping();
await client.close();
out.stderr = stderr;
process.stdout.write(JSON.stringify(out));
