// The page of `vexal-path view`: draws the map on a canvas and asks the server's JSON API.
'use strict';

const $ = (id) => document.getElementById(id);
const COLORS = {
  wall: [128, 128, 128], nodata: [0, 0, 0], low: [80, 160, 70], high: [150, 100, 50],
  path: 'rgb(224,0,0)', under: 'rgb(139,0,0)', start: 'rgb(224,0,224)', goal: 'rgb(0,64,255)',
  window: 'rgb(0,220,230)', blocked: 'rgb(255,140,0)', walkable: 'rgb(0,200,255)', touched: [255, 230, 0, 110],
  unreach: [70, 0, 90, 255],
};
const DIRS = ['north', 'north-east', 'east', 'south-east', 'south', 'south-west', 'west', 'north-west'];

const state = {
  map: null, kinds: [], ids: null, lo: 0, hi: 0,
  view: { scale: 1, ox: 0, oy: 0 },
  mode: 'find', from: null, to: null, result: null, picking: 'from',
  overrides: [], overridesAt: 0,
  walk: null, walkFrame: 0, walkTimer: null, walkPath: null, walker: null,
  heat: [], heatMax: 0, job: null, area: null,
  scenarios: [], scenResults: new Map(), scenSort: { key: 'index', up: true },
  dirty: true,
};

const canvas = $('map');
const ctx = canvas.getContext('2d');
let baseImage = null, touchedImage = null, heatImage = null;

// ---- the API

async function api(path, options) {
  for (let attempt = 0; ; attempt++) {
    const res = await fetch(path, options);
    if (res.status === 503 && attempt < 20) {
      const wait = Number(res.headers.get('Retry-After') || '1');
      await new Promise((ok) => setTimeout(ok, wait * 1000));
      continue;
    }
    const body = await res.json();
    if (!res.ok) throw new Error(body.error || ('HTTP ' + res.status));
    return body;
  }
}

// Reads a stream of JSON lines, calling each(line) for every one; resolves when it ends.
async function streamLines(path, signal, each) {
  const res = await fetch(path, { signal });
  if (!res.ok) {
    const body = await res.json();
    throw new Error(body.error || ('HTTP ' + res.status));
  }
  const reader = res.body.getReader();
  const decoder = new TextDecoder();
  let buffered = '';
  for (;;) {
    const { value, done } = await reader.read();
    if (done) break;
    buffered += decoder.decode(value, { stream: true });
    let nl;
    while ((nl = buffered.indexOf('\n')) >= 0) {
      const line = buffered.slice(0, nl);
      buffered = buffered.slice(nl + 1);
      if (line) each(JSON.parse(line));
    }
  }
}

function queryString(q) {
  return Object.entries(q).map(([k, v]) => k + '=' + encodeURIComponent(v)).join('&');
}

// ---- the map

function decodeBase64(text) {
  const bin = atob(text);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return bytes;
}

function unpack(bytes, bits, n) {
  const ids = new Uint32Array(n);
  const mask = bits >= 32 ? 0xffffffff : (1 << bits) - 1;
  let acc = 0, have = 0, p = 0;
  for (let i = 0; i < n; i++) {
    while (have < bits) { acc |= bytes[p++] << have; have += 8; }
    ids[i] = acc & mask;
    acc >>>= bits;
    have -= bits;
  }
  return ids;
}

function kindOf(x, y) { return state.kinds[state.ids[y * state.map.width + x]]; }

function describeTile(x, y) {
  const k = kindOf(x, y);
  if (k === null) return 'no data';
  if (k.length === 0) return 'wall';
  return (k.length === 1 ? 'floor ' : 'floors ') + k.join(', ');
}

function floorColor(z) {
  const t = state.hi > state.lo ? (z - state.lo) / (state.hi - state.lo) : 0;
  return COLORS.low.map((c, i) => Math.round(c + (COLORS.high[i] - c) * t));
}

function buildBase() {
  const { width, height } = state.map;
  baseImage = document.createElement('canvas');
  baseImage.width = width;
  baseImage.height = height;
  const g = baseImage.getContext('2d');
  const img = g.createImageData(width, height);
  const palette = state.kinds.map((k) => {
    if (k === null) return COLORS.nodata;
    if (k.length === 0) return COLORS.wall;
    const c = floorColor(k[0]);
    return k.length > 1 ? c.map((v) => Math.min(255, v + 40)) : c;  // several floors: lighter, hatched when zoomed
  });
  const px = img.data, ids = state.ids;
  for (let i = 0; i < ids.length; i++) {
    const c = palette[ids[i]];
    px[4 * i] = c[0]; px[4 * i + 1] = c[1]; px[4 * i + 2] = c[2]; px[4 * i + 3] = 255;
  }
  g.putImageData(img, 0, 0);
}

