// The override list: the server's list is the truth, taken from every answer that carries it
// and polled, so that overrides set by another tab or client show too.
import { Sequence, api } from './api.js';

const $ = (id) => document.getElementById(id);
const POLL_MS = 2000;

// The list in an answer: /api/overrides sends {overrides: [...]}, find and walk answers may
// carry the same under "overrides". null when the answer has none.
export function overridesOf(body) {
  if (Array.isArray(body)) return body;
  if (body && Array.isArray(body.overrides)) return body.overrides;
  if (body && body.overrides && Array.isArray(body.overrides.overrides)) return body.overrides.overrides;
  return null;
}

// How an entry stands elapsedMs after the list was taken. A lapsed block no longer blocks a
// search (every search drops it first); a lapsed walkable tile still lets searches through
// until the next walkable change.
export function overrideView(o, elapsedMs) {
  const left = Math.max(0, (Number(o.ms_left) || 0) - elapsedMs);
  const lapsed = !!o.lapsed || left <= 0;
  const inForce = !lapsed || o.kind === 'walkable';
  let state;
  if (!lapsed) state = Math.ceil(left / 1000) + ' s left';
  else if (o.kind === 'blocked') state = 'lapsed: no longer blocks a search';
  else state = 'lapsed, still walkable until the next walkable change';
  return { x: o.x, y: o.y, kind: o.kind, left, lapsed, inForce, text: o.kind + ' ' + o.x + ',' + o.y + ': ' + state };
}

const keyOf = (o) => o.kind + ' ' + o.x + ',' + o.y;

// Whether two lists hold the same tiles in the same sets, whatever their times.
export function sameTiles(a, b) {
  if (a.length !== b.length) return false;
  const keys = new Set(a.map(keyOf));
  return b.every((o) => keys.has(keyOf(o)));
}

export class OverridesPanel {
  // hooks: onShow(views) to draw them; onChanged() after a change made here or seen from elsewhere.
  constructor(hooks) {
    this.hooks = hooks;
    this.list = [];
    this.takenAt = Date.now();
    this.lastInForce = '';
    this.requests = new Sequence();  // a poll's answer must not undo a later change's
    $('clearOverrides').addEventListener('click', () => this.clear());
    setInterval(() => this.render(), 1000);
    setInterval(() => this.poll(), POLL_MS);
  }

  views() { return this.list.map((o) => overrideView(o, Date.now() - this.takenAt)); }

  // The view of one tile's entries: for the hover line.
  at(x, y) { return this.views().filter((v) => v.x === x && v.y === y); }

  held(x, y, kind) { return this.views().some((v) => v.x === x && v.y === y && v.kind === kind && !v.lapsed); }

  // The ticket of a request whose answer may carry the list: take it with that answer.
  ticket() { return this.requests.begin(); }

  // Takes the list from an answer if it carries one and no answer to a later request came
  // first; says whether the tiles changed.
  take(body, ticket = this.ticket()) {
    const list = overridesOf(body);
    if (!list || !this.requests.take(ticket)) return false;
    const changed = !sameTiles(this.list, list);
    this.list = list;
    this.takenAt = Date.now();
    this.render(changed);
    return changed;
  }

  render(force) {
    const views = this.views();
    const inForce = views.map((v) => keyOf(v) + (v.inForce ? '+' : '-')).join(';');
    if (!force && !views.length && !this.lastInForce) return;
    const ul = $('overrides');
    ul.textContent = '';
    for (const v of views) {
      const li = document.createElement('li');
      li.textContent = v.text;
      if (!v.inForce) li.className = 'lapsed';
      const b = document.createElement('button');
      b.textContent = 'remove';
      b.addEventListener('click', () => this.set(v.x, v.y, v.kind, 0));
      li.append(b);
      ul.append(li);
    }
    if (force || inForce !== this.lastInForce) this.hooks.onShow(views);
    this.lastInForce = inForce;
  }

  async poll() {
    if (document.hidden) return;
    try {
      const t = this.ticket();
      if (this.take(await api('/api/overrides', undefined, 0), t)) this.hooks.onChanged();
    } catch (e) { /* busy or gone: the next poll tries again */ }
  }

  async set(x, y, kind, ms) {
    try {
      const t = this.ticket();
      this.take(await api('/api/overrides', {
        method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ x, y, kind, ms }),
      }), t);
      this.hooks.onChanged();
    } catch (e) {
      this.hooks.onError(e);
    }
  }

  async clear() {
    try {
      const t = this.ticket();
      this.take(await api('/api/overrides', { method: 'DELETE' }), t);
      this.hooks.onChanged();
    } catch (e) {
      this.hooks.onError(e);
    }
  }
}
