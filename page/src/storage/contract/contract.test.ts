import { describe, expect, it } from 'vitest';
import { createDevHost } from '../dev-host';
import { MemoryStorage } from '../dev-host/memory-storage';
import { mismatch, runContract } from './contract';

describe('the development host keeps the contract of calls', () => {
  it('answers every call of the table as the native host does', async () => {
    // The PC record, as the native host answers it.
    const host = createDevHost({ local: new MemoryStorage(), session: new MemoryStorage(), window: null, pc: true });
    expect(await runContract((command, args) => host.invoke(command, args), 'dev')).toEqual([]);
  });
});

describe('the shape matcher', () => {
  const saved = { grant: { handle: 'h1', path: '/p' } };
  it.each<[string, unknown, unknown, string]>([
    ['a type', '@string', 'x', ''],
    ['a wrong type', '@string', 3, 'the answer is 3, not @string'],
    ['one of two types', '@string|null', null, ''],
    ['an exact value', 'ok', 'collision', 'the answer is "collision", not "ok"'],
    ['a saved value', '$grant.path', '/p', ''],
    ['another value than the saved one', '$grant.path', '/q', 'the answer is "/q", not "/p" ($grant.path)'],
    ['a key set', { a: '@number' }, { a: 1 }, ''],
    ['an extra key', { a: '@number' }, { a: 1, b: 2 }, 'the answer has the key b the contract does not name'],
    ['a missing key', { a: '@number', b: '@null' }, { a: 1 }, 'the answer lacks the key b'],
    ['a list of any length', { '@each': { n: '@string' } }, [{ n: 'x' }, { n: 2 }], 'the answer[1].n is 2, not @string'],
    ['a list of fixed length', ['@any'], [], 'the answer is [], not a list of 1'],
    ['an object where a list is due', [], {}, 'the answer is {}, not a list of 0'],
  ])('%s', (_label, shape, value, problem) => {
    expect(mismatch(shape, value, saved)).toBe(problem);
  });
});
