// A point of the window read as a place in the script, in a zoomed sheet too. WebKit reports the
// boxes inside a sheet under CSS zoom in the sheet's own units, but hit-tests and sends pointer
// events in the window's: the framework's reading of a point weighs one against the other, and a
// click at 64% went to its line's start (at 140% its end) and a double-click selected nothing.
// Its reading is given one system, the sheet's own units, with the hit tests it asks for scaled
// back to the window's. Chromium reports boxes as drawn and is left alone.

import { Plugin } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { reportedScale } from './scenes';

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

type PosAtCoords = EditorView['posAtCoords'];

/** The view's `posAtCoords`, and so every click, drag and double-click, read in the sheet's units. */
export function zoomedPointer(): Plugin {
  return new Plugin({
    view(view) {
      const framework: PosAtCoords = view.posAtCoords;
      const read: PosAtCoords = (coords) => {
        const k = reportedScale(view.dom as HTMLElement);
        if (k === 1) return framework.call(view, coords);
        return withScaledHitTests(view.dom.ownerDocument, k, () => framework.call(view, { left: coords.left / k, top: coords.top / k }));
      };
      view.posAtCoords = read;
      return {
        destroy() {
          if (view.posAtCoords === read) view.posAtCoords = framework;
        },
      };
    },
  });
}
