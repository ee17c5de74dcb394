// The canonical JSON text of files other programs may also write: known keys in a fixed
// order, every other key kept where it stood, small all-primitive values on one line.

/** A key-order template: per key a leaf mark or a sub-template; "*" gives the sub-template of unnamed keys. */
export interface KeyTemplate {
  readonly [key: string]: KeyTemplate | true;
}

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };

const has = (o: object, k: string): boolean => Object.prototype.hasOwnProperty.call(o, k);

function isPrimitive(v: unknown): boolean {
  return v === null || typeof v !== 'object';
}

function isPlainObject(v: unknown): v is Record<string, unknown> {
  return v !== null && typeof v === 'object' && !Array.isArray(v);
}

/**
 * JavaScript objects list integer-like keys ("2", "10") before all others, whatever order they were
 * written in; the reader notes the file's own order on such objects, and copies carry the note.
 */
export const KEY_ORDER: unique symbol = Symbol('vorlandine.keyOrder');

function ownKeys(value: Record<string, unknown>): string[] {
  const keys = Object.keys(value);
  const hint = (value as { [KEY_ORDER]?: unknown })[KEY_ORDER];
  if (!Array.isArray(hint)) return keys;
  const present = new Set(keys);
  const first = (hint as string[]).filter((k) => present.has(k));
  const noted = new Set(first);
  return [...first, ...keys.filter((k) => !noted.has(k))];
}

/** Own keys of `value` in canonical order for `tmpl`, each with the template its value is ordered by. */
function orderedKeys(value: Record<string, unknown>, tmpl: KeyTemplate | true | undefined): [string, KeyTemplate | true | undefined][] {
  const keys = ownKeys(value);
  if (tmpl === undefined || tmpl === true) return keys.map((k) => [k, undefined]);
  const out: [string, KeyTemplate | true | undefined][] = [];
  for (const k of Object.keys(tmpl)) {
    if (k !== '*' && has(value, k)) out.push([k, tmpl[k]]);
  }
  const wild = has(tmpl, '*') ? tmpl['*'] : undefined;
  for (const k of keys) {
    if (k === '*' ? true : !has(tmpl, k)) out.push([k, wild]);
  }
  return out;
}

function primitiveText(v: unknown): string {
  if (typeof v === 'number') return Number.isFinite(v) ? JSON.stringify(v) : 'null';
  if (v === undefined) return 'null';
  // JSON.stringify already writes the short escapes, \u00xx in lower case and lone surrogates escaped.
  return JSON.stringify(v);
}

function write(v: unknown, tmpl: KeyTemplate | true | undefined, indent: string): string {
  if (isPrimitive(v)) return primitiveText(v);
  const inner = indent + '  ';
  if (Array.isArray(v)) {
    if (v.length === 0) return '[]';
    if (v.every(isPrimitive)) return '[' + v.map(primitiveText).join(', ') + ']';
    return '[\n' + v.map((e) => inner + write(e, tmpl, inner)).join(',\n') + '\n' + indent + ']';
  }
  const obj = v as Record<string, unknown>;
  const members = orderedKeys(obj, tmpl);
  if (members.length === 0) return '{}';
  if (members.every(([k]) => isPrimitive(obj[k]))) {
    return '{ ' + members.map(([k]) => JSON.stringify(k) + ': ' + primitiveText(obj[k])).join(', ') + ' }';
  }
  return (
    '{\n' +
    members.map(([k, t]) => inner + JSON.stringify(k) + ': ' + write(obj[k], t, inner)).join(',\n') +
    '\n' +
    indent +
    '}'
  );
}

/** The canonical text of `value` ordered by `template`, ending with one "\n". */
export function stringifyCanonical(value: unknown, template?: KeyTemplate): string {
  return write(value, template, '') + '\n';
}

/**
 * Standard JSON (the last of duplicate keys wins). JSON.parse defines every key as an own data
 * property, so "__proto__" or "constructor" arrive as plain data and never reach a prototype.
 */
export function parseJson(text: string): unknown {
  const value = JSON.parse(text) as Json;
  if (/"(0|[1-9][0-9]*)"\s*:/.test(text)) noteKeyOrder(value, scan(text));
  return value;
}

// The shape of a JSON text with each object's keys in the order written; values are not converted.
type Shape = { keys: [string, Shape][] } | { items: Shape[] } | null;

function scan(text: string): Shape {
  let i = 0;
  const ws = () => {
    while (i < text.length && ' \t\n\r'.includes(text[i]!)) i++;
  };
  const str = (): string => {
    const start = i;
    i++;
    while (text[i] !== '"') i += text[i] === '\\' ? 2 : 1;
    i++;
    return JSON.parse(text.slice(start, i)) as string;
  };
  const value = (): Shape => {
    ws();
    const c = text[i];
    if (c === '{') {
      i++;
      const keys: [string, Shape][] = [];
      ws();
      if (text[i] === '}') {
        i++;
        return { keys };
      }
      for (;;) {
        ws();
        const k = str();
        ws();
        i++; // ':'
        keys.push([k, value()]);
        ws();
        if (text[i++] === '}') return { keys };
      }
    }
    if (c === '[') {
      i++;
      const items: Shape[] = [];
      ws();
      if (text[i] === ']') {
        i++;
        return { items };
      }
      for (;;) {
        items.push(value());
        ws();
        if (text[i++] === ']') return { items };
      }
    }
    if (c === '"') str();
    else while (i < text.length && !',]} \t\n\r'.includes(text[i]!)) i++;
    return null;
  };
  return value();
}

const INDEX_KEY = /^(0|[1-9][0-9]*)$/;

function noteKeyOrder(value: unknown, shape: Shape): void {
  if (shape === null || value === null || typeof value !== 'object') return;
  if ('items' in shape) {
    if (Array.isArray(value)) shape.items.forEach((s, n) => noteKeyOrder(value[n], s));
    return;
  }
  const obj = value as Record<string, unknown>;
  const last = new Map<string, Shape>();
  const order: string[] = [];
  for (const [k, s] of shape.keys) {
    if (!last.has(k)) order.push(k);
    last.set(k, s);
  }
  for (const [k, s] of last) noteKeyOrder(obj[k], s);
  if (order.some((k) => INDEX_KEY.test(k))) {
    Object.defineProperty(obj, KEY_ORDER, { value: order, enumerable: true, writable: true, configurable: true });
  }
}

export { isPlainObject };
