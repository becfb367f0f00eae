// The board's drawing editor page. The application calls the global functions below (window.vesk*)
// and this page posts typed messages back through window.veskPost, which the application's
// bootstrap script defines before any of this runs. Scene coordinates are board coordinates;
// the view follows veskView exactly: board point b shows at ((b + (x, y)) * zoom).
import React, { useCallback, useEffect, useRef, useState } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import {
  Excalidraw,
  CaptureUpdateAction,
  convertToExcalidrawElements,
  exportToBlob,
  exportToCanvas,
  restoreElements,
  serializeAsJSON,
} from "@excalidraw/excalidraw";
import "@excalidraw/excalidraw/index.css";
import "./page.css";

window.EXCALIDRAW_ASSET_PATH = `${window.location.protocol}//${window.location.host}/`;

const post = (message) => {
  if (typeof window.veskPost === "function") window.veskPost(message);
};

// ---- State shared by the functions and the component ---------------------------------------

let api = null;
let initial = null;        // the drawing given to veskLoad before the editor is mounted
let view = { x: 0, y: 0, zoom: 1 };
let lastSaved = null;      // the drawing text last posted with "save"
let lastVersion = -1;
let lastBounds = null;
let lastUi = null;
let lastTool = null;
let lastSelection = null;
let stickyArmed = false;
let markup = null;         // { imageId, marks: Set of element ids, tool, color, width }
let saveTimer = 0;

const MAX_DIAGRAM_ELEMENTS = 500;
const MAX_TEXT = 2000;
// The raster stand-in covers the view and one view's width and height around it, at most this
// many pixels: panning within that reach shows every shape, and its export and paint stay
// bounded however large the drawing is.
const RASTER_REACH = 1;
const RASTER_MAX_PIXELS = 16e6;
// How the editor's dark theme shows the drawing (its canvas's CSS filter).
const DARK_FILTER = "invert(93%) hue-rotate(180deg)";
// The filter the editor draws a pasted picture with under its dark theme, meant to undo the
// theme's filter over the whole drawing (vector pictures take the theme as shapes do).
const PICTURE_FILTER = "invert(100%) hue-rotate(180deg) saturate(1.25)";

const live = () => (api ? api.getSceneElementsIncludingDeleted().filter((e) => !e.isDeleted) : []);

function currentText() {
  if (!api) return null;
  return serializeAsJSON(api.getSceneElementsIncludingDeleted(), api.getAppState(), api.getFiles(), "local");
}

function parseDrawing(text) {
  if (!text) return { elements: [], files: {} };
  try {
    const data = JSON.parse(text);
    return {
      elements: restoreElements(Array.isArray(data.elements) ? data.elements : [], null),
      files: data.files && typeof data.files === "object" ? data.files : {},
    };
  } catch {
    return { elements: [], files: {} };
  }
}

// The axis-aligned bounds of an element in scene coordinates, rotation included.
function elementBounds(e) {
  let x1 = e.x, y1 = e.y, x2 = e.x + e.width, y2 = e.y + e.height;
  if (Array.isArray(e.points) && e.points.length) {
    const xs = e.points.map((p) => p[0]), ys = e.points.map((p) => p[1]);
    x1 = e.x + Math.min(...xs); x2 = e.x + Math.max(...xs);
    y1 = e.y + Math.min(...ys); y2 = e.y + Math.max(...ys);
  }
  if (e.angle) {
    const cx = (x1 + x2) / 2, cy = (y1 + y2) / 2, c = Math.cos(e.angle), s = Math.sin(e.angle);
    const pts = [[x1, y1], [x2, y1], [x2, y2], [x1, y2]].map(([px, py]) => [
      cx + (px - cx) * c - (py - cy) * s, cy + (px - cx) * s + (py - cy) * c]);
    x1 = Math.min(...pts.map((p) => p[0])); x2 = Math.max(...pts.map((p) => p[0]));
    y1 = Math.min(...pts.map((p) => p[1])); y2 = Math.max(...pts.map((p) => p[1]));
  }
  return [x1, y1, x2 - x1, y2 - y1];
}

