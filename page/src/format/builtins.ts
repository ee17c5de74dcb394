import dgModern from './formats/dg-modern.json';
import stageUsModern from './formats/stage-us-modern.json';
import stageUk from './formats/stage-uk.json';
import samuelFrench from './formats/samuel-french.json';
import dgTraditional from './formats/dg-traditional.json';
import dgMusical from './formats/dg-musical.json';
import sketchComedy from './formats/sketch-comedy.json';
import type { FormatSpec } from './types';
import { validateFormatSpec } from './validate';

export const DEFAULT_FORMAT_ID = 'dg-modern';

const FILES: readonly unknown[] = [dgModern, stageUsModern, stageUk, samuelFrench, dgTraditional, dgMusical, sketchComedy];

let cached: readonly FormatSpec[] | null = null;

/** The seven built-in formats, in registration order. */
export function builtinFormats(): FormatSpec[] {
  if (!cached) {
    cached = FILES.map((raw) => {
      const v = validateFormatSpec(raw);
      if (!v.ok) throw new Error(`built-in format file is invalid:\n${v.errors.join('\n')}`);
      return v.spec;
    });
  }
  // Callers get their own copies; a published spec is never edited in place.
  return cached.map((s) => structuredClone(s));
}