async function loadMap() {
  timing.mapAsked = performance.now();
  const m = await api('/api/map');
  timing.mapReceived = performance.now();
  state.map = m;
  state.kinds = m.kinds;
  state.ids = unpack(decodeBase64(m.tiles), m.bits, m.width * m.height);
  const floors = m.kinds.filter((k) => k && k.length).flat();
  state.lo = floors.length ? Math.min(...floors) : 0;
  state.hi = floors.length ? Math.max(...floors) : 0;
  buildBase();
  timing.mapDecoded = performance.now();
  $('mapTitle').textContent = (m.name || m.file || 'map') + ' (' + m.width + ' x ' + m.height + ', ' + m.format +
      ', climb ' + m.climb + ')';
  fit();
}

// ---- view transform and drawing

function resize() {
  const r = canvas.getBoundingClientRect();
  const dpr = window.devicePixelRatio || 1;
  canvas.width = Math.max(1, Math.round(r.width * dpr));
  canvas.height = Math.max(1, Math.round(r.height * dpr));
  state.dirty = true;
}

function fit() {
  if (!state.map) return;
  const s = Math.min(canvas.width / state.map.width, canvas.height / state.map.height) * 0.98;
  state.view.scale = s;
  state.view.ox = (canvas.width - state.map.width * s) / 2;
  state.view.oy = (canvas.height - state.map.height * s) / 2;
  state.dirty = true;
}

function canvasPoint(ev) {
  const r = canvas.getBoundingClientRect();
  const dpr = canvas.width / r.width;
  return [(ev.clientX - r.left) * dpr, (ev.clientY - r.top) * dpr];
}

function tileAt(px, py) {
  const v = state.view;
  const x = Math.floor((px - v.ox) / v.scale), y = Math.floor((py - v.oy) / v.scale);
  if (!state.map || x < 0 || y < 0 || x >= state.map.width || y >= state.map.height) return null;
  return [x, y];
}

// The canvas pixel at the centre of a tile.
function tileToCanvas(x, y) {
  const v = state.view;
  return [v.ox + (x + 0.5) * v.scale, v.oy + (y + 0.5) * v.scale];
}

function zoomAt(px, py, factor) {
  const v = state.view;
  const s = Math.min(64, Math.max(0.05, v.scale * factor));
  v.ox = px - (px - v.ox) * (s / v.scale);
  v.oy = py - (py - v.oy) * (s / v.scale);
  v.scale = s;
  state.dirty = true;
}

function layerOf(p) {
  const k = kindOf(p[0], p[1]);
  if (!k || k.length < 2) return 'ground';
  return p[2] === k[k.length - 1] ? 'deck' : 'under';
}

function drawPath(points, start, color) {
  if (!points || !points.length) return;
  const s = state.view.scale;
  const all = [start].concat(points);
  const width = Math.max(3, s * 0.3);
  for (let i = 1; i < all.length; i++) {
    const a = all[i - 1], b = all[i];
    const layer = layerOf(b);
    const [ax, ay] = tileToCanvas(a[0], a[1]), [bx, by] = tileToCanvas(b[0], b[1]);
    ctx.lineCap = 'round';
    if (layer === 'deck') {
      ctx.strokeStyle = '#fff';
      ctx.lineWidth = width + Math.max(2, s * 0.15);
      ctx.setLineDash([]);
      line(ax, ay, bx, by);
    }
    ctx.strokeStyle = layer === 'under' ? COLORS.under : color;
    ctx.lineWidth = width;
    ctx.setLineDash(layer === 'under' ? [Math.max(3, s * 0.3), Math.max(2, s * 0.2)] : []);
    line(ax, ay, bx, by);
  }
  ctx.setLineDash([]);
}

function line(ax, ay, bx, by) {
  ctx.beginPath();
  ctx.moveTo(ax, ay);
  ctx.lineTo(bx, by);
  ctx.stroke();
}

function marker(p, color, radius) {
  if (!p) return;
  const [x, y] = tileToCanvas(p[0], p[1]);
  ctx.fillStyle = color;
  ctx.strokeStyle = '#fff';
  ctx.lineWidth = 1.5;
  ctx.beginPath();
  ctx.arc(x, y, Math.max(4, state.view.scale * radius), 0, 2 * Math.PI);
  ctx.fill();
  ctx.stroke();
}

// Milliseconds since the page's start until the map was first drawn, and from a find's request
// to its answer being drawn (with the search's own time): what README's figures quote.
const timing = { mapDrawn: null, find: null, pendingFind: null };

