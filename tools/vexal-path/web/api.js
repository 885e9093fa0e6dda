// The server's JSON API: plain requests (waiting out a busy server) and streams of JSON lines.

export function queryString(q) {
  return Object.entries(q).map(([k, v]) => encodeURIComponent(k) + '=' + encodeURIComponent(v)).join('&');
}

async function errorOf(res) {
  let text = '';
  try { text = (await res.json()).error || ''; } catch (e) { /* not JSON: the status says enough */ }
  return new Error(text || 'HTTP ' + res.status);
}

// A JSON request; a 503 (the library busy with others) is retried after its Retry-After.
export async function api(path, options, retries = 20) {
  for (let attempt = 0; ; attempt++) {
    const res = await fetch(path, options);
    if (res.status === 503 && attempt < retries) {
      const wait = Number(res.headers.get('Retry-After') || '1');
      await new Promise((ok) => setTimeout(ok, wait * 1000));
      continue;
    }
    if (!res.ok) throw await errorOf(res);
    return res.json();
  }
}

// Splits off every whole line of text; rest is what follows the last newline.
export function splitLines(text) {
  const parts = text.split('\n');
  const rest = parts.pop();
  return { lines: parts.filter((l) => l.length > 0), rest };
}

// Reads a stream of JSON lines, calling each(line) for every one; resolves when it ends.
export async function streamLines(path, signal, each) {
  const res = await fetch(path, { signal });
  if (!res.ok) throw await errorOf(res);
  const reader = res.body.getReader();
  const decoder = new TextDecoder();
  let buffered = '';
  for (;;) {
    const { value, done } = await reader.read();
    if (done) break;
    const { lines, rest } = splitLines(buffered + decoder.decode(value, { stream: true }));
    buffered = rest;
    for (const line of lines) each(JSON.parse(line));
  }
  if (buffered.trim()) each(JSON.parse(buffered));
}

// Orders answers by when their requests were made: an answer to an older request that arrives
// after a newer one's is stale.
export class Sequence {
  constructor() { this.made = 0; this.taken = 0; }

  begin() { return ++this.made; }

  // Whether the answer to request n is the newest taken so far (and takes it).
  take(n) {
    if (n < this.taken) return false;
    this.taken = n;
    return true;
  }

  // Whether request n is the last one made.
  latest(n) { return n === this.made; }
}

// The one long job the page runs at a time (a steps count or a run of every scenario): starting
// one cancels the last; onChange(running) follows it.
export class JobSlot {
  constructor(onChange) {
    this.onChange = onChange;
    this.controller = null;
  }

  start() {
    this.cancel();
    this.controller = new AbortController();
    this.onChange(true);
    return this.controller;
  }

  // Ends job if it is still the running one.
  end(job) {
    if (this.controller !== job) return;
    this.controller = null;
    this.onChange(false);
  }

  cancel() {
    if (!this.controller) return;
    this.controller.abort();
    this.controller = null;
    this.onChange(false);
  }
}
