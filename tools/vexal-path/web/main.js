// The page of `vexal-path view`: wires the map canvas and the panels together, and keeps the
// query in the URL's fragment, one history entry per query.
import { api, JobSlot } from './api.js';
import { MapCanvas } from './draw.js';
import { FindPanel, decodeFragment, encodeFragment, pointText } from './find.js';
import { TileMap, floorChoices, mapTitle } from './map.js';
import { OverridesPanel } from './overrides.js';
import { ScenarioPanel } from './scenarios.js';
import { StepsPanel } from './steps.js';
import { WalkPlayer } from './walk.js';

const $ = (id) => document.getElementById(id);
const MODES = ['find', 'blocked', 'walkable', 'area', 'ring'];

let map = null;
let mode = 'find';
// Milliseconds since the page's start until the map was first drawn, and from a find's request
// to its answer being drawn (with the search's own time): the figures the docs quote.
const timing = { mapDrawn: null, find: null };

const canvas = new MapCanvas($('map'), {
  onHover: (t) => { $('hover').textContent = t ? t[0] + ',' + t[1] + ': ' + map.describe(t[0], t[1]) + hoverExtra(t) : '\u00a0'; },
  onClick: (t, cx, cy) => clickTile(t, cx, cy),
  onArea: (a) => steps.countArea(a),
  dragsArea: () => mode === 'area',
});
const jobs = new JobSlot((running) => { $('jobCancel').disabled = !running; });

let findTicket = 0;  // the override list's ticket of the find under way
const findPath = () => (find.result && find.result.points ? { start: find.result.from, points: find.result.points } : null);

const find = new FindPanel({
  map: () => map,
  onPoints: (from, to) => { canvas.set('from', from); canvas.set('to', to); },
  onQuery: (how) => { walk.stop(true); writeFragment(how !== 'replace'); findTicket = overrides.ticket(); },
  onResult: (r) => {
    canvas.set('path', findPath());
    canvas.set('window', r ? r.window : null);
    canvas.setTouched(r ? r.touched : null);
    if (!r) return;
    overrides.take(r, findTicket);
    const asked = find.pendingAt;
    find.pendingAt = null;
    if (asked !== null)
      canvas.afterDraw.push(() => { timing.find = { drawn: performance.now() - asked, search: r.time_us / 1000 }; });
  },
  chooseFloor,
});

const overrides = new OverridesPanel({
  onShow: (views) => canvas.set('overrides', views),
  // A change seen from another client re-runs the query too, unless a walk is being replayed.
  onChanged: () => { if (!walk.playing) find.run({ history: 'replace' }); },
  onError: (e) => find.say('error: ' + e.message, true),
});

const walk = new WalkPlayer({
  query: () => (find.from && find.to ? Object.assign({ from: pointText(find.from), to: pointText(find.to) }, find.options()) : null),
  onPath: (start, points) => canvas.set('path', points ? { start, points } : findPath()),
  onWalker: (p) => canvas.set('walker', p),
  onAnswer: (w, ticket) => overrides.take(w, ticket),
  ticket: () => overrides.ticket(),
});

const steps = new StepsPanel({
  from: () => find.from,
  flags: () => { const o = find.options(); return { step_flag: o.step_flag, turn_flag: o.turn_flag }; },
  map: () => map,
  onHeat: (records, max) => canvas.setHeat(records, max),
  onArea: (a) => canvas.set('area', a),
}, jobs);

const scenarios = new ScenarioPanel({
  onPick: (r) => { walk.stop(true); find.show(r); writeFragment(true); },
  onError: (e) => find.say('error: ' + e.message, true),
}, jobs);

// ---- the fragment and the history

function fragment() {
  return encodeFragment(Object.assign(find.fragment(), { mode, touched: $('showTouched').checked ? 1 : 0 }));
}

// A new query gets its own history entry, so that Back shows the one before; a change of mode
// or layer only rewrites the current one.
function writeFragment(push) {
  const f = fragment();
  if (f === location.hash) return;
  if (push) history.pushState(null, '', f);
  else history.replaceState(null, '', f);
}

// The state a fragment names; what it leaves out is the map's marked start and goal.
function applyFragment(hash) {
  const f = decodeFragment(hash);
  if (!f.from && map.info.start) f.from = map.info.start;
  if (!f.to && map.info.goal) f.to = map.info.goal;
  find.applyFragment(f);
  find.picking = 'from';
  if (f.touched !== undefined) { $('showTouched').checked = f.touched === '1'; canvas.set('showTouched', f.touched === '1'); }
  setMode(f.mode && MODES.includes(f.mode) ? f.mode : 'find', false);
}

// Back, Forward, or a fragment pasted into the address bar of the open tab.
window.addEventListener('hashchange', () => {
  if (!map || location.hash === fragment()) return;
  applyFragment(location.hash);
  if (find.from && find.to) find.run({ history: 'replace' });
  else find.clear();
});

// ---- modes and input

function setMode(m, write = true) {
  if (!MODES.includes(m)) return;
  mode = m;
  for (const b of document.querySelectorAll('#modes button')) b.classList.toggle('active', b.dataset.mode === m);
  if (map && write) writeFragment(false);
}

let pendingFloor = null;