function draw() {
  state.dirty = false;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.fillStyle = '#1b1b1b';
  ctx.fillRect(0, 0, canvas.width, canvas.height);
  if (!state.map) return;
  const v = state.view, s = v.scale;
  ctx.imageSmoothingEnabled = false;
  ctx.setTransform(s, 0, 0, s, v.ox, v.oy);
  ctx.drawImage(baseImage, 0, 0);
  if (touchedImage && $('showTouched').checked) ctx.drawImage(touchedImage, 0, 0);
  if (heatImage) ctx.drawImage(heatImage, 0, 0);
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  if (s >= 6) hatchSeveralFloors();
  const r = state.result;
  if (r && r.window && $('showWindow').checked) {
    ctx.strokeStyle = COLORS.window;
    ctx.lineWidth = 2;
    ctx.strokeRect(v.ox + r.window.x0 * s, v.oy + r.window.y0 * s, r.window.side * s, r.window.side * s);
  }
  for (const o of state.overrides) {
    const [x, y] = tileToCanvas(o.x, o.y);
    const h = Math.max(3, s * 0.45);
    ctx.strokeStyle = o.kind === 'blocked' ? COLORS.blocked : COLORS.walkable;
    ctx.lineWidth = Math.max(2, s * 0.12);
    ctx.strokeRect(x - h, y - h, 2 * h, 2 * h);
    if (o.kind === 'blocked') { line(x - h, y - h, x + h, y + h); line(x - h, y + h, x + h, y - h); }
  }
  if (state.area) {
    const a = state.area;
    ctx.strokeStyle = '#fff';
    ctx.setLineDash([4, 3]);
    ctx.lineWidth = 1.5;
    ctx.strokeRect(v.ox + Math.min(a[0], a[2]) * s, v.oy + Math.min(a[1], a[3]) * s,
        (Math.abs(a[2] - a[0]) + 1) * s, (Math.abs(a[3] - a[1]) + 1) * s);
    ctx.setLineDash([]);
  }
  if (state.walk && state.walkPath) drawPath(state.walkPath, state.walkStart, COLORS.path);
  else if (r && r.points) drawPath(r.points, r.from, COLORS.path);
  marker(state.from, COLORS.start, 0.35);
  marker(state.to, COLORS.goal, 0.35);
  if (state.walker) marker(state.walker, '#fff', 0.3);
  if (timing.mapDrawn === null) timing.mapDrawn = performance.now();
  if (timing.pendingFind && state.result) {
    timing.find = { drawn: performance.now() - timing.pendingFind, search: state.result.time_us / 1000 };
    timing.pendingFind = null;
  }
}

function hatchSeveralFloors() {
  const v = state.view, s = v.scale, { width, height } = state.map;
  const x0 = Math.max(0, Math.floor(-v.ox / s)), y0 = Math.max(0, Math.floor(-v.oy / s));
  const x1 = Math.min(width - 1, Math.floor((canvas.width - v.ox) / s));
  const y1 = Math.min(height - 1, Math.floor((canvas.height - v.oy) / s));
  ctx.strokeStyle = 'rgba(60,40,20,0.7)';
  ctx.lineWidth = 1;
  ctx.beginPath();
  for (let y = y0; y <= y1; y++) {
    for (let x = x0; x <= x1; x++) {
      const k = kindOf(x, y);
      if (!k || k.length < 2) continue;
      const px = v.ox + x * s, py = v.oy + y * s;
      ctx.moveTo(px, py + s); ctx.lineTo(px + s, py);
      ctx.moveTo(px, py + s / 2); ctx.lineTo(px + s / 2, py);
      ctx.moveTo(px + s / 2, py + s); ctx.lineTo(px + s, py + s / 2);
    }
  }
  ctx.stroke();
}

function frame() {
  if (state.dirty) draw();
  requestAnimationFrame(frame);
}

// ---- find

function pointText(p) { return p ? p.join(',') : ''; }

function parsePoint(text) {
  const m = /^\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*(-?\d+)\s*)?$/.exec(text);
  return m ? [Number(m[1]), Number(m[2])].concat(m[3] === undefined ? [] : [Number(m[3])]) : null;
}

function options() {
  return {
    distance: Number($('distance').value) || 0,
    z_tolerance: Number($('zTolerance').value) || 0,
    step_flag: $('stepFlag').checked ? 1 : 0,
    turn_flag: $('turnFlag').checked ? 1 : 0,
  };
}

function saveHash() {
  const h = {};
  if (state.from) h.from = pointText(state.from);
  if (state.to) h.to = pointText(state.to);
  Object.assign(h, options());
  h.mode = state.mode;
  h.touched = $('showTouched').checked ? 1 : 0;
  history.replaceState(null, '', '#' + queryString(h));
}

function loadHash() {
  const h = new URLSearchParams(location.hash.slice(1));
  if (h.get('from')) state.from = parsePoint(h.get('from'));
  if (h.get('to')) state.to = parsePoint(h.get('to'));
  if (h.has('distance')) $('distance').value = h.get('distance');
  if (h.has('z_tolerance')) $('zTolerance').value = h.get('z_tolerance');
  $('stepFlag').checked = h.get('step_flag') === '1';
  $('turnFlag').checked = h.get('turn_flag') === '1';
  if (h.has('touched')) $('showTouched').checked = h.get('touched') === '1';
  if (h.get('mode')) setMode(h.get('mode'));
  $('from').value = pointText(state.from);
  $('to').value = pointText(state.to);
}

function figure(name, value) {
  const dt = document.createElement('dt'), dd = document.createElement('dd');
  dt.textContent = name;
  dd.textContent = value;
  $('figures').append(dt, dd);
}