function commonBounds(elements) {
  if (!elements.length) return null;
  let x1 = Infinity, y1 = Infinity, x2 = -Infinity, y2 = -Infinity;
  for (const e of elements) {
    const [x, y, w, h] = elementBounds(e);
    x1 = Math.min(x1, x); y1 = Math.min(y1, y); x2 = Math.max(x2, x + w); y2 = Math.max(y2, y + h);
  }
  return [x1, y1, x2 - x1, y2 - y1];
}

const blobToDataUrl = (blob) => new Promise((resolve, reject) => {
  const reader = new FileReader();
  reader.onload = () => resolve(reader.result);
  reader.onerror = () => reject(reader.error);
  reader.readAsDataURL(blob);
});

function randomId() {
  const bytes = new Uint8Array(10);
  crypto.getRandomValues(bytes);
  return Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
}

function selectedElements() {
  if (!api) return [];
  const ids = api.getAppState().selectedElementIds || {};
  return live().filter((e) => ids[e.id]);
}

async function exportPng(elements, { scale = 1, background = true } = {}) {
  const blob = await exportToBlob({
    elements,
    files: api.getFiles(),
    appState: { exportBackground: background, viewBackgroundColor: "#ffffff", exportWithDarkMode: false, exportScale: scale },
    exportPadding: background ? 10 : 0,
    mimeType: "image/png",
    getDimensions: (w, h) => ({ width: w * scale, height: h * scale, scale }),
  });
  return blobToDataUrl(blob);
}

// ---- Reports -------------------------------------------------------------------------------

function report(elements, appState) {
  let version = 0;
  for (const e of elements) version += e.version + (e.isDeleted ? 1e6 : 0);
  version += Object.keys(api ? api.getFiles() : {}).length * 1e9;
  if (version !== lastVersion) {
    // The drawing as loaded is not saved back; every change after it is.
    if (lastVersion !== -1) saveSoon();
    lastVersion = version;
    const rects = elements.filter((e) => !e.isDeleted).map(elementBounds);
    const text = JSON.stringify(rects);
    if (text !== lastBounds) {
      lastBounds = text;
      post({ type: "bounds", rects });
    }
  }
  const tool = stickyArmed ? "sticky" : appState.activeTool?.type ?? "selection";
  if (tool !== lastTool) {
    lastTool = tool;
    post({ type: "tool", tool });
  }
  const ids = appState.selectedElementIds || {};
  const chosen = elements.filter((e) => !e.isDeleted && ids[e.id]);
  const image = chosen.length === 1 && chosen[0].type === "image" ? chosen[0].id : undefined;
  const selection = `${chosen.length}:${image ?? ""}`;
  if (selection !== lastSelection) {
    lastSelection = selection;
    post(image ? { type: "selection", count: chosen.length, image } : { type: "selection", count: chosen.length });
  }
  // The page follows the board's view only: anything that scrolled the editor is undone.
  if (appState.scrollX !== view.x || appState.scrollY !== view.y || appState.zoom?.value !== view.zoom) {
    queueMicrotask(applyView);
  }
}

// Saves a quarter of a second after the last of a burst of changes. What the application puts
// into the drawing (a diagram, an image) asks for it itself: it is a change even when the
// editor reports it as the first state it has seen.
function saveSoon() {
  clearTimeout(saveTimer);
  saveTimer = setTimeout(saveNow, 250);
}

function saveNow() {
  clearTimeout(saveTimer);
  const text = currentText();
  if (text !== null && text !== lastSaved) {
    lastSaved = text;
    post({ type: "save", json: text });
  }
}

const UI_SELECTORS = [
  ".Island", ".context-menu", ".Modal__content", ".Dialog", ".excalidraw-wysiwyg", ".popover",
  ".dropdown-menu", ".color-picker-content", ".element-link-popup", ".ToolIcon", ".Toast",
].join(",");

