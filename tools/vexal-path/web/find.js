// The query panel: start, goal and options, the find request, and the answer's status and figures.
import { Sequence, api, queryString } from './api.js';
import { counted, fmt } from './text.js';

const $ = (id) => document.getElementById(id);

export function pointText(p) { return p ? p.join(',') : ''; }

// "X,Y" or "X,Y,Z" (z may be negative), else null.
export function parsePoint(text) {
  const m = /^\s*(\d+)\s*,\s*(\d+)\s*(?:,\s*(-?\d+)\s*)?$/.exec(text || '');
  return m ? [Number(m[1]), Number(m[2])].concat(m[3] === undefined ? [] : [Number(m[3])]) : null;
}

// One status line that names what happened once: for -1 the server's reason says why there is
// no path ("outside the search window (...)"), so it stands in place of the bare status name.
export function statusText(r) {
  const why = r.status === -1 && r.reason ? r.reason : r.status_name;
  return { text: 'status ' + r.status + ': ' + why, bad: r.status < 0 };
}

// [name, value] rows for the answer's figures; layerOf tells where a path point lies.
export function findFigures(r, layerOf) {
  const rows = [];
  const points = r.points || [];
  rows.push(['points', String(points.length)]);
  rows.push(['length', r.length === null || r.length === undefined ? '-'
    : fmt(r.length, 4) + ' (' + fmt(r.length_1_4, 1) + ' at 1.4 per diagonal)']);
  let time = fmt(r.time_us / 1000, 3) + ' ms';
  if (r.first_call) time += ' (the process\'s first search: includes setting up the grid)';
  rows.push(['time', time]);
  if (r.tile_data)
    rows.push(['host calls', r.host_calls + ' (' + r.tile_data.handed_out + ' tile data handed out, ' +
      r.tile_data.released + ' released)']);
  if (r.touched) rows.push(['asked about', counted(r.touched.count, 'tile')]);
  rows.push(['window', r.window ? r.window.side + ' x ' + r.window.side + ' at ' + r.window.x0 + ',' + r.window.y0 : 'none']);
  const layers = points.map(layerOf);
  const deck = layers.filter((l) => l === 'deck').length, under = layers.filter((l) => l === 'under').length;
  if (deck || under) rows.push(['layers', deck + ' on a deck, ' + under + ' under a deck']);
  for (const n of r.notes || []) rows.push(['note', n]);
  if (r.problem) rows.push(['warning', r.problem]);
  if (r.ratio !== undefined) rows.push(['ratio', fmt(r.ratio, 4) + ' (optimal ' + fmt(r.optimal, 4) + ')']);
  return rows;
}

const FRAGMENT_KEYS = ['from', 'to', 'distance', 'z_tolerance', 'step_flag', 'turn_flag', 'mode', 'touched'];

// The page's state in its URL fragment, keys in a fixed order so that equal states give equal text.
export function encodeFragment(f) {
  const q = {};
  for (const k of FRAGMENT_KEYS) if (f[k] !== undefined && f[k] !== null && f[k] !== '') q[k] = f[k];
  return '#' + queryString(q);
}

export function decodeFragment(hash) {
  const h = new URLSearchParams(String(hash || '').replace(/^#/, ''));
  const f = {};
  for (const k of FRAGMENT_KEYS) if (h.has(k)) f[k] = h.get(k);
  if (f.from !== undefined) f.from = parsePoint(f.from);
  if (f.to !== undefined) f.to = parsePoint(f.to);
  return f;
}

export class FindPanel {
  // hooks: map() -> TileMap, onPoints(from, to), onResult(r|null), onQuery(history), chooseFloor(tile, kind, cx, cy)
  constructor(hooks) {
    this.hooks = hooks;
    this.from = this.to = this.result = null;
    this.picking = 'from';
    this.pendingAt = null;  // performance.now() when the last find was asked
    this.requests = new Sequence();  // a quick second query's answer is not overwritten by the first's
    $('query').addEventListener('submit', (ev) => {
      ev.preventDefault();
      const from = parsePoint($('from').value), to = parsePoint($('to').value);
      if (!from || !to) { this.say('from and to are X,Y or X,Y,Z', true); return; }
      this.setPoints(from, to);
      this.run();
    });
  }

  options() {
    return {
      distance: Number($('distance').value) || 0,
      z_tolerance: Number($('zTolerance').value) || 0,
      step_flag: $('stepFlag').checked ? 1 : 0,
      turn_flag: $('turnFlag').checked ? 1 : 0,
    };
  }

  // The query's part of the fragment.
  fragment() {
    return Object.assign({ from: pointText(this.from), to: pointText(this.to) }, this.options());
  }

  applyFragment(f) {
    if (f.distance !== undefined) $('distance').value = f.distance;
    if (f.z_tolerance !== undefined) $('zTolerance').value = f.z_tolerance;
    $('stepFlag').checked = f.step_flag === '1';
    $('turnFlag').checked = f.turn_flag === '1';
    this.setPoints(f.from || null, f.to || null);
  }

  setPoints(from, to) {
    this.from = from;
    this.to = to;
    $('from').value = pointText(from);
    $('to').value = pointText(to);
    this.hooks.onPoints(from, to);
  }

  say(text, bad) {
    $('status').textContent = text;
    $('status').classList.toggle('bad', !!bad);
  }

  clear() {
    this.result = null;
    $('figures').textContent = '';
    this.hooks.onResult(null);
  }

  // A click in find mode: the first picks the start, the second the goal and runs the query.
  // A tile with several floors asks which one.
  async clickTile(t, clientX, clientY) {
    const kind = this.hooks.map().kindAt(t[0], t[1]);
    let z = kind && kind.length ? kind[0] : 0;
    if (kind && kind.length > 1) {
      z = await this.hooks.chooseFloor(t, kind, clientX, clientY);
      if (z === null) return;
    }
    const p = [t[0], t[1], z];
    if (this.picking === 'from') {
      this.picking = 'to';
      this.setPoints(p, null);
      this.clear();
      this.say('now click a goal');
    } else {
      this.picking = 'from';
      this.setPoints(this.from, p);
      await this.run();
    }
  }

  // how.history: 'replace' when the query is no new step of the user's (start-up, Back).
  async run(how = {}) {
    if (!this.from || !this.to) return;
    this.hooks.onQuery(how.history);
    this.say('searching...');
    const n = this.requests.begin();
    try {
      const q = Object.assign({ from: pointText(this.from), to: pointText(this.to) }, this.options());
      const t0 = performance.now();
      const r = await api('/api/find?' + queryString(q));
      if (!this.requests.latest(n)) return;
      this.pendingAt = t0;
      this.show(r);
    } catch (e) {
      if (!this.requests.latest(n)) return;
      this.clear();  // the last answer is not this query's
      this.say('error: ' + e.message, true);
    }
  }

  show(r) {
    this.result = r;
    this.setPoints(r.from, r.to);
    const st = statusText(r);
    this.say(st.text, st.bad);
    const dl = $('figures');
    dl.textContent = '';
    for (const [name, value] of findFigures(r, (p) => this.hooks.map().layerOf(p))) {
      const dt = document.createElement('dt'), dd = document.createElement('dd');
      dt.textContent = name;
      dd.textContent = value;
      dl.append(dt, dd);
    }
    this.hooks.onResult(r);
  }
}
