// Small text helpers of the page: numbers, counted nouns and labels that fit a width.

// A number with the given digits, or '-' when there is none.
export function fmt(v, digits) {
  return v === null || v === undefined || Number.isNaN(Number(v)) ? '-' : Number(v).toFixed(digits);
}

// "1 plan", "2 plans", "0 plans".
export function counted(n, one, many = one + 's') {
  return n + ' ' + (n === 1 ? one : many);
}

// Breaks text at spaces into lines no wider than maxWidth as measure(text) tells; a word wider
// than the width is cut with an ellipsis so that no line runs past it.
export function wrapText(text, maxWidth, measure) {
  const lines = [];
  let line = '';
  for (const word of String(text).split(/\s+/).filter(Boolean)) {
    const next = line ? line + ' ' + word : word;
    if (measure(next) <= maxWidth) { line = next; continue; }
    if (line) lines.push(line);
    line = measure(word) <= maxWidth ? word : cut(word, maxWidth, measure);
  }
  if (line) lines.push(line);
  return lines;
}

function cut(word, maxWidth, measure) {
  let w = word;
  while (w.length > 1 && measure(w + '\u2026') > maxWidth) w = w.slice(0, -1);
  return w + '\u2026';
}
