// The map canvas: the view's transform, the colour scales, and the layers drawn over the map
// (touched tiles, heat map, search window, overrides, path, markers). Panels hand it what to
// show; it owns nothing else.
import { decodeBase64 } from './map.js';

export const COLORS = {
  path: 'rgb(224,0,0)', under: 'rgb(139,0,0)', deck: '#fff', start: 'rgb(224,0,224)', goal: 'rgb(0,64,255)',
  walker: '#fff', window: 'rgb(0,220,230)', blocked: 'rgb(255,140,0)', walkable: 'rgb(0,200,255)',
  lapsed: 'rgba(255,255,255,0.7)', touched: [255, 230, 0, 110],
};

// ---- the view transform: canvas pixel = offset + tile coordinate * scale

export function fitView(canvasW, canvasH, mapW, mapH) {
  const scale = Math.min(canvasW / mapW, canvasH / mapH) * 0.98;
  return { scale, ox: (canvasW - mapW * scale) / 2, oy: (canvasH - mapH * scale) / 2 };
}

// The tile under a canvas pixel, or null off the map.
export function tileAt(view, px, py, mapW, mapH) {
  const x = Math.floor((px - view.ox) / view.scale), y = Math.floor((py - view.oy) / view.scale);
  return x < 0 || y < 0 || x >= mapW || y >= mapH ? null : [x, y];
}

// The canvas pixel at a tile's centre.
export function tileToCanvas(view, x, y) {
  return [view.ox + (x + 0.5) * view.scale, view.oy + (y + 0.5) * view.scale];
}

// Zooms by factor keeping the pixel (px, py) over the same map point; the scale stays in bounds.
export function zoomView(view, px, py, factor) {
  const s = Math.min(64, Math.max(0.05, view.scale * factor));
  return { scale: s, ox: px - (px - view.ox) * (s / view.scale), oy: py - (py - view.oy) * (s / view.scale) };
}

// ---- the path, cut at tile edges: each point owns the line from the edge it enters by to the
// edge it leaves by, so a deck's marks cover exactly the deck's tiles. Coordinates are in tiles.

export function pathPieces(start, points, layerOf) {
  const all = [start].concat(points || []);
  const centre = (p) => [p[0] + 0.5, p[1] + 0.5];
  const mid = (a, b) => [(a[0] + b[0]) / 2 + 0.5, (a[1] + b[1]) / 2 + 0.5];
  const pieces = [];
  if (all.length < 2) return pieces;
  for (let i = 0; i < all.length; i++) {
    const line = [];
    if (i > 0) line.push(mid(all[i - 1], all[i]));
    line.push(centre(all[i]));
    if (i + 1 < all.length) line.push(mid(all[i], all[i + 1]));
    pieces.push({ layer: layerOf(all[i]), line });
  }
  return pieces;
}

// ---- the steps heat map: near is light yellow, far dark red; a floor the walker cannot reach
// is indigo, far from every colour of the scale and from the map's own grey walls.

export const HEAT_STOPS = [[255, 255, 160], [250, 160, 40], [215, 50, 40], [120, 10, 40]];
export const HEAT_UNREACHABLE = [70, 40, 150];

export function heatColor(steps, max) {
  const t = max > 0 ? Math.min(1, Math.max(0, steps / max)) : 0;
  const f = t * (HEAT_STOPS.length - 1), i = Math.min(HEAT_STOPS.length - 2, Math.floor(f)), u = f - i;
  return HEAT_STOPS[i].map((c, k) => Math.round(c + (HEAT_STOPS[i + 1][k] - c) * u));
}

// A record's colour on a tile of the given kind, or null to leave the map showing: a wall or a
// tile without data answers -1 like an unreachable floor, but the map already says what it is.
export function heatTileColor(kind, steps, max) {
  if (!kind || !kind.length) return null;
  return steps < 0 ? HEAT_UNREACHABLE : heatColor(steps, max);
}