function fmt(v, digits) { return v === null || v === undefined ? '-' : Number(v).toFixed(digits); }

function showResult(r) {
  state.result = r;
  state.from = r.from;
  state.to = r.to;
  $('from').value = pointText(r.from);
  $('to').value = pointText(r.to);
  const st = $('status');
  st.textContent = 'status ' + r.status + ': ' + r.status_name +
      (r.status === -1 ? ' (' + r.reason + ')' : '');
  st.classList.toggle('bad', r.status < 0);
  $('figures').textContent = '';
  figure('points', r.points.length);
  figure('length', r.length === null ? '-' : fmt(r.length, 4) + ' (' + fmt(r.length_1_4, 1) + ' at 1.4 per diagonal)');
  figure('time', fmt(r.time_us / 1000, 3) + ' ms');
  figure('host calls', r.host_calls + ' (' + r.tile_data.handed_out + ' tile data handed out, ' +
      r.tile_data.released + ' released)');
  if (r.touched) figure('asked about', r.touched.count + ' tiles');
  figure('window', r.window ? r.window.side + ' x ' + r.window.side + ' at ' + r.window.x0 + ',' + r.window.y0 : 'none');
  const layers = r.points.map(layerOf);
  const deck = layers.filter((l) => l === 'deck').length, under = layers.filter((l) => l === 'under').length;
  if (deck || under) figure('layers', deck + ' on a deck, ' + under + ' under a deck');
  for (const n of r.notes) figure('note', n);
  if (r.problem) figure('warning', r.problem);
  if (r.ratio !== undefined) figure('ratio', fmt(r.ratio, 4) + ' (optimal ' + fmt(r.optimal, 4) + ')');
  paintTouched(r.touched);
  state.dirty = true;
}

function paintTouched(t) {
  if (!t || !t.count) { touchedImage = null; return; }
  const { width, height } = state.map;
  touchedImage = document.createElement('canvas');
  touchedImage.width = width;
  touchedImage.height = height;
  const g = touchedImage.getContext('2d');
  const img = g.createImageData(t.width, t.height);
  const bits = decodeBase64(t.bits), px = img.data, c = COLORS.touched;
  for (let i = 0; i < t.width * t.height; i++) {
    if (bits[i >> 3] >> (i & 7) & 1) { px[4 * i] = c[0]; px[4 * i + 1] = c[1]; px[4 * i + 2] = c[2]; px[4 * i + 3] = c[3]; }
  }
  g.putImageData(img, t.x0, t.y0);
}

async function runFind() {
  if (!state.from || !state.to) return;
  stopWalk(true);
  saveHash();
  $('status').textContent = 'searching...';
  try {
    const q = Object.assign({ from: pointText(state.from), to: pointText(state.to) }, options());
    const t0 = performance.now();
    const r = await api('/api/find?' + queryString(q));
    timing.pendingFind = t0;
    showResult(r);
  } catch (e) {
    $('status').textContent = 'error: ' + e.message;
    $('status').classList.add('bad');
  }
}

// ---- overrides

function renderOverrides() {
  const ul = $('overrides');
  ul.textContent = '';
  const elapsed = Date.now() - state.overridesAt;
  for (const o of state.overrides) {
    const li = document.createElement('li');
    const left = Math.max(0, o.ms_left - elapsed);
    li.textContent = o.kind + ' ' + o.x + ',' + o.y + ': ' +
        (left > 0 ? (left / 1000).toFixed(0) + ' s left' : 'lapsed, still held');
    const b = document.createElement('button');
    b.textContent = 'remove';
    b.addEventListener('click', () => setOverride(o.x, o.y, o.kind, 0));
    li.append(b);
    ul.append(li);
  }
}

function takeOverrides(body) {
  state.overrides = body.overrides;
  state.overridesAt = Date.now();
  renderOverrides();
  state.dirty = true;
}

async function setOverride(x, y, kind, ms) {
  try {
    takeOverrides(await api('/api/overrides', {
      method: 'POST', headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ x, y, kind, ms }),
    }));
    await runFind();
  } catch (e) {
    $('status').textContent = 'error: ' + e.message;
  }
}

async function clearOverrides() {
  takeOverrides(await api('/api/overrides', { method: 'DELETE' }));
  await runFind();
}

// ---- walk

function stopWalk(forget) {
  if (state.walkTimer) clearTimeout(state.walkTimer);
  state.walkTimer = null;
  $('walkPause').disabled = true;
  if (forget) { state.walk = null; state.walker = null; state.walkPath = null; }
  state.dirty = true;
}

