// A point of the window read as a place in an editor whose sheet is under CSS zoom. WebKit reports
// the boxes inside a zoomed element in that element's own units, but hit-tests and sends pointer
// events in the window's: the editing framework's reading of a point weighs one against the
// other, and a click went to its line's start (zoomed out) or its end (zoomed in) and a
// double-click selected nothing. The reading is given one system, the boxes' own units, with the
// hit tests it asks for scaled back to the window's. Chromium reports boxes as drawn: left alone.

/**
 * What the boxes the engine reports inside `el` must be multiplied by to be the window's pixels:
 * the zoom above it where the engine reports boxes in their own units, else 1.
 */
export function boxScale(el: HTMLElement): number {
  let zoom = 1;
  for (let e: Element | null = el; e; e = e.parentElement) {
    const z = parseFloat(getComputedStyle(e).zoom);
    if (z > 0) zoom *= z;
  }
  if (Math.abs(zoom - 1) < 0.01) return 1;
  const drawn = el.offsetWidth ? el.getBoundingClientRect().width / el.offsetWidth : zoom;
  const k = zoom / (drawn || 1);
  return Math.abs(k - 1) < 0.02 ? 1 : k;
}

const HIT_TESTS = ['elementFromPoint', 'caretRangeFromPoint', 'caretPositionFromPoint'] as const;

/** Runs `read` with the document's hit tests taking points in units `k` times smaller than the window's. */
export function withScaledHitTests<T>(doc: Document, k: number, read: () => T): T {
  const own = doc as unknown as Record<string, unknown>;
  const shadowed: string[] = [];
  for (const name of HIT_TESTS) {
    const test = own[name];
    if (typeof test !== 'function') continue;
    own[name] = (x: number, y: number) => (test as (x: number, y: number) => unknown).call(doc, x * k, y * k);
    shadowed.push(name);
  }
  try {
    return read();
  } finally {
    for (const name of shadowed) delete own[name];
  }
}

interface PointReader<T> {
  dom: Element;
  posAtCoords(coords: { left: number; top: number }): T;
}

/**
 * Makes the editor's own `posAtCoords`, which every click, drag and double-click of the framework
 * goes through, read window points in the boxes' units. Answers how to put the framework's back.
 */
export function readPointsThroughZoom<T>(view: PointReader<T>): () => void {
  const framework = view.posAtCoords;
  const read = (coords: { left: number; top: number }): T => {
    const k = boxScale(view.dom as HTMLElement);
    if (k === 1) return framework.call(view, coords);
    return withScaledHitTests(view.dom.ownerDocument, k, () => framework.call(view, { left: coords.left / k, top: coords.top / k }));
  };
  view.posAtCoords = read;
  return () => {
    if (view.posAtCoords === read) view.posAtCoords = framework;
  };
}
