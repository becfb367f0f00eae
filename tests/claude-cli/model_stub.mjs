// A scripted stand-in for the model's messages endpoint, for running the real claude CLI offline.
//
//   node model_stub.mjs <script.json> <log.jsonl> [<port file> [<owner pid>]]
//
// Listens on 127.0.0.1 (a free port) and prints "port <n>" on its first line of output, and
// writes the number to <port file> when one is named. With an owner, it ends when that process
// has gone (a test that crashed leaves nothing behind).
// Each main-conversation request (one that offers the agent its tools) gets the next turn of the
// script, read afresh from <script.json> at every request so a test can change it as it goes:
//   {"id": 1, "turns": [{"text": "..."}, {"tool": "mcp__vesk__checklist_add", "input": {...}}, ...]}
// A script with another "id" starts again from its first turn.
// A turn with "tool" answers with one tool call (stop reason "tool_use"); the CLI runs the tool and
// sends the result in its next request, which gets the turn after. A turn with "text" ends the
// turn ("end_turn"). When the script has no turn left, the reply is "(no scripted turn)". Side
// requests (session titles and the like, which offer no tools) get a short fixed text and use no
// turn.
//
// Every request is appended to <log.jsonl> as one line: {"n", "main", "model", "last"} where
// "last" is the text of the newest user message (text parts and tool results, joined), and
// "messages" its number of messages.
import { createServer } from "node:http";
import { appendFileSync, readFileSync, renameSync, writeFileSync } from "node:fs";

const [scriptPath, logPath, portPath, ownerPid] = process.argv.slice(2);
if (!scriptPath || !logPath) {
  console.error("usage: model_stub.mjs <script.json> <log.jsonl>");
  process.exit(2);
}

let served = 0; // turns of the current script handed out
let scriptId = null;
let requests = 0;

function turns() {
  let parsed = {};
  try {
    parsed = JSON.parse(readFileSync(scriptPath, "utf8"));
  } catch {}
  if (parsed.id !== scriptId) {
    scriptId = parsed.id;
    served = 0;
  }
  return Array.isArray(parsed.turns) ? parsed.turns : [];
}

function textOf(content) {
  if (typeof content === "string") return content;
  if (!Array.isArray(content)) return "";
  return content
    .map((part) => {
      if (part.type === "text") return part.text;
      if (part.type === "tool_result") return "tool_result: " + textOf(part.content);
      return "";
    })
    .filter((s) => s)
    .join("\n");
}

function events(id, model, turn) {
  const out = [];
  const push = (type, data) => out.push(`event: ${type}\ndata: ${JSON.stringify({ type, ...data })}\n\n`);
  push("message_start", {
    message: {
      id, type: "message", role: "assistant", model, content: [], stop_reason: null, stop_sequence: null,
      usage: { input_tokens: 12, output_tokens: 1 },
    },
  });
  let stop = "end_turn";
  if (turn.tool) {
    stop = "tool_use";
    push("content_block_start", {
      index: 0,
      content_block: { type: "tool_use", id: `toolu_${id}`, name: turn.tool, input: {} },
    });
    push("content_block_delta", {
      index: 0,
      delta: { type: "input_json_delta", partial_json: JSON.stringify(turn.input ?? {}) },
    });
  } else {
    push("content_block_start", { index: 0, content_block: { type: "text", text: "" } });
    push("content_block_delta", { index: 0, delta: { type: "text_delta", text: String(turn.text ?? "") } });
  }
  push("content_block_stop", { index: 0 });
  push("message_delta", { delta: { stop_reason: stop, stop_sequence: null }, usage: { output_tokens: 9 } });
  push("message_stop", {});
  return out.join("");
}

function reply(res, status, type, body) {
  res.writeHead(status, { "content-type": type, "content-length": Buffer.byteLength(body) });
  res.end(body);
}

const server = createServer((req, res) => {
  const chunks = [];
  req.on("data", (c) => chunks.push(c));
  req.on("end", () => {
    if (req.method !== "POST") return reply(res, 200, "application/json", "{}");
    let body = {};
    try {
      body = JSON.parse(Buffer.concat(chunks).toString("utf8"));
    } catch {}
    if (req.url.includes("count_tokens")) return reply(res, 200, "application/json", '{"input_tokens":12}');

    const main = Array.isArray(body.tools) && body.tools.length > 0;
    const messages = Array.isArray(body.messages) ? body.messages : [];
    const lastUser = [...messages].reverse().find((m) => m.role === "user");
    const n = requests++;
    let turn = { text: "Session" };
    if (main) {
      const script = turns();
      turn = served < script.length ? script[served] : { text: "(no scripted turn)" };
      served++;
    }
    appendFileSync(logPath, JSON.stringify({
      n, main, model: body.model ?? "", messages: messages.length, last: lastUser ? textOf(lastUser.content) : "",
      tools: main ? body.tools.map((t) => t.name) : [],
    }) + "\n");

    const id = `msg_${n}`;
    if (body.stream) return reply(res, 200, "text/event-stream", events(id, body.model ?? "model", turn));
    const content = turn.tool
      ? [{ type: "tool_use", id: `toolu_${id}`, name: turn.tool, input: turn.input ?? {} }]
      : [{ type: "text", text: String(turn.text ?? "") }];
    reply(res, 200, "application/json", JSON.stringify({
      id, type: "message", role: "assistant", model: body.model ?? "model", content,
      stop_reason: turn.tool ? "tool_use" : "end_turn", stop_sequence: null,
      usage: { input_tokens: 12, output_tokens: 9 },
    }));
  });
});

if (ownerPid) {
  setInterval(() => {
    try {
      process.kill(Number(ownerPid), 0);
    } catch {
      process.exit(0);
    }
  }, 500).unref();
}

server.listen(0, "127.0.0.1", () => {
  const port = server.address().port;
  if (portPath) {
    writeFileSync(portPath + ".part", String(port));
    renameSync(portPath + ".part", portPath);
  }
  process.stdout.write(`port ${port}\n`);
});