function reportUi() {
  const rects = [];
  for (const el of document.querySelectorAll(UI_SELECTORS)) {
    const r = el.getBoundingClientRect();
    if (r.width <= 0 || r.height <= 0) continue;
    const style = getComputedStyle(el);
    if (style.visibility === "hidden" || style.display === "none") continue;
    if (el.offsetParent === null && style.position !== "fixed") continue;
    rects.push([Math.round(r.left), Math.round(r.top), Math.round(r.width), Math.round(r.height)]);
  }
  const text = JSON.stringify(rects);
  if (text !== lastUi) {
    lastUi = text;
    post({ type: "ui", rects });
  }
}

let uiQueued = false;
function queueUi() {
  if (uiQueued) return;
  uiQueued = true;
  requestAnimationFrame(() => { uiQueued = false; reportUi(); });
}

function applyView() {
  if (!api) return;
  const s = api.getAppState();
  if (s.scrollX === view.x && s.scrollY === view.y && s.zoom?.value === view.zoom) return;
  api.updateScene({
    appState: { scrollX: view.x, scrollY: view.y, zoom: { value: view.zoom } },
    captureUpdate: CaptureUpdateAction.NEVER,
  });
}

// ---- Functions the application calls --------------------------------------------------------

window.veskLoad = (text) => {
  const data = parseDrawing(typeof text === "string" ? text : "");
  lastSaved = typeof text === "string" && text ? text : null;
  if (api) {
    api.addFiles(Object.values(data.files));
    api.updateScene({ elements: data.elements, captureUpdate: CaptureUpdateAction.NEVER });
    api.history.clear();
  } else {
    initial = data;
    mount();
  }
};

window.veskView = (x, y, zoom) => {
  if (![x, y, zoom].every(Number.isFinite) || zoom <= 0) return;
  view = { x, y, zoom };
  applyView();
};

window.veskFlush = () => {
  clearTimeout(saveTimer);
  const text = currentText();
  if (text !== null) lastSaved = text;
  return text;
};

window.veskTool = (name) => {
  if (!api || typeof name !== "string") return;
  stickyArmed = name === "sticky";
  const type = stickyArmed ? "selection" : name;
  // The editor takes the tool before this returns: its own updates would wait behind input
  // that a busy page runs first, and a stroke begun right after the call would be drawn with
  // the tool before.
  flushSync(() => {
    try {
      api.setActiveTool({ type });
    } catch {
      api.setActiveTool({ type: "selection" });
    }
  });
  report(api.getSceneElementsIncludingDeleted(), api.getAppState());
};

window.veskDeselect = () => {
  if (!api) return;
  api.updateScene({ appState: { selectedElementIds: {}, selectedGroupIds: {} }, captureUpdate: CaptureUpdateAction.NEVER });
};

window.veskExportPNG = async () => {
  if (!api || !live().length) return;
  post({ type: "png", data: await exportPng(live()), name: "board.png" });
};

window.veskExportSelection = async () => {
  const chosen = selectedElements();
  if (!chosen.length) return;
  post({ type: "png", data: await exportPng(chosen), name: "selection.png" });
};

window.veskExportForAgent = async (tile) => {
  if (typeof tile !== "string") return;
  const chosen = selectedElements();
  const elements = chosen.length ? chosen : live();
  if (!elements.length) return;
  post({ type: "attach", tile, data: await exportPng(elements) });
};

// The board area the raster covers: the view grown by RASTER_REACH views on every side.
function rasterReach() {
  const w = window.innerWidth / view.zoom, h = window.innerHeight / view.zoom;
  const x = -view.x, y = -view.y;
  return [x - w * RASTER_REACH, y - h * RASTER_REACH, w * (1 + 2 * RASTER_REACH), h * (1 + 2 * RASTER_REACH)];
}

const overlaps = (a, b) => a[0] <= b[0] + b[2] && b[0] <= a[0] + a[2] && a[1] <= b[1] + b[3] && b[1] <= a[1] + a[3];

// `source` (an image or a canvas) drawn through the CSS filter `filter` on a canvas of its size.
function filtered(source, width, height, filter) {
  const canvas = document.createElement("canvas");
  canvas.width = width;
  canvas.height = height;
  const ctx = canvas.getContext("2d");
  ctx.filter = filter;
  ctx.drawImage(source, 0, 0);
  return canvas;
}