export class MapCanvas {
  // hooks: onHover(tile|null), onClick(tile, clientX, clientY), onArea(rect), dragsArea() -> bool
  constructor(canvas, hooks) {
    this.canvas = canvas;
    this.ctx = canvas.getContext('2d');
    this.hooks = hooks;
    this.map = null;
    this.view = { scale: 1, ox: 0, oy: 0 };
    this.items = { window: null, path: null, from: null, to: null, walker: null, overrides: [], area: null,
      showTouched: true, showWindow: true };
    this.base = this.touched = this.heat = null;
    this.dirty = true;
    this.firstDrawn = null;  // performance.now() of the first frame with the map
    this.afterDraw = [];
    this.listen();
    const frame = () => { if (this.dirty) this.draw(); requestAnimationFrame(frame); };
    requestAnimationFrame(frame);
  }

  invalidate() { this.dirty = true; }

  set(key, value) { this.items[key] = value; this.dirty = true; }

  setMap(map) {
    this.map = map;
    this.base = this.layer();
    const g = this.base.getContext('2d'), img = g.createImageData(map.width, map.height);
    const palette = map.palette(), px = img.data, ids = map.ids;
    for (let i = 0; i < ids.length; i++) {
      const c = palette[ids[i]];
      px[4 * i] = c[0]; px[4 * i + 1] = c[1]; px[4 * i + 2] = c[2]; px[4 * i + 3] = 255;
    }
    g.putImageData(img, 0, 0);
    this.fit();
  }

  layer() {
    const c = document.createElement('canvas');
    c.width = this.map.width;
    c.height = this.map.height;
    return c;
  }

  // t: the find answer's touched tiles, a bit per tile of a rectangle; null clears them.
  setTouched(t) {
    this.touched = null;
    if (t && t.count && this.map) {
      this.touched = this.layer();
      const g = this.touched.getContext('2d'), img = g.createImageData(t.width, t.height);
      const bits = decodeBase64(t.bits), px = img.data, c = COLORS.touched;
      for (let i = 0; i < t.width * t.height; i++)
        if (bits[i >> 3] >> (i & 7) & 1) { px[4 * i] = c[0]; px[4 * i + 1] = c[1]; px[4 * i + 2] = c[2]; px[4 * i + 3] = c[3]; }
      g.putImageData(img, t.x0, t.y0);
    }
    this.dirty = true;
  }

  // records: [x, y, z, steps] each; null clears the heat map.
  setHeat(records, max) {
    this.heat = null;
    if (records && this.map) {
      this.heat = this.layer();
      const { width, height } = this.map, g = this.heat.getContext('2d');
      const img = g.createImageData(width, height), px = img.data;
      for (const [x, y, , steps] of records) {
        const c = heatTileColor(this.map.kindAt(x, y), steps, max);
        if (!c) continue;
        const i = 4 * (y * width + x);
        px[i] = c[0]; px[i + 1] = c[1]; px[i + 2] = c[2]; px[i + 3] = 235;
      }
      g.putImageData(img, 0, 0);
    }
    this.dirty = true;
  }

  resize() {
    const r = this.canvas.getBoundingClientRect(), dpr = window.devicePixelRatio || 1;
    this.canvas.width = Math.max(1, Math.round(r.width * dpr));
    this.canvas.height = Math.max(1, Math.round(r.height * dpr));
    this.dirty = true;
  }

  fit() {
    if (this.map) this.view = fitView(this.canvas.width, this.canvas.height, this.map.width, this.map.height);
    this.dirty = true;
  }

  zoomBy(factor) { this.zoomAround(this.canvas.width / 2, this.canvas.height / 2, factor); }

  zoomAround(px, py, factor) { this.view = zoomView(this.view, px, py, factor); this.dirty = true; }

  tileToCanvas(x, y) { return tileToCanvas(this.view, x, y); }

  tileAtPixel(px, py) { return this.map ? tileAt(this.view, px, py, this.map.width, this.map.height) : null; }

