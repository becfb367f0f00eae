// Feeds a byte stream to the headless reference emulator the way the terminal bench feeds the
// model (fixed-size slices) and prints its throughput: "<MB/s> <scrollback lines>".
// Usage: node feed.mjs FILE COLUMNS ROWS SCROLLBACK SLICE_BYTES
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const require = createRequire(import.meta.url);
const { Terminal } = require('@xterm/headless');

const [file, cols, rows, scrollback, slice] = process.argv.slice(2);
const data = readFileSync(file);
const options = { cols: Number(cols), rows: Number(rows), scrollback: Number(scrollback), allowProposedApi: true };
const step = Number(slice);

// Slices are queued while less than `window` bytes wait to be parsed, as a terminal reading a pty
// would: the emulator drops data that piles up beyond its own high-water mark.
const window = 8 << 20;

function run(bytes) {
  const term = new Terminal(options);
  return new Promise((resolve) => {
    const start = process.hrtime.bigint();
    let at = 0;
    let pending = 0;
    const fill = () => {
      while (at < bytes.length && pending < window) {
        const part = bytes.subarray(at, Math.min(at + step, bytes.length));
        at += part.length;
        pending += part.length;
        term.write(part, () => {
          pending -= part.length;
          if (at >= bytes.length && pending === 0)
            resolve({ ns: Number(process.hrtime.bigint() - start), term });
          else
            fill();
        });
      }
    };
    fill();
  });
}

// The best of two full runs: the first one also gets the emulator's code compiled.
let best = null;
for (let i = 0; i < 2; ++i) {
  const result = await run(data);
  if (best === null || result.ns < best.ns) {
    best?.term.dispose();
    best = result;
  } else {
    result.term.dispose();
  }
}
const mbps = data.length / 1e6 / (best.ns / 1e9);
console.log(`${mbps.toFixed(2)} ${best.term.buffer.active.length - best.term.rows}`);
best.term.dispose();