// ---- Pictures under the dark theme ----------------------------------------------------------
// The editor's dark theme is one CSS filter over its canvas (DARK_FILTER), and it draws a picture
// through PICTURE_FILTER, meant to undo that one. The two do not cancel, and no filter could:
// many colours (a saturated yellow, for one) are no colour's image under DARK_FILTER, so a picture
// drawn under it cannot keep its colours. So the drawing's canvas is not filtered as a whole
// (page.css); each thing drawn on it is, by itself: shapes and text through DARK_FILTER, as the
// whole canvas was, pictures not at all. The editor draws each element into a canvas of its own
// and copies that onto the drawing's canvas; a picture's canvas is the one it asks PICTURE_FILTER
// for, and there the picture is drawn as it is.

const pictureCanvases = new WeakSet();
// The themed copy of each element's canvas, made once: the editor makes a new canvas whenever an
// element changes and never draws into one again.
const themedCopies = new WeakMap();

function themedCopy(source) {
  let copy = themedCopies.get(source);
  if (!copy) {
    copy = filtered(source, source.width, source.height, DARK_FILTER);
    themedCopies.set(source, copy);
  }
  return copy;
}

// Whether `ctx` draws on the drawing's canvas (the editor's static scene).
const onDrawing = (ctx) => ctx.canvas instanceof HTMLCanvasElement && ctx.canvas.classList.contains("static");

function themed(ctx, draw) {
  const before = ctx.filter;
  ctx.filter = DARK_FILTER;
  try {
    return draw();
  } finally {
    ctx.filter = before;
  }
}

{
  const proto = CanvasRenderingContext2D.prototype;
  const filter = Object.getOwnPropertyDescriptor(proto, "filter");
  Object.defineProperty(proto, "filter", {
    ...filter,
    set(value) {
      if (value === PICTURE_FILTER) {
        pictureCanvases.add(this.canvas);
        value = "none";
      }
      filter.set.call(this, value);
    },
  });
  const drawImage = proto.drawImage;
  proto.drawImage = function (source, ...rest) {
    if (!onDrawing(this) || pictureCanvases.has(source)) return drawImage.call(this, source, ...rest);
    if (source instanceof HTMLCanvasElement && source.width > 0 && source.height > 0)
      return drawImage.call(this, themedCopy(source), ...rest);
    return themed(this, () => drawImage.call(this, source, ...rest));
  };
  for (const name of ["fill", "stroke", "fillRect", "strokeRect", "fillText", "strokeText"]) {
    const draw = proto[name];
    proto[name] = function (...args) {
      return onDrawing(this) ? themed(this, () => draw.apply(this, args)) : draw.apply(this, args);
    };
  }
}

// Whether the editor draws `element` as a picture, untouched by the theme (SVG pictures take it).
function isPicture(element) {
  if (element.type !== "image" || !element.fileId) return false;
  const file = api.getFiles()[element.fileId];
  return !!file && typeof file.dataURL === "string" && !file.dataURL.startsWith("data:image/svg");
}

// The shapes near the view, drawn as the live canvas shows them (the dark theme's filter
// included, pictures as they are, no background), with the board rectangle the picture covers
// exactly.
async function raster(scale) {
  const reach = rasterReach();
  const elements = live().filter((e) => overlaps(elementBounds(e), reach));
  const rect = commonBounds(elements);
  if (!rect) return null;
  const pixels = rect[2] * rect[3] * scale * scale;
  const s = pixels > RASTER_MAX_PIXELS ? scale * Math.sqrt(RASTER_MAX_PIXELS / pixels) : scale;
  // With pictures, the editor's own dark export: it filters shape by shape, as the live canvas
  // does, and leaves pictures as they are. Without, one pass of the theme's filter over the whole
  // picture gives the same for far less (filtering every stroke takes long with many shapes).
  const exact = elements.some(isPicture);
  const picture = await exportToCanvas({
    elements,
    files: api.getFiles(),
    appState: { exportBackground: false, viewBackgroundColor: "#ffffff", exportWithDarkMode: exact, exportScale: s },
    exportPadding: 0,
    getDimensions: (w, h) => ({ width: Math.max(1, Math.round(w * s)), height: Math.max(1, Math.round(h * s)), scale: s }),
  });
  const dark = exact ? picture : filtered(picture, picture.width, picture.height, DARK_FILTER);
  // The rectangle follows the picture's whole pixels, so that one pixel is exactly 1 / s.
  return { rect: [rect[0], rect[1], dark.width / s, dark.height / s], data: dark.toDataURL("image/png") };
}

