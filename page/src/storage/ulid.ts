// Identifiers of plays, binder items, scene anchors, changes, recovery owners and practice sessions.

const ALPHABET = '0123456789ABCDEFGHJKMNPQRSTVWXYZ';
const ULID_RE = /^[0-7][0-9A-HJKMNP-TV-Z]{25}$/;

/** A new ULID: 10 characters of time (low 50 bits), then 16 from the cryptographic random source. */
export function ulid(time: number = Date.now()): string {
  let t = Number.isFinite(time) && time > 0 ? Math.floor(time) : 0;
  const head: string[] = new Array<string>(10);
  for (let i = 9; i >= 0; i--) {
    head[i] = ALPHABET[t % 32]!;
    t = Math.floor(t / 32);
  }
  const bytes = new Uint8Array(16);
  crypto.getRandomValues(bytes);
  let tail = '';
  for (const b of bytes) tail += ALPHABET[b & 31];
  return head.join('') + tail;
}

export function isUlid(text: unknown): boolean {
  return typeof text === 'string' && ULID_RE.test(text);
}
