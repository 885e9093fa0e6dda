// The scenarios panel: every row of the scenario file in a table that draws only the rows in
// sight, a run of them all, and two charts of the run.
import { api, streamLines } from './api.js';
import { counted, fmt, wrapText } from './text.js';

const $ = (id) => document.getElementById(id);
export const ROW_HEIGHT = 16;  // px; #scenTable td in view.css

// Rows [first, last) to draw for a scroll position, with a few more either side.
export function visibleRows(scrollTop, viewHeight, rowHeight, count, spare = 8) {
  const first = Math.min(count, Math.max(0, Math.floor(scrollTop / rowHeight) - spare));
  const last = Math.min(count, Math.ceil((scrollTop + viewHeight) / rowHeight) + spare);
  return [first, Math.max(first, last)];
}

// Sorted by key, rows without a value last whatever the direction, ties by index.
export function sortRows(rows, key, up) {
  return rows.slice().sort((a, b) => {
    const x = a[key], y = b[key];
    const xNone = x === undefined || x === null, yNone = y === undefined || y === null;
    if (xNone || yNone) return xNone === yNone ? a.index - b.index : xNone ? 1 : -1;
    if (x === y) return a.index - b.index;
    return (x < y ? -1 : 1) * (up ? 1 : -1);
  });
}

// Where a chart's labels go so that none leaves the canvas: the y label wrapped over the top,
// the x label wrapped under the axis, and the plot in what is left.
export function chartLayout(w, h, xLabel, yLabel, measure, lineHeight = 12) {
  const pad = 4, left = 36;
  const yLines = wrapText(yLabel, w - 2 * pad, measure), xLines = wrapText(xLabel, w - left - pad, measure);
  const labels = [];
  yLines.forEach((text, i) => labels.push({ text, x: pad, y: pad + (i + 1) * lineHeight - 2, width: measure(text) }));
  const top = pad + yLines.length * lineHeight + 4, bottom = h - pad - xLines.length * lineHeight - 4;
  xLines.forEach((text, i) => {
    const width = measure(text);
    labels.push({ text, x: w - pad - width, y: bottom + 4 + (i + 1) * lineHeight - 2, width });
  });
  return { labels, plot: { left, top, right: w - pad, bottom } };
}

// The line shown when a run ends: how it ended and the count of each category, over every
// result the run gave (a resumed run's last part counts only its own).
export function runSummary(done, results) {
  const counts = {};
  for (const r of results.values()) counts[r.outcome] = (counts[r.outcome] || 0) + 1;
  return done.state.replace('_', ' ') + ': ' + results.size + ' of ' + done.total + '; ' +
      Object.entries(counts).map(([k, v]) => k + ' ' + v).join(', ');
}

export const CATEGORY_COLORS = {
  found: '#2a8f2a', outside_window: '#e08a00', unreachable: '#777', wall_or_no_data: '#222', unexplained: '#d00',
  too_far: '#8050c0', too_long: '#0090c0', other: '#c0c000',
};

// Every row of the file: the server may hand out fewer than its total at a time, and is then asked
// for the rest from the first row missing.
export async function loadAllScenarios(get) {
  const first = await get(null);
  const rows = first.scenarios.slice();
  const total = typeof first.total === 'number' ? first.total : rows.length;
  while (rows.length < total) {
    const page = await get(rows.length);
    if (!page.scenarios || !page.scenarios.length) break;
    rows.push(...page.scenarios);
  }
  return { file: first.file, total, rows };
}

export class ScenarioPanel {
  // hooks: onPick(answer) with a scenario's find answer; onError(e); jobs: the page's JobSlot
  constructor(hooks, jobs) {
    this.hooks = hooks;
    this.jobs = jobs;
    this.rows = [];
    this.results = new Map();
    this.sort = { key: 'index', up: true };
    this.sorted = [];
    this.current = null;
    $('runAll').addEventListener('click', () => this.runAll());
    $('scenTableBox').addEventListener('scroll', () => this.drawRows());
    for (const th of document.querySelectorAll('#scenTable th')) {
      th.addEventListener('click', () => {
        const key = th.dataset.key;
        this.sort = { key, up: this.sort.key === key ? !this.sort.up : true };
        this.resort();
      });
    }
  }

  async load() {
    const s = await loadAllScenarios((offset) => api('/api/scenarios' + (offset === null ? '' : '?offset=' + offset)));
    this.file = s.file;
    this.rows = s.rows;
    $('scenFile').textContent = s.file + ', ' + counted(s.rows.length, 'scenario');
    $('scenarios').hidden = false;
    this.resort();
  }

  row(s) {
    const r = this.results.get(s.index) || {};
    return { index: s.index, bucket: s.bucket, optimal: s.optimal, ratio: r.ratio, time_us: r.time_us, outcome: r.outcome };
  }

  resort() {
    this.sorted = sortRows(this.rows.map((s) => this.row(s)), this.sort.key, this.sort.up);
    this.drawn = null;
    this.drawRows();
  }

