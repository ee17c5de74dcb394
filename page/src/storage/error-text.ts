// Kept apart from the command client so that pure modules can name a rejection's text
// without loading the client.

/** The text of a rejection: host texts arrive as plain strings, the page's own errors as errors. */
export function errorText(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}
