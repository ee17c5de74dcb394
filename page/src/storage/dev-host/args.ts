// Argument reading with the native dispatcher's words, so the page meets the same refusals here.
import { ERROR_CODES } from '../error-codes';

/** text, optional text (null or missing), bool, number, list, record */
export type Kind = 'text' | 'text?' | 'bool' | 'number' | 'list' | 'record';
/** A command's arguments in the order the host reads them. */
export type Params = readonly (readonly [string, Kind])[];

const EXPECTED: Record<Kind, string> = {
  text: 'a string',
  'text?': 'a string',
  bool: 'a boolean',
  number: 'u64',
  list: 'a sequence',
  record: 'a map',
};

/** How the JSON reader names a value it did not expect. */
function found(v: unknown): string {
  if (v === null) return 'null';
  if (typeof v === 'string') return `string ${JSON.stringify(v)}`;
  if (typeof v === 'boolean') return `boolean \`${v}\``;
  if (typeof v === 'number') return Number.isInteger(v) ? `integer \`${v}\`` : `floating point \`${v}\``;
  if (Array.isArray(v)) return 'sequence';
  return 'map';
}

// The reader's reason for a value that does not fit, in its words.
function refusal(kind: Kind, v: unknown, what?: string): string {
  // A negative whole number is a number of the wrong value, not of the wrong type.
  if (kind === 'number' && typeof v === 'number' && Number.isInteger(v) && v < 0) {
    return `invalid value: ${found(v)}, expected u64`;
  }
  return `invalid type: ${found(v)}, expected ${what ?? EXPECTED[kind]}`;
}

function fits(kind: Kind, v: unknown): boolean {
  switch (kind) {
    case 'text':
      return typeof v === 'string';
    case 'text?':
      return v === null || typeof v === 'string';
    case 'bool':
      return typeof v === 'boolean';
    case 'number':
      return typeof v === 'number' && Number.isInteger(v) && v >= 0;
    case 'list':
      return Array.isArray(v);
    case 'record':
      return v !== null && typeof v === 'object' && !Array.isArray(v);
  }
}

/** How the host names the records it reads by type, where it does. */
const RECORD_NAMES: Record<string, string> = {
  patch: 'struct SettingsPatch',
  event: 'internally tagged enum PageEvent',
  draft: 'struct FeedbackDraft',
};

export class CommandError extends Error {}

type FieldSpec = readonly [string, Kind, (readonly string[])?];

// Each page event's fields, with the closed lists the host reads some of them against.
const TELEMETRY_FIELDS: Record<string, readonly FieldSpec[]> = {
  play_opened: [['playsInFolder', 'number']],
  surface_shown: [['surface', 'text', ['script', 'board', 'outline', 'cast', 'changes', 'format-designer']]],
  pdf_exported: [['kind', 'text', ['whole', 'range', 'sides']], ['format', 'text']],
  format_saved: [],
  error_shown: [['code', 'text', ERROR_CODES]],
};

const listed = (names: readonly string[]): string =>
  names.length === 2 ? `\`${names[0]}\` or \`${names[1]}\`` : `one of ${names.map((n) => `\`${n}\``).join(', ')}`;

function unknownField(key: string, names: readonly string[]): string {
  if (names.length === 0) return `unknown field \`${key}\`, there are no fields`;
  if (names.length === 1) return `unknown field \`${key}\`, expected \`${names[0]}\``;
  return `unknown field \`${key}\`, expected ${listed(names)}`;
}

/** The first field of a record argument the host's reader would refuse, in its words. */
function recordProblem(key: string, v: Record<string, unknown>): string | null {
  const fields = (list: readonly FieldSpec[]): string | null => {
    const names = list.map(([f]) => f);
    for (const k of Object.keys(v)) if (k !== 'name' || key !== 'event') if (!names.includes(k)) return unknownField(k, names);
    for (const [f, kind, variants] of list) {
      if (!Object.prototype.hasOwnProperty.call(v, f)) return `missing field \`${f}\``;
      if (!fits(kind, v[f])) return refusal(kind, v[f]);
      if (variants && !variants.includes(v[f] as string)) return `unknown variant \`${String(v[f])}\`, expected ${listed(variants)}`;
      if (f === 'playsInFolder' && (v[f] as number) > 0xffffffff) return `invalid value: integer \`${String(v[f])}\`, expected u32`;
    }
    return null;
  };
  if (key === 'draft') return fields([['message', 'text'], ['email', 'text'], ['includeDetails', 'bool']]);
  if (key === 'event') {
    if (!Object.prototype.hasOwnProperty.call(v, 'name')) return 'missing field `name`';
    const name = v.name;
    const variants = Object.keys(TELEMETRY_FIELDS);
    if (typeof name !== 'string' || !variants.includes(name)) {
      return `unknown variant \`${String(name)}\`, expected one of ${variants.map((n) => `\`${n}\``).join(', ')}`;
    }
    return fields(TELEMETRY_FIELDS[name]!);
  }
  return null;
}

/** A page error's frames: each {lineno, colno} or [lineno, colno], both whole numbers. */
function framesProblem(list: unknown[]): string | null {
  for (const item of list) {
    if (Array.isArray(item)) {
      if (item.length !== 2) return `invalid length ${item.length}, expected struct PageFrame with 2 elements`;
      for (const n of item) if (!fits('number', n)) return refusal('number', n);
      continue;
    }
    if (item === null || typeof item !== 'object') return refusal('record', item, 'struct PageFrame');
    const o = item as Record<string, unknown>;
    for (const k of Object.keys(o)) if (k !== 'lineno' && k !== 'colno') return unknownField(k, ['lineno', 'colno']);
    for (const f of ['lineno', 'colno']) {
      if (!Object.prototype.hasOwnProperty.call(o, f)) return `missing field \`${f}\``;
      if (!fits('number', o[f])) return refusal('number', o[f]);
    }
  }
  return null;
}

export const notFoundText = (command: string): string => `Command ${command} not found`;

/** The call's arguments by key, or the dispatcher's refusal for the first one that cannot be read. */
export function readArgs(command: string, params: Params, args: unknown): Record<string, unknown> {
  const given = args !== null && typeof args === 'object' ? (args as Record<string, unknown>) : {};
  const out: Record<string, unknown> = Object.create(null);
  for (const [key, kind] of params) {
    const present = Object.prototype.hasOwnProperty.call(given, key);
    const v = present ? given[key] : undefined;
    if (kind === 'text?' && (v === undefined || v === null)) {
      out[key] = null;
      continue;
    }
    if (!present || v === undefined) {
      throw new CommandError(`invalid args \`${key}\` for command \`${command}\`: command ${command} missing required key ${key}`);
    }
    if (!fits(kind, v)) {
      throw new CommandError(`invalid args \`${key}\` for command \`${command}\`: ${refusal(kind, v, RECORD_NAMES[key])}`);
    }
    const problem =
      kind === 'record' ? recordProblem(key, v as Record<string, unknown>) : kind === 'list' && key === 'frames' ? framesProblem(v as unknown[]) : null;
    if (problem !== null) throw new CommandError(`invalid args \`${key}\` for command \`${command}\`: ${problem}`);
    out[key] = v;
  }
  return out;
}
