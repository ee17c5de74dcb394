// The platform's own inflater (native code, where ours runs as script), for the reader's worker.
import type { RawInflate } from '../../import/zip';

export const platformInflate: RawInflate = async (raw, size) => {
  let stream: DecompressionStream;
  try {
    stream = new DecompressionStream('deflate-raw');
  } catch {
    return null;
  }
  const writer = stream.writable.getWriter();
  writer.write(raw as Uint8Array<ArrayBuffer>).catch(() => {});
  writer.close().catch(() => {});
  const reader = stream.readable.getReader();
  const out = new Uint8Array(size);
  let got = 0;
  try {
    for (;;) {
      const { done, value } = await reader.read();
      if (done) break;
      // Past what the archive declared: stopped here, and left to the reader to refuse.
      if (got + value.length > size) {
        reader.cancel().catch(() => {});
        return null;
      }
      out.set(value, got);
      got += value.length;
    }
  } catch {
    return null;
  }
  return got === size ? out : null;
};