window.veskRaster = async (scale) => {
  if (!api) return;
  if (!(scale > 0)) {
    post({ type: "raster" });
    return;
  }
  try {
    const r = await raster(scale);
    post(r ? { type: "raster", rect: r.rect, data: r.data } : { type: "raster" });
  } catch {
    post({ type: "raster" });
  }
};

window.veskInsertImage = (dataURL, mimeType, x, y, width, height) => {
  if (!api || typeof dataURL !== "string" || ![x, y, width, height].every(Number.isFinite)) return;
  const fileId = randomId();
  api.addFiles([{ id: fileId, dataURL, mimeType, created: Date.now() }]);
  const [image] = convertToExcalidrawElements([{ type: "image", fileId, x, y, width, height }]);
  api.updateScene({
    elements: [...api.getSceneElementsIncludingDeleted(), { ...image, status: "saved" }],
    appState: { selectedElementIds: { [image.id]: true } },
    captureUpdate: CaptureUpdateAction.IMMEDIATELY,
  });
  saveSoon();
};

// Only the simplified element kinds and fields an agent is told to write get through.
function simplify(raw, prefix) {
  const str = (v) => (typeof v === "string" ? v.slice(0, MAX_TEXT) : undefined);
  const num = (v, lo, hi, d) => (Number.isFinite(v) ? Math.min(hi, Math.max(lo, v)) : d);
  const ref = (v) => (v && typeof v === "object" && typeof v.id === "string" ? { id: prefix + v.id.slice(0, 200) } : undefined);
  const out = [];
  for (const e of raw.slice(0, MAX_DIAGRAM_ELEMENTS)) {
    if (!e || typeof e !== "object") continue;
    const label = e.label && typeof e.label === "object" && str(e.label.text) ? { text: str(e.label.text) } : undefined;
    const id = typeof e.id === "string" ? prefix + e.id.slice(0, 200) : undefined;
    const strokeStyle = e.strokeStyle === "dashed" || e.strokeStyle === "dotted" ? e.strokeStyle : undefined;
    if (e.type === "rectangle" || e.type === "ellipse" || e.type === "diamond") {
      out.push({
        type: e.type, id, x: num(e.x, -1e5, 1e5, 0), y: num(e.y, -1e5, 1e5, 0),
        width: num(e.width, 1, 1e4, 180), height: num(e.height, 1, 1e4, 70),
        ...(label ? { label } : {}), ...(strokeStyle ? { strokeStyle } : {}),
      });
    } else if (e.type === "arrow") {
      const start = ref(e.start), end = ref(e.end);
      out.push({
        type: "arrow", id, x: num(e.x, -1e5, 1e5, 0), y: num(e.y, -1e5, 1e5, 0),
        ...(start ? { start } : {}), ...(end ? { end } : {}), ...(label ? { label } : {}),
        ...(strokeStyle ? { strokeStyle } : {}),
      });
    } else if (e.type === "text" && str(e.text)) {
      out.push({ type: "text", id, x: num(e.x, -1e5, 1e5, 0), y: num(e.y, -1e5, 1e5, 0), text: str(e.text), fontSize: num(e.fontSize, 8, 120, 20) });
    }
  }
  // Arrows may only point at shapes the diagram has.
  const ids = new Set(out.filter((e) => e.type !== "arrow").map((e) => e.id).filter(Boolean));
  const kept = out.filter((e) => e.type !== "arrow" || ((!e.start || ids.has(e.start.id)) && (!e.end || ids.has(e.end.id))));
  // The editor binds an arrow to its shapes but leaves it where it stands: lay each arrow that
  // joins two boxes between them.
  const boxes = new Map(kept.filter((e) => BOX_TYPES.has(e.type) && e.id).map((e) => [e.id, e]));
  return kept.map((e) => {
    const from = e.type === "arrow" && e.start && boxes.get(e.start.id);
    const to = e.type === "arrow" && e.end && boxes.get(e.end.id);
    return from && to ? route(e, from, to) : e;
  });
}

