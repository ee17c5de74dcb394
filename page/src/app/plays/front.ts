// Whether the front of the window is in place: what a launch waits for before it gives way.

/** What a drawn pane shows in front: a material by id, or another surface. */
export type FrontSurface = { kind: 'material'; id: string } | { kind: string };

/**
 * The play has settled and either the workspace reports an error (nothing more is coming) or
 * every material in front of a drawn pane has its buffer. A material that draws no buffer of
 * its own (the outline's notes live in the Outline) counts as in place.
 */
export function frontInPlace(s: {
  playSettled: boolean;
  error: boolean;
  drawn: readonly (FrontSurface | undefined)[];
  hasBuffer: (id: string) => boolean;
  needsBuffer: (id: string) => boolean;
}): boolean {
  if (!s.playSettled) return false;
  if (s.error) return true;
  return s.drawn.every((f) => f?.kind !== 'material' || !('id' in f) || !s.needsBuffer(f.id) || s.hasBuffer(f.id));
}
