// Unit tests of the page's pure functions, run in the browser the page runs in. Results go to
// window.unitResults for the driver and to the page's text for a person.
import { Sequence, queryString, splitLines } from '/web/api.js';
import {
  HEAT_STOPS, HEAT_UNREACHABLE, fitView, heatColor, heatTileColor, pathPieces, tileAt, tileToCanvas, zoomView,
} from '/web/draw.js';
import { decodeFragment, encodeFragment, findFigures, parsePoint, statusText } from '/web/find.js';
import { MAP_COLORS, TileMap, decodeBase64, floorChoices, mapTitle, unpack } from '/web/map.js';
import { overrideView, overridesOf, sameTiles } from '/web/overrides.js';
import { chartLayout, loadAllScenarios, runSummary, sortRows, visibleRows } from '/web/scenarios.js';
import { stepsSummary, tallyRecords } from '/web/steps.js';
import { counted, wrapText } from '/web/text.js';
import { walkSummary } from '/web/walk.js';

const tests = [];
const test = (name, fn) => tests.push({ name, fn });

class Failure extends Error {}
const show = (v) => JSON.stringify(v, (k, x) => (x instanceof Uint32Array ? Array.from(x) : x));
function eq(got, want, what) {
  if (show(got) !== show(want)) throw new Failure((what ? what + ': ' : '') + 'got ' + show(got) + ', want ' + show(want));
}
function ok(cond, what) { if (!cond) throw new Failure(what); }
function throws(fn, pattern, what) {
  try { fn(); } catch (e) { if (pattern.test(e.message)) return; throw new Failure(what + ': threw ' + e.message); }
  throw new Failure(what + ': did not throw');
}
const near = (a, b, eps = 1e-9) => Math.abs(a - b) <= eps;
const dist = (a, b) => Math.hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);

// The server's packing (least significant bit first), written out again to check the decoder.
function pack(ids, bits) {
  const bytes = new Uint8Array(Math.ceil(ids.length * bits / 8));
  let pos = 0;
  for (const id of ids) for (let b = 0; b < bits; b++, pos++) if (id / 2 ** b & 1) bytes[pos >> 3] |= 1 << (pos & 7);
  return bytes;
}
const base64 = (bytes) => btoa(String.fromCharCode(...bytes));

// A 4 x 2 map: no data, wall, floor 0, and a bridge (floors 0 and 6).
//   row 0: nodata wall floor bridge
//   row 1: floor  floor floor bridge
function smallMap(extra) {
  const ids = [0, 1, 2, 3, 2, 2, 2, 3];
  return new TileMap(Object.assign({ width: 4, height: 2, format: 'vexal-map', climb: 2, kinds: [null, [], [0], [0, 6]],
    bits: 2, tiles: base64(pack(ids, 2)) }, extra));
}

// ---- the map decoder

test('the decoder reads a hand-packed 3-bit stream that crosses byte edges', () => {
  eq(unpack(new Uint8Array([0xd1, 0x58]), 3, 5), new Uint32Array([1, 2, 3, 4, 5]));
});

test('the decoder reads back what the server packs, for every width a palette needs', () => {
  for (const bits of [1, 2, 3, 5, 7, 8, 9, 13, 16, 17, 24]) {
    const ids = Array.from({ length: 97 }, (_, i) => (i * 2654435761) % 2 ** bits);
    eq(unpack(pack(ids, bits), bits, ids.length), new Uint32Array(ids), bits + ' bits');
  }
});

test('a tile stream shorter than the map is refused, not read as zeros', () => {
  throws(() => unpack(new Uint8Array([0xff]), 3, 3), /end after 2 of 3/, 'short stream');
  throws(() => new TileMap({ width: 2, height: 2, kinds: [[0]], bits: 1, tiles: base64([0b1010]) }),
    /kind 1 of 1/, 'index past the palette');
});

test('base64 decodes every byte value', () => {
  const all = Uint8Array.from({ length: 256 }, (_, i) => i);
  eq(Array.from(decodeBase64(base64(all))), Array.from(all));
});