  canvasPoint(ev) {
    const r = this.canvas.getBoundingClientRect(), k = this.canvas.width / r.width;
    return [(ev.clientX - r.left) * k, (ev.clientY - r.top) * k];
  }

  listen() {
    const c = this.canvas;
    let drag = null;
    c.addEventListener('mousedown', (ev) => {
      const [px, py] = this.canvasPoint(ev);
      drag = { px, py, ox: this.view.ox, oy: this.view.oy, moved: false, tile: this.tileAtPixel(px, py),
        rect: ev.button === 0 && this.hooks.dragsArea() };
      c.focus();
    });
    window.addEventListener('mousemove', (ev) => {
      const [px, py] = this.canvasPoint(ev);
      const t = this.tileAtPixel(px, py);
      this.hooks.onHover(t);
      if (!drag) return;
      if (Math.abs(px - drag.px) + Math.abs(py - drag.py) > 4) drag.moved = true;
      if (drag.rect) {
        if (drag.tile && t) this.set('area', [drag.tile[0], drag.tile[1], t[0], t[1]]);
      } else if (drag.moved) {
        this.view = { scale: this.view.scale, ox: drag.ox + px - drag.px, oy: drag.oy + py - drag.py };
        this.dirty = true;
      }
    });
    window.addEventListener('mouseup', (ev) => {
      if (!drag) return;
      const d = drag;
      drag = null;
      const t = this.tileAtPixel(...this.canvasPoint(ev));
      if (d.rect && d.tile) {
        const a = t ? [d.tile[0], d.tile[1], t[0], t[1]] : [d.tile[0], d.tile[1], d.tile[0], d.tile[1]];
        this.set('area', a);
        this.hooks.onArea(a);
      } else if (!d.moved && t && ev.target === c) {
        this.hooks.onClick(t, ev.clientX, ev.clientY);
      }
    });
    c.addEventListener('wheel', (ev) => {
      ev.preventDefault();
      const [px, py] = this.canvasPoint(ev);
      this.zoomAround(px, py, Math.exp(-ev.deltaY * 0.0015));
    }, { passive: false });
  }

  draw() {
    this.dirty = false;
    const ctx = this.ctx, it = this.items;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.fillStyle = '#1b1b1b';
    ctx.fillRect(0, 0, this.canvas.width, this.canvas.height);
    if (!this.map) return;
    const v = this.view, s = v.scale;
    ctx.imageSmoothingEnabled = false;
    ctx.setTransform(s, 0, 0, s, v.ox, v.oy);
    ctx.drawImage(this.base, 0, 0);
    if (this.touched && it.showTouched) ctx.drawImage(this.touched, 0, 0);
    if (this.heat) ctx.drawImage(this.heat, 0, 0);
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    if (s >= 6) this.hatchSeveralFloors();
    if (it.window && it.showWindow) {
      ctx.strokeStyle = COLORS.window;
      ctx.lineWidth = 2;
      ctx.strokeRect(v.ox + it.window.x0 * s, v.oy + it.window.y0 * s, it.window.side * s, it.window.side * s);
    }
    for (const o of it.overrides) this.drawOverride(o);
    if (it.area) {
      const a = it.area;
      ctx.strokeStyle = '#fff';
      ctx.setLineDash([4, 3]);
      ctx.lineWidth = 1.5;
      ctx.strokeRect(v.ox + Math.min(a[0], a[2]) * s, v.oy + Math.min(a[1], a[3]) * s,
          (Math.abs(a[2] - a[0]) + 1) * s, (Math.abs(a[3] - a[1]) + 1) * s);
      ctx.setLineDash([]);
    }
    if (it.path) this.drawPath(it.path.start, it.path.points);
    this.marker(it.from, COLORS.start, 0.35);
    this.marker(it.to, COLORS.goal, 0.35);
    this.marker(it.walker, COLORS.walker, 0.3);
    if (this.firstDrawn === null) this.firstDrawn = performance.now();
    for (const f of this.afterDraw.splice(0)) f();
  }

