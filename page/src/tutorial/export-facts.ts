// What the export sheet tells the tutorial coach, and the demonstrations it lends it while open.
// Module-wide: one export sheet at a time, and the coach reads it from outside React.
import { useSyncExternalStore } from 'react';

export interface ExportFacts {
  open: boolean;
  range: boolean;
  rangeError: boolean;
  opening: boolean;
  preview: boolean;
}

export const CLOSED_EXPORT: ExportFacts = Object.freeze({ open: false, range: false, rangeError: false, opening: false, preview: false });

const KEYS = Object.keys(CLOSED_EXPORT) as (keyof ExportFacts)[];
let facts: ExportFacts = CLOSED_EXPORT;
const listeners: (() => void)[] = [];

/** Stores the facts and tells the subscribers, in the order they came; the same facts again tell no one. */
export function publishExportFacts(next: ExportFacts): void {
  if (KEYS.every((k) => facts[k] === next[k])) return;
  facts = { ...next };
  for (const l of [...listeners]) l();
}

export function exportFactsNow(): ExportFacts {
  return facts;
}

export function subscribeExportFacts(listener: () => void): () => void {
  listeners.push(listener);
  return () => {
    const at = listeners.indexOf(listener);
    if (at >= 0) listeners.splice(at, 1);
  };
}

export function useExportFacts(): ExportFacts {
  return useSyncExternalStore(subscribeExportFacts, exportFactsNow, exportFactsNow);
}

/** A tutorial step's Show Me, by the step's action id. */
export const tutorialActions = new Map<string, () => void>();
