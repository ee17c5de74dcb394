// The platform's own compressor for the exports: native code, where the writers' own
// compressors run as script, which costs most in the first export after the start.
// Each stream costs its start (a millisecond in Node), so this is for a few large parts, not for
// a PDF's hundreds of small pages.
async function gzip(data: Uint8Array): Promise<Uint8Array> {
  const stream = new CompressionStream('gzip');
  const writer = stream.writable.getWriter();
  // A failure shows on the reading side.
  writer.write(data as Uint8Array<ArrayBuffer>).catch(() => {});
  writer.close().catch(() => {});
  const reader = stream.readable.getReader();
  const chunks: Uint8Array[] = [];
  let size = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    chunks.push(value);
    size += value.length;
  }
  if (chunks.length === 1) return chunks[0]!;
  const out = new Uint8Array(size);
  let at = 0;
  for (const c of chunks) {
    out.set(c, at);
    at += c.length;
  }
  return out;
}

/** A gzip member of `data`, or none where the platform has no compressor. */
export const platformGzip: ((data: Uint8Array) => Promise<Uint8Array>) | undefined = typeof CompressionStream === 'function' ? gzip : undefined;
