// Runs the table of calls in calls.json against one host and says where its answers break it.
// The native test under Xvfb reads the same table and judges by the same rules.
import table from './calls.json';

export type HostName = 'native' | 'dev';

export interface Expectation {
  /** The answer's shape. */
  ok?: unknown;
  /** The exact refusal. */
  error?: string;
  /** A pattern the refusal must match (case-insensitive), where the page reads only that much. */
  errorLike?: string;
  /** The argument the dispatcher reports missing. */
  missing?: string;
}

export interface Step extends Expectation {
  command: string;
  args: Record<string, unknown>;
  /** Keeps the answer for later steps, as "$name.field". */
  save?: string;
  only?: HostName;
  byHost?: Partial<Record<HostName, Expectation>>;
  why?: string;
}

export interface Contract {
  unknownNames: string[];
  steps: Step[];
}

export const CONTRACT = table as unknown as Contract;

export type Answer = { ok: unknown } | { error: unknown };
type Saved = Record<string, unknown>;

const isRef = (v: unknown): v is string => typeof v === 'string' && v.startsWith('$');

function savedValue(saved: Saved, ref: string): { found: boolean; value?: unknown } {
  let at: unknown = saved;
  for (const part of ref.slice(1).split('.')) {
    if (at === null || typeof at !== 'object' || !Object.prototype.hasOwnProperty.call(at, part)) return { found: false };
    at = (at as Record<string, unknown>)[part];
  }
  return { found: true, value: at };
}

export function substitute(v: unknown, saved: Saved): unknown {
  if (isRef(v)) {
    const s = savedValue(saved, v);
    if (!s.found) throw new Error(`nothing saved as ${v}`);
    return s.value;
  }
  if (Array.isArray(v)) return v.map((x) => substitute(x, saved));
  if (v !== null && typeof v === 'object') {
    return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, substitute(x, saved)]));
  }
  return v;
}

const TYPES: Record<string, (v: unknown) => boolean> = {
  any: () => true,
  string: (v) => typeof v === 'string',
  number: (v) => typeof v === 'number',
  boolean: (v) => typeof v === 'boolean',
  null: (v) => v === null,
};

function sameJson(a: unknown, b: unknown): boolean {
  if (Array.isArray(a) || Array.isArray(b)) {
    return Array.isArray(a) && Array.isArray(b) && a.length === b.length && a.every((x, i) => sameJson(x, b[i]));
  }
  if (a !== null && b !== null && typeof a === 'object' && typeof b === 'object') {
    const ka = Object.keys(a);
    const o = b as Record<string, unknown>;
    return ka.length === Object.keys(o).length && ka.every((k) => k in o && sameJson((a as Record<string, unknown>)[k], o[k]));
  }
  return a === b;
}

const show = (v: unknown) => (v === undefined ? 'nothing' : JSON.stringify(v));

/** Why `value` does not fit `shape`, or '' when it does. */
export function mismatch(shape: unknown, value: unknown, saved: Saved = {}, at = 'the answer'): string {
  if (typeof shape === 'string' && shape.startsWith('@')) {
    const kinds = shape.slice(1).split('|');
    for (const k of kinds) if (!TYPES[k]) throw new Error(`unknown shape type ${k}`);
    return kinds.some((k) => TYPES[k]!(value)) ? '' : `${at} is ${show(value)}, not ${shape}`;
  }
  if (isRef(shape)) {
    const s = savedValue(saved, shape);
    if (!s.found) return `nothing saved as ${shape}`;
    return sameJson(s.value, value) ? '' : `${at} is ${show(value)}, not ${show(s.value)} (${shape})`;
  }
  if (Array.isArray(shape)) {
    if (!Array.isArray(value) || value.length !== shape.length) return `${at} is ${show(value)}, not a list of ${shape.length}`;
    for (let i = 0; i < shape.length; i++) {
      const m = mismatch(shape[i], value[i], saved, `${at}[${i}]`);
      if (m) return m;
    }
    return '';
  }
  if (shape !== null && typeof shape === 'object') {
    const s = shape as Record<string, unknown>;
    if ('@each' in s) {
      if (!Array.isArray(value)) return `${at} is ${show(value)}, not a list`;
      for (let i = 0; i < value.length; i++) {
        const m = mismatch(s['@each'], value[i], saved, `${at}[${i}]`);
        if (m) return m;
      }
      return '';
    }
    if (value === null || typeof value !== 'object' || Array.isArray(value)) return `${at} is ${show(value)}, not an object`;
    const v = value as Record<string, unknown>;
    for (const k of Object.keys(v)) if (!(k in s)) return `${at} has the key ${k} the contract does not name`;
    for (const [k, sub] of Object.entries(s)) {
      if (!(k in v)) return `${at} lacks the key ${k}`;
      const m = mismatch(sub, v[k], saved, `${at}.${k}`);
      if (m) return m;
    }
    return '';
  }
  return shape === value ? '' : `${at} is ${show(value)}, not ${show(shape)}`;
}

export const missingText = (key: string, command: string) =>
  `invalid args \`${key}\` for command \`${command}\`: command ${command} missing required key ${key}`;

export const runsOn = (step: Step, host: HostName) => step.only === undefined || step.only === host;

/** Why the answer breaks what the step expects of this host, or '' when it keeps it. */
export function judge(step: Step, host: HostName, answer: Answer, saved: Saved): string {
  const want: Expectation = step.byHost?.[host] ?? step;
  if ('ok' in want) {
    if (!('ok' in answer)) return `refused with ${show(answer.error)}`;
    return mismatch(want.ok, answer.ok, saved);
  }
  if (!('error' in answer)) return `answered ${show(answer.ok)} where a refusal was due`;
  const error = typeof answer.error === 'string' ? answer.error : show(answer.error);
  if (want.errorLike !== undefined) {
    return new RegExp(want.errorLike, 'i').test(error) ? '' : `refused with "${error}", not like /${want.errorLike}/`;
  }
  const text = want.missing !== undefined ? missingText(want.missing, step.command) : want.error;
  return error === text ? '' : `refused with "${error}", not "${text}"`;
}

export type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

async function answerOf(invoke: Invoke, command: string, args: Record<string, unknown>): Promise<Answer> {
  try {
    return { ok: await invoke(command, args) };
  } catch (error) {
    return { error };
  }
}

/** Every broken expectation, as "step n: command args: problem". */
export async function runContract(invoke: Invoke, host: HostName, contract: Contract = CONTRACT): Promise<string[]> {
  const problems: string[] = [];
  for (const name of contract.unknownNames) {
    const answer = await answerOf(invoke, name, {});
    const text = `Command ${name} not found`;
    if (!('error' in answer) || answer.error !== text) problems.push(`unknown name ${show(name)}: ${show(answer)}, not "${text}"`);
  }
  const saved: Saved = {};
  for (const [i, step] of contract.steps.entries()) {
    if (!runsOn(step, host)) continue;
    const args = substitute(step.args, saved) as Record<string, unknown>;
    const answer = await answerOf(invoke, step.command, args);
    const problem = judge(step, host, answer, saved);
    if (problem) problems.push(`step ${i + 1}: ${step.command} ${JSON.stringify(args)}: ${problem}`);
    if (step.save !== undefined && 'ok' in answer) saved[step.save] = answer.ok;
  }
  return problems;
}