async function playWalk() {
  if (!state.from || !state.to) return;
  stopWalk(true);
  $('walkLog').textContent = '';
  $('walkStatus').textContent = 'planning...';
  const q = Object.assign({ from: pointText(state.from), to: pointText(state.to) }, options(),
      { facing: Number($('facing').value) || 0 });
  try {
    const w = await api('/api/walk?' + queryString(q));
    state.walk = w;
    state.walkFrame = 0;
    state.walkStart = w.from;
    state.walkPath = w.path;
    state.walker = w.from;
    if (!w.started) {
      $('walkStatus').textContent = 'walk: ' + w.end.verdict + ' (status ' + w.status + ': ' + w.reason + ')';
      return;
    }
    $('walkStatus').textContent = 'walking: path of ' + w.path.length + ' points';
    $('walkPause').disabled = false;
    $('walkPause').textContent = 'Pause';
    nextWalkFrame();
  } catch (e) {
    $('walkStatus').textContent = 'error: ' + e.message;
  }
}

function nextWalkFrame() {
  const w = state.walk;
  if (!w) return;
  if (state.walkFrame >= w.frames.length) {
    $('walkStatus').textContent = 'walk ' + w.end.verdict + ' at ' + w.end.walker.slice(0, 3).join(',') + ' after ' +
        w.calls + ' WalkStep calls: ' + w.steps + ' steps, ' + w.turns + ' turns, ' + w.refused + ' refused, ' +
        w.plans + ' plans';
    stopWalk(false);
    return;
  }
  const f = w.frames[state.walkFrame++];
  if (f.plan) { state.walkPath = f.plan; state.walkStart = state.walker; logWalk('call ' + f.call + ': plan of ' + f.plan.length + ' points'); }
  for (const r of f.requests) {
    logWalk('call ' + f.call + ': ' + (r.turn ? 'turn to ' : 'step ') + (r.name || r.direction) + ': ' +
        (r.accepted ? 'accepted' : 'refused'), !r.accepted);
  }
  state.walker = f.walker.slice(0, 3);
  state.dirty = true;
  state.walkTimer = setTimeout(nextWalkFrame, 1000 / Number($('walkSpeed').value));
}

function logWalk(text, refused) {
  const li = document.createElement('li');
  li.textContent = text;
  if (refused) li.className = 'refused';
  const log = $('walkLog');
  log.append(li);
  while (log.children.length > 400) log.firstChild.remove();
  log.scrollTop = log.scrollHeight;
}

function togglePause() {
  if (!state.walk || state.walkFrame >= state.walk.frames.length) return;
  if (state.walkTimer) { stopWalk(false); $('walkPause').disabled = false; $('walkPause').textContent = 'Resume'; }
  else { $('walkPause').textContent = 'Pause'; nextWalkFrame(); $('walkPause').disabled = false; }
}

// ---- steps counter

function heatColor(steps) {
  if (steps < 0) return COLORS.unreach;
  const t = state.heatMax > 0 ? steps / state.heatMax : 0;
  // yellow (near) through red to dark blue (far)
  const stops = [[255, 255, 160], [250, 120, 30], [180, 20, 60], [40, 30, 120]];
  const f = t * (stops.length - 1), i = Math.min(stops.length - 2, Math.floor(f)), u = f - i;
  return stops[i].map((c, k) => Math.round(c + (stops[i + 1][k] - c) * u)).concat([230]);
}

function paintHeat() {
  const { width, height } = state.map;
  if (!heatImage) { heatImage = document.createElement('canvas'); heatImage.width = width; heatImage.height = height; }
  const g = heatImage.getContext('2d');
  g.clearRect(0, 0, width, height);
  const img = g.getImageData(0, 0, width, height), px = img.data;
  for (const [x, y, , steps] of state.heat) {
    const c = heatColor(steps), i = 4 * (y * width + x);
    px[i] = c[0]; px[i + 1] = c[1]; px[i + 2] = c[2]; px[i + 3] = c[3];
  }
  g.putImageData(img, 0, 0);
  const bar = $('heatBar').getContext('2d');
  for (let i = 0; i < 200; i++) { const c = heatColor(state.heatMax * i / 199); bar.fillStyle = 'rgb(' + c.slice(0, 3) + ')'; bar.fillRect(i, 0, 1, 12); }
  $('heatMax').textContent = state.heatMax;
  $('heatLegend').hidden = false;
  state.dirty = true;
}

function startJob() {
  cancelJob();
  const controller = new AbortController();
  state.job = controller;
  $('jobCancel').disabled = false;
  return controller;
}

function cancelJob() {
  if (state.job) state.job.abort();
  state.job = null;
  $('jobCancel').disabled = true;
}

