// A recovery snapshot's file: the words of a document that had not reached the disk, with where
// it was and when they were taken from the buffer.

export interface RecoverySnapshot {
  path: string;
  savedAtMs: number;
  content: string;
}

export function encodeSnapshot(s: RecoverySnapshot): string {
  return `${JSON.stringify({
    kind: 'vorlandine/recovery',
    version: 1,
    path: s.path,
    savedAt: new Date(s.savedAtMs).toISOString(),
    content: s.content,
  })}\n`;
}

/** None for text that is not one of our envelopes. */
export function decodeSnapshot(raw: string): RecoverySnapshot | null {
  let value: unknown;
  try {
    value = JSON.parse(raw);
  } catch {
    return null;
  }
  if (typeof value !== 'object' || value === null) return null;
  const v = value as Record<string, unknown>;
  if (v.kind !== 'vorlandine/recovery' || typeof v.content !== 'string' || typeof v.savedAt !== 'string') return null;
  const savedAtMs = Date.parse(v.savedAt);
  if (Number.isNaN(savedAtMs)) return null;
  return { path: typeof v.path === 'string' ? v.path : '', savedAtMs, content: v.content };
}
