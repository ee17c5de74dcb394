// One set of command names: what the client calls, what the development host answers, and what
// the native host answers (the contract's commands; the native test checks its table against
// them) plus the commands it has not built yet.
import { readdirSync, readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { devHostCommandNames } from '../dev-host';
import { CONTRACT } from './contract';
import notNativeYet from './not-native-yet.json';

const storageDir = new URL('..', import.meta.url);

/** Called by the interface kit's formatting icon itself, not through the client. */
const CALLED_OUTSIDE_CLIENT = ['formatting_symbols'];

/** Every name the client's modules pass to their one `call` (the development host and this folder aside). */
function clientCommandNames(): string[] {
  const names = new Set<string>();
  const files = readdirSync(storageDir, { recursive: true, encoding: 'utf8' });
  for (const file of files) {
    if (!file.endsWith('.ts') || file.endsWith('.test.ts') || /^(dev-host|contract)\//.test(file)) continue;
    const source = readFileSync(new URL(file, storageDir), 'utf8');
    for (const m of source.matchAll(/\bcall(?:<[^()]*?>)?\(\s*'([a-z_]+)'/g)) names.add(m[1]!);
  }
  return [...names];
}

const sorted = (names: Iterable<string>) => [...new Set(names)].sort();

describe('command names', () => {
  it('the client calls exactly the commands the development host answers', () => {
    expect(sorted([...clientCommandNames(), ...CALLED_OUTSIDE_CLIENT])).toEqual(sorted(devHostCommandNames()));
  });

  it('the native host answers them all but the declared ones not built yet', () => {
    const native = sorted(CONTRACT.steps.map((s) => s.command));
    const notYet = sorted(notNativeYet.commands);
    expect(native.filter((n) => notYet.includes(n))).toEqual([]);
    expect(sorted([...native, ...notYet])).toEqual(sorted(devHostCommandNames()));
  });
});