  // Only the rows in sight are in the table; two spacer rows keep the scroll bar true. A scroll
  // within the spare rows keeps the rows as they are.
  drawRows() {
    const box = $('scenTableBox'), body = $('scenTable').tBodies[0];
    const head = $('scenTable').tHead.offsetHeight;
    const top = Math.max(0, box.scrollTop - head), n = this.sorted.length;
    const [first, last] = visibleRows(top, box.clientHeight, ROW_HEIGHT, n);
    const [seeFirst, seeLast] = visibleRows(top, box.clientHeight, ROW_HEIGHT, n, 0);
    const d = this.drawn;
    if (d && d.current === this.current && seeFirst >= d.first && seeLast <= d.last) return;
    this.drawn = { first, last, current: this.current };
    body.textContent = '';
    const spacer = (rows) => {
      const tr = document.createElement('tr'), td = document.createElement('td');
      tr.className = 'spacer';
      td.colSpan = 6;
      td.style.height = rows * ROW_HEIGHT + 'px';
      tr.append(td);
      body.append(tr);
    };
    if (first > 0) spacer(first);
    for (const r of this.sorted.slice(first, last)) {
      const tr = document.createElement('tr');
      tr.dataset.index = r.index;
      if (r.index === this.current) tr.className = 'current';
      for (const v of [r.index, r.bucket, fmt(r.optimal, 2), fmt(r.ratio, 4), fmt(r.time_us, 0), r.outcome || '']) {
        const td = document.createElement('td');
        td.textContent = v;
        tr.append(td);
      }
      tr.addEventListener('click', () => this.pick(r.index));
      body.append(tr);
    }
    if (last < this.sorted.length) spacer(this.sorted.length - last);
  }

  async pick(index) {
    this.current = index;
    this.drawRows();
    try {
      const r = await api('/api/scenario?index=' + index);
      this.results.set(index, Object.assign(this.results.get(index) || {}, { ratio: r.ratio, time_us: r.time_us,
        outcome: r.outcome }));
      this.hooks.onPick(r);
    } catch (e) {
      this.hooks.onError(e);
    }
  }

  async runAll() {
    const job = this.jobs.start();
    this.results = new Map();
    $('charts').hidden = true;
    $('runProgress').max = Math.max(1, this.rows.length);
    $('runProgress').value = 0;
    let last = 0, from = 0;
    try {
      // A run the server stopped at its time cap goes on from where it stopped.
      while (from !== null) {
        const at = from;
        from = null;
        await streamLines('/api/scenarios/run' + (at ? '?from=' + at : ''), job.signal, (l) => {
          if (l.type === 'result') {
            this.results.set(l.index, l);
            $('runProgress').value = this.results.size;
            $('runStatus').textContent = this.results.size + ' of ' + this.rows.length;
            if (Date.now() - last > 500) { this.resort(); last = Date.now(); }
          } else if (l.type === 'done') {
            if (l.state === 'time_cap' && typeof l.next === 'number' && l.next > at && l.next < this.rows.length) from = l.next;
            $('runStatus').textContent = runSummary(l, this.results);
          }
        });
      }
    } catch (e) {
      $('runStatus').textContent = e.name === 'AbortError' ? 'cancelled after ' + this.results.size + ' of ' +
          this.rows.length : 'error: ' + e.message;
    }
    this.jobs.end(job);
    this.resort();
    this.drawCharts();
  }

  drawCharts() {
    const results = [...this.results.values()];
    if (!results.length) return;
    $('charts').hidden = false;
    this.drawTimes(results);
    this.drawRatios(results);
  }

  frame(canvas, xLabel, yLabel) {
    const g = canvas.getContext('2d'), w = canvas.width, h = canvas.height;
    g.clearRect(0, 0, w, h);
    g.font = '10px sans-serif';
    const layout = chartLayout(w, h, xLabel, yLabel, (t) => g.measureText(t).width);
    const p = layout.plot;
    g.strokeStyle = '#888';
    g.beginPath(); g.moveTo(p.left, p.top); g.lineTo(p.left, p.bottom); g.lineTo(p.right, p.bottom); g.stroke();
    g.fillStyle = '#333';
    for (const l of layout.labels) g.fillText(l.text, l.x, l.y);
    canvas.dataset.labels = JSON.stringify(layout.labels);  // where the labels went, for a check
    return { g, p };
  }

  drawTimes(results) {
    const xMax = Math.max(1, ...results.map((r) => r.optimal)), yMax = Math.max(1, ...results.map((r) => r.time_us));
    const { g, p } = this.frame($('chartTime'), 'optimal length (max ' + fmt(xMax, 0) + ')',
        'search time in us (max ' + fmt(yMax, 0) + ')');
    for (const r of results) {
      g.fillStyle = CATEGORY_COLORS[r.outcome] || '#000';
      g.fillRect(p.left + (r.optimal / xMax) * (p.right - p.left - 4) - 1.5,
          p.bottom - (r.time_us / yMax) * (p.bottom - p.top) - 1.5, 3, 3);
    }
    const kinds = Object.entries(CATEGORY_COLORS).filter(([k]) => results.some((r) => r.outcome === k));
    const widest = Math.max(...kinds.map(([k]) => g.measureText(k).width));
    let y = p.top + 10;
    for (const [k, col] of kinds) {
      const x = p.right - widest - 12;
      g.fillStyle = col; g.fillRect(x, y - 7, 8, 8); g.fillStyle = '#333'; g.fillText(k, x + 12, y); y += 12;
    }
  }

  // Ratio per bucket: mean bar and worst tick, found paths only.
  drawRatios(results) {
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
    const { g, p } = this.frame($('chartRatio'), counted(keys.length, 'bucket'),
        'ratio to optimal, ' + bottom + ' to ' + top.toFixed(3) + ': mean (bar) and worst (red)');
    const bw = (p.right - p.left - 1) / Math.max(1, keys.length);
    const yOf = (r) => p.bottom - ((r - bottom) / (top - bottom)) * (p.bottom - p.top);
    keys.forEach((k, i) => {
      const v = buckets.get(k), mean = v.reduce((a, b) => a + b, 0) / v.length, hi = Math.max(...v);
      g.fillStyle = '#2a8f2a';
      g.fillRect(p.left + 1 + i * bw, yOf(mean), Math.max(1, bw - 2), p.bottom - yOf(mean));
      g.fillStyle = '#d00';
      g.fillRect(p.left + 1 + i * bw, yOf(hi) - 1, Math.max(1, bw - 2), 2);
    });
  }
}
