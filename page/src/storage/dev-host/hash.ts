/** The development host's content hash: compared only with itself, never with the native one. */
export function devHash(text: string): string {
  let h = 0;
  for (let i = 0; i < text.length; i++) h = (Math.imul(h, 31) + text.charCodeAt(i)) >>> 0;
  return `sha256:${text.length}-${h.toString(16)}`;
}