const BOX_TYPES = new Set(["rectangle", "ellipse", "diamond"]);
// How far short of a box's outline a bound arrow stops, as the editor keeps it.
const ARROW_GAP = 5;

const centre = (box) => [box.x + box.width / 2, box.y + box.height / 2];

// Where the line from the box's centre towards `toward` crosses the box's outline.
function outlinePoint(box, toward) {
  const [cx, cy] = centre(box);
  const dx = toward[0] - cx, dy = toward[1] - cy;
  const ax = Math.abs(dx) / (box.width / 2), ay = Math.abs(dy) / (box.height / 2);
  const k = box.type === "ellipse" ? Math.hypot(ax, ay) : box.type === "diamond" ? ax + ay : Math.max(ax, ay);
  return k > 0 ? [cx + dx / k, cy + dy / k] : [cx, cy];
}

// The arrow straight from `from`'s outline to `to`'s, on the line between their centres. Boxes
// that overlap leave nothing between them: the arrow stays as it was.
function route(arrow, from, to) {
  const a = outlinePoint(from, centre(to)), b = outlinePoint(to, centre(from));
  const [fx, fy] = centre(from), [tx, ty] = centre(to);
  const dx = b[0] - a[0], dy = b[1] - a[1];
  const length = Math.hypot(dx, dy);
  if (length < 1 || dx * (tx - fx) + dy * (ty - fy) <= 0) return arrow;
  const gap = Math.min(ARROW_GAP, length / 4);
  const ux = dx / length, uy = dy / length;
  const x = a[0] + ux * gap, y = a[1] + uy * gap;
  const w = dx - 2 * ux * gap, h = dy - 2 * uy * gap;
  return { ...arrow, x, y, width: Math.abs(w), height: Math.abs(h), points: [[0, 0], [w, h]] };
}

window.veskInsert = (text, path, x, y) => {
  if (!api || typeof text !== "string" || !Number.isFinite(x) || !Number.isFinite(y)) return;
  let data;
  try { data = JSON.parse(text); } catch { return; }
  if (!data || !Array.isArray(data.elements)) return;
  const skeleton = simplify(data.elements, `${randomId()}-`);
  if (!skeleton.length) return;
  let elements;
  try { elements = convertToExcalidrawElements(skeleton, { regenerateIds: false }); } catch { return; }
  const bounds = commonBounds(elements);
  const dx = x - bounds[0], dy = y - bounds[1];
  const moved = elements.map((e) => ({ ...e, x: e.x + dx, y: e.y + dy }));
  api.updateScene({
    elements: [...api.getSceneElementsIncludingDeleted(), ...moved],
    captureUpdate: CaptureUpdateAction.IMMEDIATELY,
  });
  saveSoon();
  post({ type: "inserted", rect: [x, y, bounds[2], bounds[3]] });
};

// ---- Image markup ---------------------------------------------------------------------------

const MARK_TOOLS = { arrow: "arrow", rectangle: "rectangle", ellipse: "ellipse", line: "line", pen: "freedraw", highlight: "freedraw", text: "text" };

function applyMarkTool() {
  if (!api || !markup) return;
  const highlight = markup.tool === "highlight";
  api.updateScene({
    appState: {
      currentItemStrokeColor: markup.color,
      currentItemStrokeWidth: highlight ? markup.width * 6 : markup.width,
      currentItemOpacity: highlight ? 40 : 100,
      currentItemBackgroundColor: "transparent",
      currentItemRoughness: 0,
    },
    captureUpdate: CaptureUpdateAction.NEVER,
  });
  api.setActiveTool({ type: MARK_TOOLS[markup.tool] ?? "arrow", locked: true });
}

function endMarkup() {
  markup = null;
  api.setActiveTool({ type: "selection" });
  post({ type: "markup", active: false });
}

