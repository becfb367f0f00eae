// Bundles the drawing editor page into one folder: index.html, the scripts and styles, and the
// editor's fonts. Usage: node build.mjs [output folder] (default: ../../resources/excalidraw).
import { build } from "esbuild";
import { cpSync, mkdirSync, rmSync, copyFileSync, writeFileSync } from "node:fs";
import { dirname, resolve } from "node:path";
import { fileURLToPath } from "node:url";

const here = dirname(fileURLToPath(import.meta.url));
const out = resolve(process.argv[2] ?? resolve(here, "../../resources/excalidraw"));
const editor = resolve(here, "node_modules/@excalidraw/excalidraw/dist/prod");

rmSync(out, { recursive: true, force: true });
mkdirSync(out, { recursive: true });

await build({
  entryPoints: { index: resolve(here, "src/main.jsx") },
  bundle: true,
  splitting: true,
  format: "esm",
  outdir: out,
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

copyFileSync(resolve(here, "src/index.html"), resolve(out, "index.html"));
cpSync(resolve(editor, "fonts"), resolve(out, "fonts"), { recursive: true });
writeFileSync(resolve(out, "README"), "Built by web/ink/build.mjs; do not edit.\n");