test('a tile map answers kinds, names and path layers by coordinate', () => {
  const m = smallMap();
  eq([m.kindAt(0, 0), m.kindAt(1, 0), m.kindAt(2, 0), m.kindAt(3, 1)], [null, [], [0], [0, 6]]);
  eq([m.kindAt(-1, 0), m.kindAt(4, 0), m.kindAt(0, 2)], [null, null, null], 'off the map');
  eq([m.describe(0, 0), m.describe(1, 0), m.describe(2, 0), m.describe(3, 0)],
    ['no data', 'wall', 'floor 0', 'floors 0, 6']);
  eq([m.layerOf([2, 0, 0]), m.layerOf([3, 0, 6]), m.layerOf([3, 0, 0])], ['ground', 'deck', 'under']);
  eq([m.lo, m.hi], [0, 6]);
  const p = m.palette();
  eq([p[0], p[1]], [MAP_COLORS.nodata, MAP_COLORS.wall]);
});

test('a map title names climb only where heights mean something', () => {
  eq(mapTitle({ name: 'arena', width: 40, height: 20, format: 'vexal-map', climb: 2 }), 'arena (40 x 20, vexal-map, climb 2)');
  eq(mapTitle({ file: 'maze.map', width: 512, height: 512, format: 'octile', climb: 2 }), 'maze.map (512 x 512, octile)');
});

test('a bridge tile offers its deck first, then what lies under it', () => {
  eq(floorChoices([0, 6]), [{ z: 6, label: 'z 6 (deck)' }, { z: 0, label: 'z 0 (under the deck)' }]);
  eq(floorChoices([3]), [{ z: 3, label: 'z 3' }]);
  eq([floorChoices([]), floorChoices(null)], [[], []]);
});

// ---- the view transform

test('a tile maps to a canvas pixel and back, at any zoom and offset', () => {
  const views = [fitView(800, 600, 40, 20), fitView(300, 900, 512, 512), { scale: 37.5, ox: -1234.5, oy: 77 },
    { scale: 0.05, ox: 3, oy: 4 }];
  for (const v of views)
    for (const [x, y] of [[0, 0], [39, 19], [17, 3]]) eq(tileAt(v, ...tileToCanvas(v, x, y), 512, 512), [x, y], show(v));
});

test('a pixel off the map is no tile, right at the edges too', () => {
  const v = { scale: 10, ox: 0, oy: 0 };
  eq([tileAt(v, -0.01, 5, 4, 2), tileAt(v, 40, 5, 4, 2), tileAt(v, 5, 20, 4, 2), tileAt(v, 39.99, 19.99, 4, 2)],
    [null, null, null, [3, 1]]);
});

test('fitting centres the map and keeps it inside the canvas', () => {
  const v = fitView(1000, 500, 40, 20);
  ok(near(v.ox * 2 + 40 * v.scale, 1000) && near(v.oy * 2 + 20 * v.scale, 500), 'centred ' + show(v));
  ok(v.ox >= 0 && v.oy >= 0, 'inside ' + show(v));
});

test('zooming keeps the map point under the cursor, and the scale in bounds', () => {
  const v = { scale: 4, ox: 10, oy: 20 };
  const before = [(123 - v.ox) / v.scale, (45 - v.oy) / v.scale];
  const z = zoomView(v, 123, 45, 2.5);
  ok(near((123 - z.ox) / z.scale, before[0]) && near((45 - z.oy) / z.scale, before[1]), 'point moved ' + show(z));
  eq([zoomView(v, 0, 0, 1e6).scale, zoomView(v, 0, 0, 1e-6).scale], [64, 0.05]);
});

// ---- the path's pieces

test('a deck\'s marks start and end at the deck\'s tile edges', () => {
  const m = smallMap();
  // From 2,0 across the bridge column 3 (rows 0 and 1) and back to 2,1.
  const pieces = pathPieces([2, 0, 0], [[3, 0, 6], [3, 1, 6], [2, 1, 0]], (p) => m.layerOf(p));
  eq(pieces.map((p) => p.layer), ['ground', 'deck', 'deck', 'ground']);
  const deck = pieces.filter((p) => p.layer === 'deck').flatMap((p) => p.line);
  eq([Math.min(...deck.map((q) => q[0])), Math.max(...deck.map((q) => q[0]))], [3, 3.5], 'deck x from its west edge');
  eq([Math.min(...deck.map((q) => q[1])), Math.max(...deck.map((q) => q[1]))], [0.5, 1.5], 'deck y');
  for (let i = 1; i < pieces.length; i++)
    eq(pieces[i].line[0], pieces[i - 1].line[pieces[i - 1].line.length - 1], 'piece ' + i + ' joins the last');
});