window.veskMarkupStart = (imageId) => {
  if (!api || markup || typeof imageId !== "string") return;
  const image = live().find((e) => e.id === imageId && e.type === "image");
  if (!image) return;
  markup = { imageId, marks: new Set(), known: new Set(live().map((e) => e.id)), tool: "arrow", color: "#e03131", width: 2 };
  api.updateScene({ appState: { selectedElementIds: {} }, captureUpdate: CaptureUpdateAction.NEVER });
  applyMarkTool();
  post({ type: "markup", active: true });
};

window.veskMarkupTool = (tool, color, width) => {
  if (!markup) return;
  if (typeof tool === "string" && MARK_TOOLS[tool]) markup.tool = tool;
  if (typeof color === "string" && /^#[0-9a-fA-F]{6}$/.test(color)) markup.color = color;
  if (Number.isFinite(width) && width > 0 && width <= 20) markup.width = width;
  applyMarkTool();
};

function markElements() {
  return live().filter((e) => markup.marks.has(e.id));
}

function removeMarks() {
  const marks = markup.marks;
  api.updateScene({
    elements: api.getSceneElementsIncludingDeleted().map((e) => (marks.has(e.id) ? { ...e, isDeleted: true } : e)),
    captureUpdate: CaptureUpdateAction.NEVER,
  });
  markup.marks = new Set();
}

window.veskMarkupClear = () => { if (api && markup) removeMarks(); };

window.veskMarkupCancel = () => {
  if (!api || !markup) return;
  removeMarks();
  endMarkup();
};

// The marks are burnt into the image: one picture of image and marks takes the image's place.
window.veskMarkupSave = async () => {
  if (!api || !markup) return;
  const image = live().find((e) => e.id === markup.imageId);
  const marks = markElements();
  if (!image || !marks.length) {
    removeMarks();
    endMarkup();
    return;
  }
  const file = api.getFiles()[image.fileId];
  const natural = await new Promise((resolve) => {
    const img = new Image();
    img.onload = () => resolve(img.naturalWidth);
    img.onerror = () => resolve(image.width);
    img.src = file?.dataURL ?? "";
  });
  const scale = Math.max(1, Math.min(4, natural / Math.max(1, image.width)));
  const all = [image, ...marks];
  const rect = commonBounds(all);
  const dataURL = await exportPng(all, { scale, background: false });
  const fileId = randomId();
  api.addFiles([{ id: fileId, dataURL, mimeType: "image/png", created: Date.now() }]);
  const ids = markup.marks;
  api.updateScene({
    elements: api.getSceneElementsIncludingDeleted().map((e) => {
      if (ids.has(e.id)) return { ...e, isDeleted: true };
      if (e.id === image.id) {
        return { ...e, fileId, x: rect[0], y: rect[1], width: rect[2], height: rect[3], angle: 0, crop: null, scale: [1, 1], version: e.version + 1, versionNonce: e.versionNonce + 1 };
      }
      return e;
    }),
    appState: { selectedElementIds: { [image.id]: true } },
    captureUpdate: CaptureUpdateAction.IMMEDIATELY,
  });
  markup.marks = new Set();
  endMarkup();
};

function trackMarks(elements) {
  if (!markup) return;
  for (const e of elements) {
    if (!markup.known.has(e.id)) {
      markup.known.add(e.id);
      if (!e.isDeleted) markup.marks.add(e.id);
    }
  }
}

// ---- Sticky notes ---------------------------------------------------------------------------

function placeSticky(clientX, clientY) {
  stickyArmed = false;
  const bx = clientX / view.zoom - view.x, by = clientY / view.zoom - view.y;
  const els = convertToExcalidrawElements([{
    type: "rectangle", x: bx - 100, y: by - 80, width: 200, height: 160,
    // The dark theme inverts the canvas: this shows as a light yellow note.
    backgroundColor: "#624c00", strokeColor: "#624c00", fillStyle: "solid", roughness: 0,
    label: { text: " ", fontSize: 20 },
    customData: { vesk: "sticky" },
  }]);
  const note = els.find((e) => e.type === "rectangle");
  api.updateScene({
    elements: [...api.getSceneElementsIncludingDeleted(), ...els],
    appState: { selectedElementIds: { [note.id]: true } },
    captureUpdate: CaptureUpdateAction.IMMEDIATELY,
  });
  api.setActiveTool({ type: "selection" });
  // The keys go to the editor now: Return starts writing on the note.
  document.querySelector(".excalidraw")?.focus({ preventScroll: true });
}

// Return on one selected text, note or labelled shape starts editing its text, wherever the
// page's focus is (the editor hears its own keys only while it holds the focus itself): the
// same double click at the element's centre that starts it with the mouse.
function editOnEnter(event) {
  if (event.key !== "Enter" || event.shiftKey || event.ctrlKey || event.metaKey || event.altKey || event.isComposing) return;
  if (!api || markup) return;
  const target = event.target;
  if (target instanceof HTMLElement && (target.isContentEditable || /^(INPUT|TEXTAREA|SELECT|BUTTON)$/.test(target.tagName))) return;
  const state = api.getAppState();
  if (state.editingTextElement || state.openDialog) return;
  const chosen = selectedElements();
  if (chosen.length !== 1) return;
  const e = chosen[0];
  const bound = Array.isArray(e.boundElements) && e.boundElements.some((b) => b.type === "text");
  if (e.type !== "text" && !bound && !(e.type === "rectangle" || e.type === "ellipse" || e.type === "diamond")) return;
  const canvas = document.querySelector("canvas.interactive");
  if (!canvas) return;
  event.preventDefault();
  event.stopPropagation();
  const [x, y, w, h] = elementBounds(e);
  const clientX = (x + w / 2 + view.x) * view.zoom, clientY = (y + h / 2 + view.y) * view.zoom;
  canvas.dispatchEvent(new MouseEvent("dblclick", { bubbles: true, cancelable: true, clientX, clientY, button: 0 }));
}

// ---- The editor -----------------------------------------------------------------------------

function Editor() {
  const [ready, setReady] = useState(false);
  const host = useRef(null);

  const onApi = useCallback((a) => {
    api = a;
    setReady(true);
  }, []);

  useEffect(() => {
    if (!ready) return undefined;
    const observer = new MutationObserver(queueUi);
    observer.observe(document.body, { subtree: true, childList: true, attributes: true, attributeFilter: ["class", "style"] });
    window.addEventListener("resize", queueUi);
    const down = (event) => {
      if (!stickyArmed || event.button !== 0) return;
      if (!(event.target instanceof HTMLCanvasElement)) return;
      event.preventDefault();
      event.stopPropagation();
      placeSticky(event.clientX, event.clientY);
    };
    host.current?.addEventListener("pointerdown", down, true);
    window.addEventListener("keydown", editOnEnter, true);
    applyView();
    queueUi();
    post({ type: "mounted" });
    return () => {
      observer.disconnect();
      window.removeEventListener("resize", queueUi);
      window.removeEventListener("keydown", editOnEnter, true);
    };
  }, [ready]);

  const onChange = useCallback((elements, appState) => {
    if (!api) return;
    trackMarks(elements);
    report(elements, appState);
    queueUi();
  }, []);

  return (
    <div ref={host} style={{ position: "absolute", inset: 0 }}>
      <Excalidraw
        excalidrawAPI={onApi}
        initialData={{
          elements: initial?.elements ?? [],
          files: initial?.files ?? {},
          appState: {
            viewBackgroundColor: "transparent",
            scrollX: view.x,
            scrollY: view.y,
            zoom: { value: view.zoom },
            currentItemRoughness: 1,
          },
          scrollToContent: false,
        }}
        onChange={onChange}
        theme="dark"
        langCode="en"
        detectScroll={false}
        handleKeyboardGlobally={false}
        autoFocus={false}
        UIOptions={{
          canvasActions: {
            changeViewBackgroundColor: false,
            clearCanvas: false,
            export: false,
            loadScene: false,
            saveToActiveFile: false,
            toggleTheme: false,
            saveAsImage: false,
          },
          tools: { image: false },
        }}
      />
    </div>
  );
}

let mounted = false;
function mount() {
  if (mounted) return;
  mounted = true;
  createRoot(document.getElementById("root")).render(<Editor />);
}

post({ type: "ready" });
