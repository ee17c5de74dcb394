// The names of formats moved to the bin while the program runs: a play that still names one is
// told about it by its name, not its id.
const names = new Map<string, string>();

export function rememberRemoved(id: string, name: string): void {
  names.set(id, name);
}

/** The format's name when it was removed here, else its id. */
export function formatNameOf(id: string): string {
  return names.get(id) ?? id;
}