test('a diagonal path is cut at the shared corner; a path of no moves has no pieces', () => {
  const pieces = pathPieces([0, 0, 0], [[1, 1, 0]], () => 'ground');
  eq(pieces.map((p) => p.line), [[[0.5, 0.5], [1, 1]], [[1, 1], [1.5, 1.5]]]);
  eq([pathPieces([0, 0, 0], [], () => 'ground'), pathPieces([0, 0, 0], null, () => 'ground')], [[], []]);
});

// ---- colour scales

test('the heat scale runs from its first stop to its last and clamps outside', () => {
  eq([heatColor(0, 50), heatColor(50, 50), heatColor(500, 50), heatColor(-3, 50)],
    [HEAT_STOPS[0], HEAT_STOPS[3], HEAT_STOPS[3], HEAT_STOPS[0]]);
  eq(heatColor(7, 0), HEAT_STOPS[0], 'every tile at the start');
});

test('unreachable floors stand apart from every colour of the scale and from walls', () => {
  let closest = Infinity;
  for (let i = 0; i <= 100; i++) closest = Math.min(closest, dist(heatColor(i, 100), HEAT_UNREACHABLE));
  ok(closest > 90, 'unreachable is ' + closest.toFixed(0) + ' from the scale');
  ok(dist(HEAT_UNREACHABLE, MAP_COLORS.wall) > 90 && dist(HEAT_UNREACHABLE, MAP_COLORS.nodata) > 90, 'near a wall');
});

test('walls and tiles without data keep the map\'s colour in the heat map', () => {
  eq([heatTileColor([], -1, 9), heatTileColor(null, -1, 9), heatTileColor([0], -1, 9), heatTileColor([0], 9, 9)],
    [null, null, HEAT_UNREACHABLE, HEAT_STOPS[3]]);
});

test('a count\'s summary tells walls from unreachable floors, and counts nouns right', () => {
  const m = smallMap();
  const records = [[0, 0, 0, -1], [1, 0, 0, -1], [2, 0, 0, 0], [3, 0, 0, -1], [2, 1, 0, 1]];
  const t = tallyRecords(records, (x, y) => m.kindAt(x, y));
  eq(t, { reached: 2, unreachable: 1, walls: 2, max: 1 });
  eq(stepsSummary('area 0,0,3,1', { state: 'cancelled', done: 5, total: 8, time_us: 1500 }, t),
    'area 0,0,3,1: cancelled after 5 of 8 tiles, 2 reached (at most 1 step), 1 unreachable floor, 2 walls or no data, 2 ms');
});

// ---- the status line and the figures

test('the status line says why once, and never twice the same word', () => {
  const rows = [
    [{ status: 34, status_name: 'found' }, 'status 34: found', false],
    [{ status: -1, status_name: 'unreachable', reason: 'outside the search window (348 x 348 tiles at 0,0)' },
      'status -1: outside the search window (348 x 348 tiles at 0,0)', true],
    [{ status: -1, status_name: 'unreachable', reason: 'unreachable' }, 'status -1: unreachable', true],
    [{ status: -1, status_name: 'unreachable' }, 'status -1: unreachable', true],
    [{ status: -3, status_name: 'refused: too far', reason: 'refused: too far' }, 'status -3: refused: too far', true],
    [{ status: 0, status_name: 'already at the goal' }, 'status 0: already at the goal', false],
  ];
  for (const [r, text, bad] of rows) eq(statusText(r), { text, bad }, show(r));
});

test('the figures count their nouns and mark a first search', () => {
  const r = { points: [[1, 1, 0]], length: 1, length_1_4: 1, time_us: 701, host_calls: 9,
    tile_data: { handed_out: 3, released: 3 }, touched: { count: 1 }, window: null, notes: [], first_call: true };
  const f = Object.fromEntries(findFigures(r, () => 'ground'));
  eq([f['asked about'], f.window], ['1 tile', 'none']);
  ok(/first search/.test(f.time), 'time: ' + f.time);
  ok(!('layers' in f), 'no layers row on the ground');
});

