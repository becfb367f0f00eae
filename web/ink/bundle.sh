#!/usr/bin/env bash
# Installs the page's pinned packages when the lockfile is newer than them, then bundles the
# page into the given folder (default: resources/excalidraw of this checkout).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/../../resources/excalidraw}"
cd "$here"
if [ ! -f node_modules/.package-lock.json ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund --loglevel=error
fi
node build.mjs "$out"
