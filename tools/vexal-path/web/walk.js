// The walk panel: asks the server to play a whole walk, then replays its frames one by one.
import { api, queryString } from './api.js';
import { counted } from './text.js';

const $ = (id) => document.getElementById(id);

// The line shown when a walk has played to its end.
export function walkSummary(w) {
  return 'walk ' + w.end.verdict + ' at ' + w.end.walker.slice(0, 3).join(',') + ' after ' +
      counted(w.calls, 'WalkStep call') + ': ' + counted(w.steps, 'step') + ', ' + counted(w.turns, 'turn') + ', ' +
      w.refused + ' refused, ' + counted(w.plans, 'plan');
}

export function requestText(call, r) {
  return 'call ' + call + ': ' + (r.turn ? 'turn to ' : 'step ') + (r.name || r.direction) + ': ' +
      (r.accepted ? 'accepted' : 'refused');
}

export class WalkPlayer {
  // hooks: query() -> {from, to, ...options} or null; onPath(start, points|null); onWalker(p|null);
  // onAnswer(w, ticket) with the whole answer and ticket(), taken when it was asked
  constructor(hooks) {
    this.hooks = hooks;
    this.walk = null;
    this.frame = 0;
    this.timer = null;
    this.walker = null;
    $('walkPlay').addEventListener('click', () => this.play());
    $('walkPause').addEventListener('click', () => this.togglePause());
  }

  // A walk being replayed, or paused before its end.
  get playing() { return !!this.walk && this.frame < this.walk.frames.length; }

  // Stops the replay; forget also takes the walk's path and walker off the map.
  stop(forget) {
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    $('walkPause').disabled = true;
    if (forget && this.walk) {
      this.walk = null;
      this.walker = null;
      this.hooks.onWalker(null);
      this.hooks.onPath(null, null);
    }
  }

  async play() {
    const q = this.hooks.query();
    if (!q) return;
    this.stop(true);
    $('walkLog').textContent = '';
    $('walkStatus').textContent = 'planning...';
    try {
      const ticket = this.hooks.ticket();
      const w = await api('/api/walk?' + queryString(Object.assign(q, { facing: Number($('facing').value) || 0 })));
      this.hooks.onAnswer(w, ticket);
      this.walk = w;
      this.frame = 0;
      this.walker = w.from;
      this.hooks.onPath(w.from, w.path);
      this.hooks.onWalker(w.from);
      if (!w.started) {
        $('walkStatus').textContent = 'walk: ' + w.end.verdict + ' (status ' + w.status + ': ' + w.reason + ')';
        return;
      }
      $('walkStatus').textContent = 'walking: path of ' + counted(w.path.length, 'point');
      $('walkPause').disabled = false;
      $('walkPause').textContent = 'Pause';
      this.next();
    } catch (e) {
      $('walkStatus').textContent = 'error: ' + e.message;
    }
  }

  next() {
    const w = this.walk;
    if (!w) return;
    if (this.frame >= w.frames.length) {
      $('walkStatus').textContent = walkSummary(w);
      this.stop(false);
      return;
    }
    const f = w.frames[this.frame++];
    if (f.plan) {
      this.hooks.onPath(this.walker, f.plan);
      this.log('call ' + f.call + ': plan of ' + counted(f.plan.length, 'point'));
    }
    for (const r of f.requests) this.log(requestText(f.call, r), !r.accepted);
    this.walker = f.walker.slice(0, 3);
    this.hooks.onWalker(this.walker);
    this.timer = setTimeout(() => this.next(), 1000 / Number($('walkSpeed').value));
  }

  log(text, refused) {
    const li = document.createElement('li');
    li.textContent = text;
    if (refused) li.className = 'refused';
    const log = $('walkLog');
    log.append(li);
    while (log.children.length > 400) log.firstChild.remove();
    log.scrollTop = log.scrollHeight;
  }

  togglePause() {
    if (!this.walk || this.frame >= this.walk.frames.length) return;
    if (this.timer) {
      this.stop(false);
      $('walkPause').disabled = false;
      $('walkPause').textContent = 'Resume';
    } else {
      $('walkPause').textContent = 'Pause';
      $('walkPause').disabled = false;
      this.next();
    }
  }
}