// ---- the fragment

test('a fragment survives encoding and decoding, keys in a fixed order', () => {
  const f = { mode: 'find', to: '36,3,6', from: '3,3,0', distance: 2, z_tolerance: 0, step_flag: 1, turn_flag: 0, touched: 1 };
  const text = encodeFragment(f);
  eq(text, '#from=3%2C3%2C0&to=36%2C3%2C6&distance=2&z_tolerance=0&step_flag=1&turn_flag=0&mode=find&touched=1');
  const back = decodeFragment(text);
  eq([back.from, back.to, back.distance, back.mode], [[3, 3, 0], [36, 3, 6], '2', 'find']);
  eq(decodeFragment(''), {});
  eq(decodeFragment('#from=1,2&junk=3').from, [1, 2], 'pasted by hand, unencoded');
});

test('points parse as X,Y or X,Y,Z and nothing else', () => {
  const rows = [['3,3', [3, 3]], [' 24 , 8 , 6 ', [24, 8, 6]], ['1,2,-1', [1, 2, -1]], ['1', null], ['1,2,3,4', null],
    ['-1,2', null], ['a,b', null], ['', null], [undefined, null]];
  for (const [text, want] of rows) eq(parsePoint(text), want, show(text));
});

test('query strings escape keys and values', () => {
  eq(queryString({ from: '1,2', 'a b': '&=' }), 'from=1%2C2&a%20b=%26%3D');
});

// ---- overrides

test('an override stands as its time and kind say', () => {
  const rows = [
    [{ x: 1, y: 2, kind: 'blocked', ms_left: 5000 }, 1000, { lapsed: false, inForce: true, text: 'blocked 1,2: 4 s left' }],
    [{ x: 1, y: 2, kind: 'blocked', ms_left: 5000 }, 6000, { lapsed: true, inForce: false,
      text: 'blocked 1,2: lapsed: no longer blocks a search' }],
    [{ x: 1, y: 2, kind: 'blocked', ms_left: 0, lapsed: true }, 0, { lapsed: true, inForce: false }],
    [{ x: 4, y: 5, kind: 'walkable', ms_left: 10, lapsed: false }, 20, { lapsed: true, inForce: true,
      text: 'walkable 4,5: lapsed, still walkable until the next walkable change' }],
  ];
  for (const [o, elapsed, want] of rows) {
    const v = overrideView(o, elapsed);
    for (const k of Object.keys(want)) eq(v[k], want[k], show(o) + ' after ' + elapsed + ' ms: ' + k);
  }
});

test('the override list is found in every answer that carries one, and only there', () => {
  const one = [{ x: 1, y: 1, kind: 'blocked', ms_left: 1 }];
  eq([overridesOf({ overrides: one }), overridesOf(one), overridesOf({ overrides: { overrides: one } })], [one, one, one]);
  eq([overridesOf({ status: 3 }), overridesOf(null), overridesOf({ overrides: 'x' })], [null, null, null]);
  eq([sameTiles(one, [{ x: 1, y: 1, kind: 'blocked', ms_left: 99 }]), sameTiles(one, [{ x: 1, y: 1, kind: 'walkable' }]),
    sameTiles(one, [])], [true, false, false]);
});

// ---- scenarios

test('sorting puts rows without a value last in both directions', () => {
  const rows = [{ index: 0, ratio: 1.2 }, { index: 1 }, { index: 2, ratio: 1.0 }, { index: 3, ratio: 1.2 }, { index: 4, ratio: null }];
  eq(sortRows(rows, 'ratio', true).map((r) => r.index), [2, 0, 3, 1, 4]);
  eq(sortRows(rows, 'ratio', false).map((r) => r.index), [0, 3, 2, 1, 4]);
});

test('the rows in sight cover the scroll position, the last row included', () => {
  eq(visibleRows(0, 160, 16, 9730, 0), [0, 10]);
  eq(visibleRows(9720 * 16, 160, 16, 9730, 0), [9720, 9730]);
  eq(visibleRows(0, 160, 16, 3), [0, 3]);
  eq(visibleRows(1e9, 160, 16, 3), [3, 3], 'past the end');
});