// Asks which floor of a tile a click means, next to the click; resolves to a height or null.
function chooseFloor(t, kind, clientX, clientY) {
  if (pendingFloor) pendingFloor(null);
  const box = $('floorPick'), stage = $('stage').getBoundingClientRect();
  box.textContent = '';
  const title = document.createElement('div');
  title.textContent = t[0] + ',' + t[1] + ': which floor?';
  box.append(title);
  return new Promise((resolve) => {
    const done = (z) => { pendingFloor = null; box.hidden = true; resolve(z); };
    pendingFloor = done;
    for (const c of floorChoices(kind)) {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = c.label;
      b.dataset.z = c.z;
      b.addEventListener('click', () => done(c.z));
      box.append(b);
    }
    box.hidden = false;
    box.style.left = Math.min(clientX - stage.left + 8, stage.width - box.offsetWidth - 4) + 'px';
    box.style.top = Math.min(clientY - stage.top + 8, stage.height - box.offsetHeight - 4) + 'px';
    box.querySelector('button').focus();
  });
}

async function clickTile(t, cx, cy) {
  if (pendingFloor) pendingFloor(null);  // a click elsewhere answers an open floor chooser
  const [x, y] = t;
  if (mode === 'find') {
    await find.clickTile(t, cx, cy);
  } else if (mode === 'blocked' || mode === 'walkable') {
    overrides.set(x, y, mode, overrides.held(x, y, mode) ? 0 : Number($('overrideMs').value) || 60000);
  } else if (mode === 'ring') {
    const kind = map.kindAt(x, y);
    const z = kind && kind.length > 1 ? await chooseFloor(t, kind, cx, cy) : kind && kind.length ? kind[0] : 0;
    if (z === null) return;
    // The ring is counted around the walker: the old query's path no longer fits.
    walk.stop(true);
    find.setPoints([x, y, z], find.to);
    find.clear();
    find.say('ring around ' + x + ',' + y + ',' + z);
    writeFragment(false);
    steps.countRing();
  }
}

function hoverExtra(t) {
  const parts = [];
  for (const v of overrides.at(t[0], t[1])) parts.push(v.kind + (v.inForce ? '' : ' (lapsed)'));
  const r = find.result;
  if (r && r.points) {
    const i = r.points.findIndex((p) => p[0] === t[0] && p[1] === t[1]);
    if (i >= 0) parts.push('path point ' + (i + 1) + ' at z ' + r.points[i][2] + ' (' + map.layerOf(r.points[i]) + ')');
  }
  const h = steps.at(t[0], t[1]);
  if (h) parts.push(h[3] < 0 ? 'unreachable' : h[3] + ' steps');
  return parts.length ? '; ' + parts.join('; ') : '';
}

document.addEventListener('keydown', (ev) => {
  const k = ev.key.toLowerCase();
  if (k === 'escape' && pendingFloor) { pendingFloor(null); return; }
  if (ev.target instanceof HTMLInputElement && k !== 'escape') return;
  if (ev.target instanceof HTMLButtonElement && (k === 'enter' || k === ' ')) return;  // the button's own
  if (ev.ctrlKey || ev.metaKey || ev.altKey) return;
  const keys = { f: 'find', b: 'blocked', w: 'walkable', a: 'area', r: 'ring' };
  if (keys[k]) setMode(keys[k]);
  else if (k === 'enter') find.run();
  else if (k === 'p') walk.play();
  else if (k === ' ') { ev.preventDefault(); walk.togglePause(); }
  else if (k === 't') { $('showTouched').checked = !$('showTouched').checked; touchedChanged(); }
  else if (k === 'c') overrides.clear();
  else if (k === 'h') steps.clear();
  else if (k === 'escape') jobs.cancel();
  else if (k === '0') canvas.fit();
  else if (k === '+' || k === '=') canvas.zoomBy(1.25);
  else if (k === '-') canvas.zoomBy(0.8);
});

function touchedChanged() {
  canvas.set('showTouched', $('showTouched').checked);
  writeFragment(false);
}

for (const b of document.querySelectorAll('#modes button')) b.addEventListener('click', () => setMode(b.dataset.mode));
$('showTouched').addEventListener('change', touchedChanged);
$('showWindow').addEventListener('change', () => canvas.set('showWindow', $('showWindow').checked));
$('jobCancel').addEventListener('click', () => jobs.cancel());
window.addEventListener('resize', () => canvas.resize());

// For tests and the console: read-only looks at the panels, and where a tile lies on the canvas.
window.vexalView = {
  ready: false,
  timing,
  get map() { return map; },
  get result() { return find.result; },
  get heat() { return steps.records; },
  get overrides() { return overrides.views(); },
  get scenarioRows() { return scenarios.rows.length; },
  drawn: () => !canvas.dirty,
  tileToCanvas: (x, y) => canvas.tileToCanvas(x, y),
  scale: () => canvas.view.scale,
};

(async function start() {
  canvas.resize();
  try {
    const m = await api('/api/map');
    map = new TileMap(m);
    canvas.setMap(map);
    canvas.afterDraw.push(() => { timing.mapDrawn = performance.now(); });
    $('mapTitle').textContent = mapTitle(m);
    applyFragment(location.hash);
    overrides.take(await api('/api/overrides'));
    if (m.scenarios) await scenarios.load();
    if (find.from && find.to) await find.run({ history: 'replace' });
  } catch (e) {
    find.say('error: ' + e.message, true);
  }
  window.vexalView.ready = true;
})();
