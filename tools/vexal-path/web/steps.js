// The steps counter panel: a count over a dragged rectangle or a ring around the walker, streamed
// in chunks and drawn as a heat map.
import { queryString, streamLines } from './api.js';
import { heatColor } from './draw.js';
import { counted, fmt } from './text.js';

const $ = (id) => document.getElementById(id);

// Splits records by what the map says of their tiles: a wall or a tile without data answers -1
// as an unreachable floor does.
export function tallyRecords(records, kindAt) {
  const t = { reached: 0, unreachable: 0, walls: 0, max: 0 };
  for (const [x, y, , steps] of records) {
    const k = kindAt(x, y);
    if (!k || !k.length) t.walls++;
    else if (steps < 0) t.unreachable++;
    else { t.reached++; t.max = Math.max(t.max, steps); }
  }
  return t;
}

// The line shown when a count ends.
export function stepsSummary(what, done, tally) {
  const ended = done.state === 'complete' ? '' : done.state.replace('_', ' ') + ' after ';
  return what + ': ' + ended + done.done + ' of ' + counted(done.total, 'tile') + ', ' + tally.reached + ' reached' +
      (tally.reached ? ' (at most ' + counted(tally.max, 'step') + ')' : '') + ', ' +
      counted(tally.unreachable, 'unreachable floor') + ', ' + counted(tally.walls, 'wall') + ' or no data, ' +
      fmt(done.time_us / 1000, 0) + ' ms';
}

export class StepsPanel {
  // hooks: from() -> start point or null; flags() -> {step_flag, turn_flag}; map() -> TileMap;
  // onHeat(records|null, max); onArea(rect|null); jobs: the page's JobSlot
  constructor(hooks, jobs) {
    this.hooks = hooks;
    this.jobs = jobs;
    this.records = [];
    this.max = 0;
    $('ringRun').addEventListener('click', () => this.countRing());
    $('heatClear').addEventListener('click', () => this.clear());
  }

  // Takes the heat map off and forgets its records.
  clear() {
    this.records = [];
    this.max = 0;
    $('heatLegend').hidden = true;
    $('heatClear').disabled = true;
    this.hooks.onHeat(null, 0);
    this.hooks.onArea(null);
  }

  paint() {
    this.hooks.onHeat(this.records, this.max);
    const bar = $('heatBar').getContext('2d'), w = $('heatBar').width;
    for (let i = 0; i < w; i++) {
      const c = heatColor(this.max * i / (w - 1), this.max);
      bar.fillStyle = 'rgb(' + c + ')';
      bar.fillRect(i, 0, 1, $('heatBar').height);
    }
    $('heatMax').textContent = this.max;
    $('heatLegend').hidden = false;
    $('heatClear').disabled = false;
  }

  // The records' entry for a tile, for the hover line.
  at(x, y) { return this.records.find((e) => e[0] === x && e[1] === y); }

  countRing() {
    const inner = Number($('ringInner').value), outer = Number($('ringOuter').value);
    return this.count({ ring: inner + ',' + outer }, 'ring ' + inner + '..' + outer);
  }

  countArea(a) { return this.count({ area: a.join(',') }, 'area ' + a.join(',')); }

  async count(params, what) {
    const from = this.hooks.from();
    if (!from) { $('stepsStatus').textContent = 'pick a start first: the walker stands there'; return; }
    const job = this.jobs.start();
    this.records = [];
    this.max = 0;
    this.hooks.onHeat(null, 0);
    let lastPaint = 0;
    const q = Object.assign({ from: from.join(',') }, params, this.hooks.flags());
    $('stepsStatus').textContent = 'counting ' + what + '...';
    try {
      await streamLines('/api/steps?' + queryString(q), job.signal, (l) => {
        if (l.type === 'steps') {
          for (const r of l.records) { this.records.push(r); if (r[3] > this.max) this.max = r[3]; }
          $('stepsStatus').textContent = 'counting ' + what + ': ' + l.done + ' of ' + counted(l.total, 'tile');
          if (Date.now() - lastPaint > 300) { this.paint(); lastPaint = Date.now(); }
        } else if (l.type === 'done') {
          this.paint();
          const tally = tallyRecords(this.records, (x, y) => this.hooks.map().kindAt(x, y));
          $('stepsStatus').textContent = stepsSummary(what, l, tally);
        } else if (l.type === 'start' && l.note) {
          $('stepsStatus').textContent = l.note;
        }
      });
    } catch (e) {
      // A part of a count would show as a strip of the rectangle: a cancelled count shows nothing.
      const done = this.records.length;
      this.clear();
      $('stepsStatus').textContent = e.name === 'AbortError' ? what + ': cancelled after ' + counted(done, 'tile')
        : 'error: ' + e.message;
    }
    this.jobs.end(job);
  }
}
