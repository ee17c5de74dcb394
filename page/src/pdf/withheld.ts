// The last check of an anonymous copy: its finished bytes, every compressed stream and package
// part opened, searched for the writer's names and contact lines. Whatever the reading of the
// play, a copy that still names the writer is never written.
import { inflateSync, strFromU8, unzipSync } from 'fflate';

export const normalIdentity = (s: string) => s.toLowerCase().replace(/\s+/g, ' ').trim();

/** The words of a refusal: where the names were found. */
export function stillNamesMessage(places: readonly string[]): string {
  const list = places.length > 1 ? `${places.slice(0, -1).join(', ')} and ${places.at(-1)}` : places[0];
  return `The anonymous copy still names the writer in ${list}; nothing was written. Take the name out of the script, or export a copy with the name.`;
}

const latin1 = (bytes: Uint8Array, from = 0, to = bytes.length) => {
  let s = '';
  for (let i = from; i < to; i += 8192) s += String.fromCharCode(...bytes.subarray(i, Math.min(to, i + 8192)));
  return s;
};

/** Text strings written as UTF-16 hexadecimal, read as text. */
function hexTexts(s: string): string {
  let out = '';
  for (const m of s.matchAll(/<FEFF([0-9A-Fa-f\s]*)>/g)) {
    const hex = m[1]!.replace(/\s+/g, '');
    for (let i = 0; i + 4 <= hex.length; i += 4) out += String.fromCharCode(parseInt(hex.slice(i, i + 4), 16));
    out += ' ';
  }
  return out;
}

/** A PDF's readable parts: the raw syntax, its UTF-16 text strings, and every Flate stream inflated. */
function pdfParts(bytes: Uint8Array): { where: string; text: string }[] {
  const raw = latin1(bytes);
  const parts = [{ where: "the file's properties", text: raw + ' ' + hexTexts(raw) }];
  const streams: string[] = [];
  const words = new TextDecoder('utf-8');
  const re = /\/FlateDecode[^>]*>>\s*stream\r?\n/g;
  for (let m = re.exec(raw); m; m = re.exec(raw)) {
    const start = m.index + m[0].length;
    const end = raw.indexOf('endstream', start);
    if (end < 0) break;
    try {
      const data = inflateSync(bytes.subarray(start, end));
      streams.push(latin1(data), words.decode(data));
    } catch {
      // A stream this reader cannot open is searched as it stands above.
    }
    re.lastIndex = end;
  }
  const joined = streams.join('\n');
  parts.push({ where: "the file's streams", text: joined + ' ' + hexTexts(joined) });
  return parts;
}

const ENTITIES: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };
/** An XML part's words: tags out (a paragraph's end a blank), entities read. */
function xmlWords(xml: string): string {
  return xml
    .replace(/<\/(?:w:p|text:p|text:h|dc:[a-z]+|cp:[a-zA-Z]+|w:tab|text:tab)>|<(?:w:br|w:tab|text:tab|text:line-break|text:s)\b[^>]*\/?>/g, ' ')
    .replace(/<[^>]*>/g, '')
    .replace(/&(amp|lt|gt|quot|apos);|&#(\d+);|&#x([0-9a-fA-F]+);/g, (_, name: string, dec: string, hex: string) =>
      name ? ENTITIES[name]! : String.fromCodePoint(dec ? Number(dec) : parseInt(hex, 16)),
    );
}

/**
 * Where the finished file still holds an identity string: its drawn text (given by the writer,
 * which knows what it drew), its properties and streams, or its package parts by name.
 */
export function placesNaming(bytes: Uint8Array, kind: 'pdf' | 'docx' | 'odt', identity: readonly string[], drawn: readonly { where: string; text: string }[] = []): string[] {
  const wanted = identity.map(normalIdentity).filter((s) => s.length >= 3);
  if (wanted.length === 0) return [];
  let parts: { where: string; text: string }[];
  if (kind === 'pdf') parts = [...drawn, ...pdfParts(bytes)];
  else {
    parts = [];
    for (const [path, data] of Object.entries(unzipSync(bytes))) {
      if (/\.(xml|rels)$/.test(path)) {
        const xml = strFromU8(data);
        parts.push({ where: path, text: xml + ' ' + xmlWords(xml) });
      }
    }
  }
  const out: string[] = [];
  for (const p of parts) {
    const text = normalIdentity(p.text);
    if (wanted.some((id) => text.includes(id)) && !out.includes(p.where)) out.push(p.where);
  }
  return out;
}