test('every scenario is loaded, whether the server pages them or not', async () => {
  const all = Array.from({ length: 9730 }, (_, index) => ({ index }));
  const paged = (offset) => {
    const from = offset === null ? 0 : offset;
    return Promise.resolve({ file: 'maze.scen', total: all.length, offset: from, scenarios: all.slice(from, from + 2000) });
  };
  const whole = () => Promise.resolve({ file: 'maze.scen', scenarios: all });
  for (const get of [paged, whole]) {
    const s = await loadAllScenarios(get);
    eq([s.rows.length, s.rows[9729].index, s.total], [9730, 9729, 9730]);
  }
});

test('a run\'s summary counts every result it gave, over its parts', () => {
  const results = new Map([[0, { outcome: 'found' }], [1, { outcome: 'found' }], [2, { outcome: 'unreachable' }]]);
  eq(runSummary({ state: 'complete', total: 3, counts: { unreachable: 1 } }, results),
    'complete: 3 of 3; found 2, unreachable 1');
});

test('chart labels wrap to stay inside the canvas, and the plot below and above them', () => {
  const g = document.createElement('canvas').getContext('2d');
  g.font = '10px sans-serif';
  const measure = (t) => g.measureText(t).width;
  const y = 'ratio to optimal, 0.98 to 1.234: mean (bar) and worst (red)';
  const layout = chartLayout(320, 180, '37 buckets', y, measure);
  for (const l of layout.labels) ok(l.x >= 0 && l.x + l.width <= 320 && l.y >= 10 && l.y <= 180, 'label out: ' + show(l));
  const lastY = Math.max(...layout.labels.filter((l) => l.y < 90).map((l) => l.y));
  ok(layout.plot.top > lastY && layout.plot.bottom < 180 - 12, 'plot overlaps: ' + show(layout.plot));
  eq(layout.labels.map((l) => l.text).join(' '), y + ' 37 buckets', 'no word lost');
});

// ---- text

test('nouns are counted: 0 plans, 1 plan, 2 plans', () => {
  eq([counted(0, 'plan'), counted(1, 'plan'), counted(2, 'plan'), counted(1, 'fix', 'fixes')], ['0 plans', '1 plan', '2 plans', '1 fix']);
  const w = { end: { verdict: 'arrived', walker: [3, 4, 0, 2] }, calls: 1, steps: 1, turns: 0, refused: 0, plans: 1 };
  eq(walkSummary(w), 'walk arrived at 3,4,0 after 1 WalkStep call: 1 step, 0 turns, 0 refused, 1 plan');
});

test('wrapping keeps every line within the width, cutting a word too long for it', () => {
  const measure = (t) => t.length * 6;
  const lines = wrapText('a quite long label with averyveryverylongword inside', 60, measure);
  for (const l of lines) ok(measure(l) <= 60, 'line too wide: ' + l);
  ok(lines.includes('a quite') && lines.some((l) => l.endsWith('\u2026')), show(lines));
});

test('an answer to an older request is stale once a newer one\'s is taken', () => {
  const s = new Sequence();
  const poll = s.begin(), change = s.begin();
  eq([s.take(change), s.take(poll)], [true, false], 'the poll made first, answered last');
  const again = s.begin();
  eq([s.latest(change), s.latest(again), s.take(again)], [false, true, true]);
});

test('a stream of JSON lines splits at newlines, keeping a partial line', () => {
  eq(splitLines('{"a":1}\n\n{"b":2}\n{"c"'), { lines: ['{"a":1}', '{"b":2}'], rest: '{"c"' });
  eq(splitLines(''), { lines: [], rest: '' });
});

(async function run() {
  const failed = [];
  for (const t of tests) {
    try { await t.fn(); } catch (e) { failed.push({ name: t.name, message: e instanceof Failure ? e.message : String(e.stack || e) }); }
  }
  window.unitResults = { done: true, count: tests.length, failed };
  document.getElementById('out').textContent = tests.length + ' tests, ' + failed.length + ' failed\n' +
      failed.map((f) => f.name + ': ' + f.message).join('\n');
})();
