import { describe, expect, test } from 'vitest';
import { MemoryStorage } from '../../storage/dev-host/memory-storage';
import { localCaretMemory } from './caret-memory';

describe('the memories of where the writer was', () => {
  const make = () => {
    const storage = new MemoryStorage();
    return { storage, memory: localCaretMemory(() => storage) };
  };

  test.each([
    ['a shorter file keeps the caret inside its last block', '500', 100, 99],
    ['zero is no memory', '0', 100, null],
    ['words are no memory', 'abc', 100, null],
    ['a fine position', '42', 100, 42],
  ])('%s', (_name, stored, size, want) => {
    const { storage, memory } = make();
    storage.setItem('vorlandine:caret:Play/one.fountain', stored);
    expect(memory.recallCaret('Play/one.fountain', size)).toBe(want);
  });

  test('remembering rounds and refuses nonsense', () => {
    const { storage, memory } = make();
    memory.rememberCaret('a.fountain', 12.6);
    expect(storage.getItem('vorlandine:caret:a.fountain')).toBe('13');
    memory.rememberCaret('a.fountain', -1);
    memory.rememberCaret('', 5);
    expect(storage.getItem('vorlandine:caret:a.fountain')).toBe('13');
  });

  test('the script in front of each play', () => {
    const { memory } = make();
    memory.rememberScript('P', 'S2');
    memory.rememberScript('', 'S9');
    expect(memory.recallScript('P')).toBe('S2');
    expect(memory.recallScript('')).toBeNull();
  });

  test('a storage that throws is as if nothing were kept', () => {
    const memory = localCaretMemory(() => {
      throw new Error('denied');
    });
    memory.rememberCaret('a.fountain', 3);
    expect(memory.recallCaret('a.fountain', 10)).toBeNull();
  });
});
