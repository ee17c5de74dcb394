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

/** Own keys of `value` in canonical order for `tmpl`, each with the template its value is ordered by. */
function orderedKeys(value: Record<string, unknown>, tmpl: KeyTemplate | true | undefined): [string, KeyTemplate | true | undefined][] {
  const keys = Object.keys(value);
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
  return JSON.parse(text) as Json;
}

export { isPlainObject };
