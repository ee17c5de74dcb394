// The host reloads the page after its web process ended under it, and says so in the address.
// What the writer is told then, once, in one sentence.

const SAID: Record<string, string> = {
  crashed: 'The window stopped unexpectedly and was started again; words that were not yet saved are offered back when their script opens.',
  memory: 'The window ran out of memory and was started again; words that were not yet saved are offered back when their script opens.',
  ended: 'The window was stopped and started again; words that were not yet saved are offered back when their script opens.',
};

/** The sentence for the reload `search` (the address's query) records, or null when it records none. */
export function pageEndedSentence(search: string): string | null {
  const why = new URLSearchParams(search).get('ended');
  if (why === null) return null;
  return SAID[why] ?? SAID.ended!;
}