async function countSteps(params, what) {
  if (!state.from) { $('stepsStatus').textContent = 'pick a start first: the walker stands there'; return; }
  const job = startJob();
  state.heat = [];
  state.heatMax = 0;
  let lastPaint = 0;
  const q = Object.assign({ from: pointText(state.from) }, params,
      { step_flag: options().step_flag, turn_flag: options().turn_flag });
  $('stepsStatus').textContent = 'counting ' + what + '...';
  try {
    await streamLines('/api/steps?' + queryString(q), job.signal, (l) => {
      if (l.type === 'steps') {
        for (const r of l.records) { state.heat.push(r); if (r[3] > state.heatMax) state.heatMax = r[3]; }
        $('stepsStatus').textContent = 'counting ' + what + ': ' + l.done + ' of ' + l.total + ' tiles';
        if (Date.now() - lastPaint > 300) { paintHeat(); lastPaint = Date.now(); }
      } else if (l.type === 'done') {
        paintHeat();
        $('stepsStatus').textContent = what + ': ' + (l.state === 'complete' ? '' : l.state.replace('_', ' ') + ' after ') +
            l.done + ' of ' + l.total + ' tiles, ' + l.reached + ' reached (at most ' + l.max_steps + ' steps), ' +
            l.unreachable + ' unreachable, ' + fmt(l.time_us / 1000, 0) + ' ms';
      } else if (l.type === 'start' && l.note) {
        $('stepsStatus').textContent = l.note;
      }
    });
  } catch (e) {
    if (e.name === 'AbortError') { paintHeat(); $('stepsStatus').textContent = what + ': cancelled after ' + state.heat.length + ' tiles'; }
    else $('stepsStatus').textContent = 'error: ' + e.message;
  }
  if (state.job === job) { state.job = null; $('jobCancel').disabled = true; }
}

function countRing() {
  countSteps({ ring: Number($('ringInner').value) + ',' + Number($('ringOuter').value) },
      'ring ' + $('ringInner').value + '..' + $('ringOuter').value);
}

// ---- scenarios

async function loadScenarios() {
  if (!state.map.scenarios) return;
  const s = await api('/api/scenarios');
  state.scenarios = s.scenarios;
  $('scenFile').textContent = s.file + ', ' + s.scenarios.length;
  $('scenarios').hidden = false;
  renderScenarios();
}

function scenRow(s) {
  const r = state.scenResults.get(s.index) || {};
  return { index: s.index, bucket: s.bucket, optimal: s.optimal, ratio: r.ratio, time_us: r.time_us, outcome: r.outcome };
}

function renderScenarios() {
  const { key, up } = state.scenSort;
  const rows = state.scenarios.map(scenRow);
  rows.sort((a, b) => {
    const x = a[key], y = b[key];
    if (x === y) return a.index - b.index;
    if (x === undefined || x === null) return 1;
    if (y === undefined || y === null) return -1;
    return (x < y ? -1 : 1) * (up ? 1 : -1);
  });
  const body = $('scenTable').tBodies[0];
  body.textContent = '';
  for (const r of rows.slice(0, 2000)) {
    const tr = document.createElement('tr');
    for (const v of [r.index, r.bucket, fmt(r.optimal, 2), fmt(r.ratio, 4), fmt(r.time_us, 0), r.outcome || '']) {
      const td = document.createElement('td');
      td.textContent = v;
      tr.append(td);
    }
    tr.addEventListener('click', () => showScenario(r.index, tr));
    body.append(tr);
  }
}

async function showScenario(index, tr) {
  for (const row of $('scenTable').querySelectorAll('tr.current')) row.classList.remove('current');
  if (tr) tr.classList.add('current');
  stopWalk(true);
  try {
    const r = await api('/api/scenario?index=' + index);
    state.scenResults.set(index, r);
    showResult(r);
    saveHash();
  } catch (e) {
    $('status').textContent = 'error: ' + e.message;
  }
}

async function runAll() {
  const job = startJob();
  state.scenResults = new Map();
  $('charts').hidden = true;
  $('runProgress').max = state.scenarios.length;
  let last = 0;
  try {
    await streamLines('/api/scenarios/run', job.signal, (l) => {
      if (l.type === 'result') {
        state.scenResults.set(l.index, l);
        $('runProgress').value = l.done;
        if (Date.now() - last > 500) { renderScenarios(); last = Date.now(); }
        $('runStatus').textContent = l.done + ' of ' + state.scenarios.length;
      } else if (l.type === 'done') {
        $('runStatus').textContent = l.state.replace('_', ' ') + ': ' + l.done + ' of ' + l.total + '; ' +
            Object.entries(l.counts).map(([k, v]) => k + ' ' + v).join(', ');
      }
    });
  } catch (e) {
    $('runStatus').textContent = e.name === 'AbortError' ? 'cancelled' : 'error: ' + e.message;
  }
  if (state.job === job) { state.job = null; $('jobCancel').disabled = true; }
  renderScenarios();
  drawCharts();
}

const CATEGORY_COLORS = {
  found: '#2a8f2a', outside_window: '#e08a00', unreachable: '#777', wall_or_no_data: '#222', unexplained: '#d00',
  too_far: '#8050c0', too_long: '#0090c0', other: '#c0c000',
};

function axes(g, w, h, xLabel, yLabel, xMax, yMax) {
  g.clearRect(0, 0, w, h);
  g.strokeStyle = '#888';
  g.beginPath(); g.moveTo(36, 8); g.lineTo(36, h - 22); g.lineTo(w - 6, h - 22); g.stroke();
  g.fillStyle = '#333';
  g.font = '10px sans-serif';
  g.fillText(yLabel + ' (max ' + fmt(yMax, yMax < 10 ? 3 : 0) + ')', 40, 14);
  g.fillText(xLabel + ' (max ' + fmt(xMax, 0) + ')', w - 150, h - 6);
}

