import { describe, expect, it } from 'vitest';
import { decodeKeptAtQuit, encodeKeptAtQuit, keptAtQuitMessage, type KeptAtQuit } from './quit-note';

const problemOf = (refusal: string, subject: { name: string }) => ({
  title: `${subject.name}: ${refusal}`,
  detail: 'detail',
  code: 'E-SAVE-DISK-FULL' as const,
});

describe('the kept-at-quit note', () => {
  it('round-trips its entries in two-space JSON with a final line break', () => {
    const kept: KeptAtQuit[] = [{ kind: 'script', name: 'Act 1', folder: 'Scripts', refusal: 'disk-full' }];
    const text = encodeKeptAtQuit(kept);
    expect(text).toBe(`{\n  "kept": [\n    {\n      "kind": "script",\n      "name": "Act 1",\n      "folder": "Scripts",\n      "refusal": "disk-full"\n    }\n  ]\n}\n`);
    expect(decodeKeptAtQuit(text)).toEqual(kept);
  });

  it.each([['garbage'], [''], [null], ['[]'], ['{"kept":{}}'], ['null']])('reads %o as no note', (raw) => {
    expect(decodeKeptAtQuit(raw)).toEqual([]);
  });

  it('keeps only good entries, with an empty folder and no refusal where those are not right', () => {
    const raw = JSON.stringify({
      kept: [
        { kind: 'poem', name: 'X' },
        { kind: 'document', name: 'Notes', refusal: 'broken' },
        { kind: 'outline', name: '' },
        7,
      ],
    });
    expect(decodeKeptAtQuit(raw)).toEqual([{ kind: 'document', name: 'Notes', folder: '', refusal: null }]);
  });

  it('names each document once and gives the first refusal as its cause', () => {
    const a: KeptAtQuit = { kind: 'script', name: 'Act 1', folder: 'P', refusal: null };
    const title = 'What was typed in \u201cAct 1\u201d, \u201cNotes\u201d before Vorlandine quit is kept in Versions, because it couldn\'t be saved.';
    expect(keptAtQuitMessage([], problemOf)).toBeNull();
    expect(keptAtQuitMessage([a, a, { ...a, name: 'Notes' }], problemOf)).toBe(title);
    expect(keptAtQuitMessage([a, { ...a, name: 'Notes', refusal: 'read-only' }], problemOf)).toEqual({
      title,
      detail: 'Notes: read-only',
      code: 'E-SAVE-DISK-FULL',
    });
  });
});