  // A held override is a solid square (crossed when blocked); a lapsed block, which the next
  // search drops, only a dashed outline.
  drawOverride(o) {
    const ctx = this.ctx, s = this.view.scale;
    const [x, y] = this.tileToCanvas(o.x, o.y), h = Math.max(3, s * 0.45);
    ctx.lineWidth = Math.max(2, s * 0.12);
    if (!o.inForce) {
      ctx.strokeStyle = COLORS.lapsed;
      ctx.setLineDash([3, 3]);
      ctx.strokeRect(x - h, y - h, 2 * h, 2 * h);
      ctx.setLineDash([]);
      return;
    }
    ctx.strokeStyle = o.kind === 'blocked' ? COLORS.blocked : COLORS.walkable;
    ctx.strokeRect(x - h, y - h, 2 * h, 2 * h);
    if (o.kind === 'blocked') { this.line([[x - h, y - h], [x + h, y + h]]); this.line([[x - h, y + h], [x + h, y - h]]); }
  }

  line(points) {
    const ctx = this.ctx;
    ctx.beginPath();
    ctx.moveTo(points[0][0], points[0][1]);
    for (const p of points.slice(1)) ctx.lineTo(p[0], p[1]);
    ctx.stroke();
  }

  drawPath(start, points) {
    if (!points || !points.length) return;
    const ctx = this.ctx, v = this.view, s = v.scale, width = Math.max(3, s * 0.3);
    const pieces = pathPieces(start, points, (p) => this.map.layerOf(p));
    const px = (line) => line.map(([x, y]) => [v.ox + x * s, v.oy + y * s]);
    // The deck's white edge first, cut square at the tile edges, then the path over it.
    ctx.lineCap = 'butt';
    ctx.lineJoin = 'round';
    ctx.strokeStyle = COLORS.deck;
    ctx.lineWidth = width + Math.max(2, s * 0.15);
    for (const p of pieces) if (p.layer === 'deck') this.line(px(p.line));
    ctx.lineCap = 'round';
    for (const p of pieces) {
      const under = p.layer === 'under';
      ctx.strokeStyle = under ? COLORS.under : COLORS.path;
      ctx.lineWidth = width;
      ctx.lineCap = under ? 'butt' : 'round';
      ctx.setLineDash(under ? [Math.max(3, s * 0.3), Math.max(2, s * 0.2)] : []);
      this.line(px(p.line));
    }
    ctx.setLineDash([]);
  }

  marker(p, color, radius) {
    if (!p) return;
    const ctx = this.ctx, [x, y] = this.tileToCanvas(p[0], p[1]);
    ctx.fillStyle = color;
    ctx.strokeStyle = '#fff';
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    ctx.arc(x, y, Math.max(4, this.view.scale * radius), 0, 2 * Math.PI);
    ctx.fill();
    ctx.stroke();
  }

  hatchSeveralFloors() {
    const ctx = this.ctx, v = this.view, s = v.scale, { width, height } = this.map;
    const x0 = Math.max(0, Math.floor(-v.ox / s)), y0 = Math.max(0, Math.floor(-v.oy / s));
    const x1 = Math.min(width - 1, Math.floor((this.canvas.width - v.ox) / s));
    const y1 = Math.min(height - 1, Math.floor((this.canvas.height - v.oy) / s));
    ctx.strokeStyle = 'rgba(60,40,20,0.7)';
    ctx.lineWidth = 1;
    ctx.beginPath();
    for (let y = y0; y <= y1; y++) {
      for (let x = x0; x <= x1; x++) {
        const k = this.map.kindAt(x, y);
        if (!k || k.length < 2) continue;
        const px = v.ox + x * s, py = v.oy + y * s;
        ctx.moveTo(px, py + s); ctx.lineTo(px + s, py);
        ctx.moveTo(px, py + s / 2); ctx.lineTo(px + s / 2, py);
        ctx.moveTo(px + s / 2, py + s); ctx.lineTo(px + s, py + s / 2);
      }
    }
    ctx.stroke();
  }
}