function drawCharts() {
  const results = [...state.scenResults.values()];
  if (!results.length) return;
  $('charts').hidden = false;
  const c1 = $('chartTime'), g = c1.getContext('2d'), w = c1.width, h = c1.height;
  const xMax = Math.max(1, ...results.map((r) => r.optimal)), yMax = Math.max(1, ...results.map((r) => r.time_us));
  axes(g, w, h, 'optimal length', 'time us', xMax, yMax);
  for (const r of results) {
    g.fillStyle = CATEGORY_COLORS[r.outcome] || '#000';
    g.fillRect(36 + (r.optimal / xMax) * (w - 46) - 1.5, h - 22 - (r.time_us / yMax) * (h - 34) - 1.5, 3, 3);
  }
  let y = 26;
  for (const [k, col] of Object.entries(CATEGORY_COLORS)) {
    if (!results.some((r) => r.outcome === k)) continue;
    g.fillStyle = col; g.fillRect(w - 96, y - 7, 8, 8); g.fillStyle = '#333'; g.fillText(k, w - 84, y); y += 12;
  }
  // Ratio per bucket: mean bar and worst tick, found paths only.
  const c2 = $('chartRatio'), g2 = c2.getContext('2d');
  const buckets = new Map();
  for (const r of results) {
    if (r.ratio === null || r.ratio === undefined) continue;
    if (!buckets.has(r.bucket)) buckets.set(r.bucket, []);
    buckets.get(r.bucket).push(r.ratio);
  }
  const keys = [...buckets.keys()].sort((a, b) => a - b);
  const worst = Math.max(1.0, ...keys.map((k) => Math.max(...buckets.get(k))));
  // The axis starts a little below 1, so that a bucket of optimal paths still shows its bar.
  const top = Math.max(1.05, worst * 1.01), bottom = 0.98;
  axes(g2, w, h, 'bucket', 'mean (bar) and worst (red) ratio, ' + bottom + '..' + top.toFixed(3), keys.length, top);
  const bw = (w - 46) / Math.max(1, keys.length);
  keys.forEach((k, i) => {
    const v = buckets.get(k), mean = v.reduce((a, b) => a + b, 0) / v.length, hi = Math.max(...v);
    const yOf = (r) => h - 22 - ((r - bottom) / (top - bottom)) * (h - 34);
    g2.fillStyle = '#2a8f2a';
    g2.fillRect(37 + i * bw, yOf(mean), Math.max(1, bw - 2), h - 22 - yOf(mean));
    g2.fillStyle = '#d00';
    g2.fillRect(37 + i * bw, yOf(hi) - 1, Math.max(1, bw - 2), 2);
  });
}

// ---- modes and input

function setMode(mode) {
  if (!['find', 'blocked', 'walkable', 'area', 'ring'].includes(mode)) return;
  state.mode = mode;
  for (const b of document.querySelectorAll('#modes button')) b.classList.toggle('active', b.dataset.mode === mode);
  if (state.map) saveHash();
}

function clickTile(t) {
  const [x, y] = t;
  if (state.mode === 'find') {
    const k = kindOf(x, y);
    const p = [x, y, k && k.length ? k[0] : 0];
    if (state.picking === 'from') { state.from = p; state.to = null; state.picking = 'to'; state.result = null;
      touchedImage = null; $('status').textContent = 'now click a goal'; $('from').value = pointText(p); $('to').value = ''; }
    else { state.to = p; state.picking = 'from'; $('to').value = pointText(p); runFind(); }
    state.dirty = true;
  } else if (state.mode === 'blocked' || state.mode === 'walkable') {
    const held = state.overrides.find((o) => o.x === x && o.y === y && o.kind === state.mode);
    setOverride(x, y, state.mode, held ? 0 : Number($('overrideMs').value) || 60000);
  } else if (state.mode === 'ring') {
    const k = kindOf(x, y);
    state.from = [x, y, k && k.length ? k[0] : 0];
    $('from').value = pointText(state.from);
    countRing();
  }
}

let drag = null;

