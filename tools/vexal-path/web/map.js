// The map as /api/map sends it: a palette of tile kinds (null: no data, []: wall, else the
// floors' heights, lowest first) and one packed palette index per tile.

export const MAP_COLORS = { wall: [128, 128, 128], nodata: [0, 0, 0], low: [80, 160, 70], high: [150, 100, 50] };

export function decodeBase64(text) {
  const bin = atob(text);
  const bytes = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) bytes[i] = bin.charCodeAt(i);
  return bytes;
}

// n values of `bits` bits each, least significant bit first, as the server packs them.
export function unpack(bytes, bits, n) {
  const ids = new Uint32Array(n);
  const mask = bits >= 32 ? 0xffffffff : (1 << bits) - 1;
  let acc = 0, have = 0, p = 0;
  for (let i = 0; i < n; i++) {
    while (have < bits) {
      if (p >= bytes.length) throw new Error('the map\'s tiles end after ' + i + ' of ' + n);
      acc = (acc | bytes[p++] << have) >>> 0;
      have += 8;
    }
    ids[i] = (acc & mask) >>> 0;
    acc = bits >= 32 ? 0 : acc >>> bits;
    have -= bits;
  }
  return ids;
}

// A floor's colour from low (green) to high (brown) over the map's range of heights.
export function floorColor(z, lo, hi) {
  const t = hi > lo ? (z - lo) / (hi - lo) : 0;
  return MAP_COLORS.low.map((c, i) => Math.round(c + (MAP_COLORS.high[i] - c) * t));
}

// The floors of a tile to choose from, top first, each named for where it lies.
export function floorChoices(kind) {
  if (!kind || !kind.length) return [];
  const top = kind[kind.length - 1];
  return kind.slice().reverse().map((z) => ({
    z, label: 'z ' + z + (kind.length < 2 ? '' : z === top ? ' (deck)' : ' (under the deck)'),
  }));
}

// "arena (40 x 20, vexal-map, climb 2)"; an octile map has no heights, so no climb.
export function mapTitle(m) {
  const parts = [m.width + ' x ' + m.height, m.format];
  if (m.format !== 'octile' && m.climb !== undefined && m.climb !== null) parts.push('climb ' + m.climb);
  return (m.name || m.file || 'map') + ' (' + parts.join(', ') + ')';
}

export class TileMap {
  constructor(m) {
    this.info = m;
    this.width = m.width;
    this.height = m.height;
    this.kinds = m.kinds;
    this.ids = unpack(decodeBase64(m.tiles), m.bits, m.width * m.height);
    for (const id of this.ids)
      if (id >= this.kinds.length) throw new Error('the map names tile kind ' + id + ' of ' + this.kinds.length);
    let lo = Infinity, hi = -Infinity;
    for (const k of this.kinds) for (const z of k || []) { lo = Math.min(lo, z); hi = Math.max(hi, z); }
    this.lo = lo === Infinity ? 0 : lo;
    this.hi = hi === -Infinity ? 0 : hi;
  }

  contains(x, y) { return x >= 0 && y >= 0 && x < this.width && y < this.height; }

  // null: no tile data; []: a wall; else the floors, lowest first.
  kindAt(x, y) { return this.contains(x, y) ? this.kinds[this.ids[y * this.width + x]] : null; }

  describe(x, y) {
    const k = this.kindAt(x, y);
    if (k === null) return 'no data';
    if (k.length === 0) return 'wall';
    return (k.length === 1 ? 'floor ' : 'floors ') + k.join(', ');
  }

  // Where a path point lies: 'ground', or on a tile with several floors 'deck' (the top one) or 'under'.
  layerOf(p) {
    const k = this.kindAt(p[0], p[1]);
    if (!k || k.length < 2) return 'ground';
    return p[2] === k[k.length - 1] ? 'deck' : 'under';
  }

  // RGB per palette entry: several floors are drawn lighter (and hatched when zoomed in).
  palette() {
    return this.kinds.map((k) => {
      if (k === null) return MAP_COLORS.nodata;
      if (k.length === 0) return MAP_COLORS.wall;
      const c = floorColor(k[0], this.lo, this.hi);
      return k.length > 1 ? c.map((v) => Math.min(255, v + 40)) : c;
    });
  }
}
