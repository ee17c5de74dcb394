// Saves that never landed, remembered with the version each was built on, so that words typed on
// top of a refused save are not taken for words written on a version someone else replaced.

export const MAX_FAILED_SAVES = 16;

/** From the text of a save that never landed to the version it was built on; oldest first. */
export type FailedSaves = Map<string, string>;

/** The version words written on `base` really go on top of: failed saves are stepped back through. */
export function builtOn(base: string, onDisk: string, failed: ReadonlyMap<string, string>): string {
  let at = base;
  for (let steps = 0; steps < failed.size && at !== onDisk; steps++) {
    const next = failed.get(at);
    if (next === undefined) break;
    at = next;
  }
  return at;
}

export function buildsOn(base: string, onDisk: string, failed: ReadonlyMap<string, string>): boolean {
  return builtOn(base, onDisk, failed) === onDisk;
}

export function rememberFailed(failed: FailedSaves, sent: string, on: string): void {
  if (sent === on) return;
  failed.delete(sent);
  failed.set(sent, on);
  while (failed.size > MAX_FAILED_SAVES) failed.delete(failed.keys().next().value!);
}