canvas.addEventListener('mousedown', (ev) => {
  const [px, py] = canvasPoint(ev);
  drag = { px, py, ox: state.view.ox, oy: state.view.oy, moved: false, tile: tileAt(px, py),
    rect: state.mode === 'area' && ev.button === 0 };
  canvas.focus();
});
window.addEventListener('mousemove', (ev) => {
  const [px, py] = canvasPoint(ev);
  const t = tileAt(px, py);
  $('hover').textContent = t ? t[0] + ',' + t[1] + ': ' + describeTile(t[0], t[1]) + hoverExtra(t) : '\u00a0';
  if (!drag) return;
  if (Math.abs(px - drag.px) + Math.abs(py - drag.py) > 4) drag.moved = true;
  if (drag.rect) {
    if (drag.tile && t) { state.area = [drag.tile[0], drag.tile[1], t[0], t[1]]; state.dirty = true; }
  } else if (drag.moved) {
    state.view.ox = drag.ox + px - drag.px;
    state.view.oy = drag.oy + py - drag.py;
    state.dirty = true;
  }
});
window.addEventListener('mouseup', (ev) => {
  if (!drag) return;
  const d = drag;
  drag = null;
  const t = tileAt(...canvasPoint(ev));
  if (d.rect && d.tile) {
    const a = t ? [d.tile[0], d.tile[1], t[0], t[1]] : [d.tile[0], d.tile[1], d.tile[0], d.tile[1]];
    state.area = a;
    countSteps({ area: a.join(',') }, 'area ' + a.join(','));
  } else if (!d.moved && t && ev.target === canvas) {
    clickTile(t);
  }
});
canvas.addEventListener('wheel', (ev) => {
  ev.preventDefault();
  const [px, py] = canvasPoint(ev);
  zoomAt(px, py, Math.exp(-ev.deltaY * 0.0015));
}, { passive: false });

function hoverExtra(t) {
  const parts = [];
  for (const o of state.overrides) if (o.x === t[0] && o.y === t[1]) parts.push(o.kind);
  const r = state.result;
  if (r && r.points) {
    const i = r.points.findIndex((p) => p[0] === t[0] && p[1] === t[1]);
    if (i >= 0) parts.push('path point ' + (i + 1) + ' at z ' + r.points[i][2] + ' (' + layerOf(r.points[i]) + ')');
  }
  const h = state.heat.find((e) => e[0] === t[0] && e[1] === t[1]);
  if (h) parts.push(h[3] < 0 ? 'unreachable' : h[3] + ' steps');
  return parts.length ? '; ' + parts.join('; ') : '';
}

document.addEventListener('keydown', (ev) => {
  if (ev.target instanceof HTMLInputElement && ev.key !== 'Escape') return;
  const keys = { f: 'find', b: 'blocked', w: 'walkable', a: 'area', r: 'ring' };
  const k = ev.key.toLowerCase();
  if (keys[k] && !ev.ctrlKey && !ev.metaKey && !ev.altKey) setMode(keys[k]);
  else if (k === 'enter') runFind();
  else if (k === 'p') playWalk();
  else if (k === ' ') { ev.preventDefault(); togglePause(); }
  else if (k === 't') { $('showTouched').checked = !$('showTouched').checked; state.dirty = true; saveHash(); }
  else if (k === 'c') clearOverrides();
  else if (k === 'escape') cancelJob();
  else if (k === '0') fit();
  else if (k === '+' || k === '=') zoomAt(canvas.width / 2, canvas.height / 2, 1.25);
  else if (k === '-') zoomAt(canvas.width / 2, canvas.height / 2, 0.8);
});

for (const b of document.querySelectorAll('#modes button')) b.addEventListener('click', () => setMode(b.dataset.mode));
$('query').addEventListener('submit', (ev) => {
  ev.preventDefault();
  const from = parsePoint($('from').value), to = parsePoint($('to').value);
  if (!from || !to) { $('status').textContent = 'from and to are X,Y or X,Y,Z'; return; }
  state.from = from;
  state.to = to;
  runFind();
});
$('showTouched').addEventListener('change', () => { state.dirty = true; saveHash(); });
$('showWindow').addEventListener('change', () => { state.dirty = true; });
$('clearOverrides').addEventListener('click', clearOverrides);
$('walkPlay').addEventListener('click', playWalk);
$('walkPause').addEventListener('click', togglePause);
$('ringRun').addEventListener('click', countRing);
$('jobCancel').addEventListener('click', cancelJob);
$('runAll').addEventListener('click', runAll);
for (const th of document.querySelectorAll('#scenTable th')) {
  th.addEventListener('click', () => {
    const key = th.dataset.key;
    state.scenSort = { key, up: state.scenSort.key === key ? !state.scenSort.up : true };
    renderScenarios();
  });
}
window.addEventListener('resize', () => { resize(); });
setInterval(() => {
  if (!state.overrides.length) return;
  renderOverrides();
  if (Date.now() - state.overridesAt > 5000) api('/api/overrides').then(takeOverrides, () => {});
}, 1000);

// For tests and the console: the state, and where a tile lies on the canvas.
window.vexalView = { state, tileToCanvas, timing, ready: false };

(async function start() {
  resize();
  requestAnimationFrame(frame);
  try {
    await loadMap();
    loadHash();
    const m = state.map;
    if (!state.from && m.start) state.from = m.start;
    takeOverrides(await api('/api/overrides'));
    await loadScenarios();
    if (state.from && state.to) await runFind();
    state.dirty = true;
  } catch (e) {
    $('status').textContent = 'error: ' + e.message;
  }
  window.vexalView.ready = true;
})();
