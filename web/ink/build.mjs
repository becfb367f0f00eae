// Bundles the drawing editor page into one folder: index.html, the scripts and styles, and the
// editor's fonts. Usage: node build.mjs [output folder] (default: ../../resources/excalidraw).
//
// The folder is updated while pages may be reading it (a running application or test): every
// file is written under a temporary name and renamed over its place, so a reader sees either the
// old file or the new one, never a part. Chunks go in before the entry files that name them, and
// the files of the bundle before are kept for one more build (a page loaded from it still finds
// its chunks); older ones go. Files that did not change are left untouched.
import { build } from "esbuild";
import { existsSync, mkdirSync, readFileSync, readdirSync, renameSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const out = resolve(process.argv[2] ?? resolve(here, "../../resources/excalidraw"));
const editor = resolve(here, "node_modules/@excalidraw/excalidraw/dist/prod");
// The lists of the files of the current bundle and of the one before it.
const current = ".bundle-files";
const previous = ".bundle-files-previous";

const result = await build({
  entryPoints: { index: resolve(here, "src/main.jsx") },
  bundle: true,
  splitting: true,
  format: "esm",
  outdir: out,
  write: false,
  minify: true,
  sourcemap: false,
  legalComments: "none",
  // The Chromium of the system's Qt WebEngine.
  target: ["chrome102"],
  jsx: "automatic",
  conditions: ["production"],
  define: {
    "process.env.NODE_ENV": '"production"',
    "process.env.IS_PREACT": '"false"',
    "import.meta.env.DEV": "false",
    "import.meta.env.PROD": "true",
    "import.meta.env.MODE": '"production"',
  },
  loader: { ".woff2": "file", ".png": "file", ".svg": "file" },
  logLevel: "warning",
});

// Every file of the new bundle by its path in the folder ("/" separated).
const files = new Map();
const slashed = (path) => path.split(sep).join("/");
for (const file of result.outputFiles) files.set(slashed(relative(out, file.path)), Buffer.from(file.contents));
files.set("index.html", readFileSync(resolve(here, "src/index.html")));
const walk = (folder) => {
  for (const entry of readdirSync(folder, { withFileTypes: true })) {
    const path = join(folder, entry.name);
    if (entry.isDirectory()) walk(path);
    else files.set("fonts/" + slashed(relative(resolve(editor, "fonts"), path)), readFileSync(path));
  }
};
walk(resolve(editor, "fonts"));
files.set("README", Buffer.from("Built by web/ink/build.mjs; do not edit.\n"));

const place = (name, data) => {
  const target = join(out, name);
  if (existsSync(target) && readFileSync(target).equals(data)) return;
  mkdirSync(dirname(target), { recursive: true });
  const staged = `${target}.${process.pid}.tmp`;
  writeFileSync(staged, data);
  renameSync(staged, target);
};

// Every file in the folder now, for a folder built before these lists were kept.
const present = (folder, base = folder) =>
  readdirSync(folder, { withFileTypes: true }).flatMap((entry) => {
    const path = join(folder, entry.name);
    return entry.isDirectory() ? present(path, base) : [slashed(relative(base, path))];
  });
const list = (name) => {
  const path = join(out, name);
  return existsSync(path) ? readFileSync(path, "utf8").split("\n").filter(Boolean) : null;
};

mkdirSync(out, { recursive: true });
const before = list(current) ?? present(out).filter((name) => name !== current && name !== previous);
const older = list(previous) ?? [];

const entries = ["index.css", "index.js", "index.html"];
for (const [name, data] of files) if (!entries.includes(name)) place(name, data);
for (const name of entries) if (files.has(name)) place(name, files.get(name));

const kept = new Set([...files.keys(), ...before, current, previous]);
for (const name of older) {
  const path = resolve(out, name);
  if (!kept.has(name) && path.startsWith(out + sep)) rmSync(path, { force: true });
}
place(previous, Buffer.from(before.join("\n") + "\n"));
place(current, Buffer.from([...files.keys()].join("\n") + "\n"));
