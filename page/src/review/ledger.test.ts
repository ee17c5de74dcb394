import { describe, expect, it } from 'vitest';
import { samePath } from '../storage/path-key';
import {
  BEFORE_FIRST_SCENE,
  burstTexts,
  changesTo,
  countStats,
  isActHeading,
  ledgerText,
  markEntry,
  newestBurst,
  parseLedger,
  revertReviewedFile,
  touchedSceneNames,
  touchedScenes,
  type ChangeTexts,
  type LedgerEntry,
} from './ledger';

const entry = (id: string, ts: string, extra: Partial<LedgerEntry> = {}): LedgerEntry => ({
  id,
  ts,
  kind: 'external',
  path: 'Play.fountain',
  afterHash: `sha256:${id}`,
  revertable: true,
  stats: { added: 1, removed: 0 },
  note: null,
  status: 'pending',
  ...extra,
});

const texts = (before: Record<string, string>, after: Record<string, string>): ChangeTexts => ({
  before: async (id) => before[id] ?? null,
  after: async (id) => after[id] ?? null,
});

describe('the ledger file', () => {
  it('reads every whole line, skips a cut-off last line, a future shape and a file only looked at', () => {
    const a = entry('A', '2025-03-14T09:00:00.000Z');
    const b = entry('B', '2025-03-14T09:01:00.000Z', { status: 'kept' });
    const lookedAt = entry('C', '2025-03-14T09:02:00.000Z', { stats: { added: 0, removed: 0 } });
    const text = ledgerText([a, lookedAt, b]) + '{"id":7,"path":"x"}\n\n' + '{"id":"D","ts":"2025-';
    expect(parseLedger(text)).toEqual([a, b]);
  });

  it('writes keys in the record order, one line each, with a final line feed', () => {
    const text = ledgerText([entry('A', '2025-03-14T09:00:00.000Z')]);
    expect(text.endsWith('}\n')).toBe(true);
    expect(Object.keys(JSON.parse(text))).toEqual(['id', 'ts', 'kind', 'path', 'afterHash', 'revertable', 'stats', 'note', 'status']);
  });

  it.each([
    ['pending', 'kept', 'kept'],
    ['kept', 'kept', 'same'],
    ['reverted', 'kept', 'same'],
    ['kept', 'reverted', 'reverted'],
  ] as const)('marks a %s entry %s: %s', (from, to, want) => {
    const e = entry('A', '2025-03-14T09:00:00.000Z', { status: from });
    const got = markEntry(e, to);
    if (want === 'same') expect(got).toBe(e);
    else expect(got.status).toBe(want);
  });

  it('counts the lines added and removed', () => {
    expect(countStats('a\nb\nc', 'a\nB\nc\nd')).toEqual({ added: 2, removed: 1 });
  });
});

describe('bursts', () => {
  const at = (min: number) => new Date(Date.UTC(2025, 2, 14, 10, min)).toISOString();

  it('keeps the changes standing to a file, oldest first by time then id', () => {
    const list = [
      entry('C', at(5)),
      entry('B', at(0)),
      entry('A', at(0)),
      entry('R', at(1), { status: 'reverted' }),
      entry('N', at(2), { revertable: false }),
      entry('O', at(3), { path: 'Other.md' }),
      entry('U', at(4), { path: 'play.FOUNTAIN' }),
    ];
    expect(changesTo(list, 'Play.fountain', samePath).map((e) => e.id)).toEqual(['A', 'B', 'U', 'C']);
  });

  it('joins changes that each began from what the one before left', async () => {
    const list = [entry('A', at(0)), entry('B', at(20)), entry('C', at(40))];
    const chained = texts({ A: 'v0', B: 'v1', C: 'v2' }, { A: 'v1', B: 'v2', C: 'v3' });
    expect((await newestBurst(list, chained)).map((e) => e.id)).toEqual(['A', 'B', 'C']);
    // A save of the writer's came between A and B.
    const saved = texts({ A: 'v0', B: 'mine', C: 'v2' }, { A: 'v1', B: 'v2', C: 'v3' });
    expect((await newestBurst(list, saved)).map((e) => e.id)).toEqual(['B', 'C']);
    const broken = texts({ A: 'v0', B: 'v1', C: 'other' }, { A: 'v1', B: 'v2', C: 'v3' });
    expect((await newestBurst(list, broken)).map((e) => e.id)).toEqual(['C']);
  });

  it('ends a burst at a gap over thirty minutes, and joins by the gap alone without after-texts', async () => {
    const list = [entry('A', at(0)), entry('B', at(10)), entry('C', at(50))];
    expect((await newestBurst(list, texts({}, {}))).map((e) => e.id)).toEqual(['C']);
    expect((await newestBurst(list.slice(0, 2), texts({}, {}))).map((e) => e.id)).toEqual(['A', 'B']);
    expect(await newestBurst([], texts({}, {}))).toEqual([]);
  });

  it('reads a burst between its first before-text and, in order, its last after-text, the next change, or the file', async () => {
    const [a, b, n] = [entry('A', at(0)), entry('B', at(1)), entry('N', at(2))];
    const now = async () => 'on disk';
    expect(await burstTexts([a, b], texts({ A: 'v0', N: 'v2' }, { B: 'v2' }), n, now)).toEqual({ before: 'v0', after: 'v2' });
    expect(await burstTexts([a, b], texts({ A: 'v0', N: 'next began' }, {}), n, now)).toEqual({ before: 'v0', after: 'next began' });
    expect(await burstTexts([a, b], texts({ A: 'v0' }, {}), null, now)).toEqual({ before: 'v0', after: 'on disk' });
    expect(await burstTexts([a, b], texts({}, { B: 'v2' }), null, now)).toBeNull();
    expect(await burstTexts([a], texts({ A: 'v0' }, {}), null, async () => null)).toBeNull();
  });
});

describe('where a change landed', () => {
  const sections = ['Opening words.', '# ACT ONE', '## SCENE 1', 'Line a.', '## SCENE 2', 'Line b.', '# ACT TWO', '## SCENE 1', 'Line c.', 'Line d.'];
  const play = sections.join('\n');

  it.each([
    ['a line rewritten in the second scene', play.replace('Line b.', 'Line B.'), [2], ['ACT ONE \u00b7 SCENE 2']],
    ['the last lines of the last scene cut', sections.slice(0, -2).join('\n'), [3], ['ACT TWO \u00b7 SCENE 1']],
    ['a line above the first scene', play.replace('Opening words.', 'Opening.'), [0], [BEFORE_FIRST_SCENE]],
    ['two scenes, named in script order', play.replace('Line c.', 'C.').replace('Line a.', 'A.'), [1, 3], ['ACT ONE \u00b7 SCENE 1', 'ACT TWO \u00b7 SCENE 1']],
  ])('%s', (_, changed, scenes, names) => {
    // Scenes are counted on the after-text; here the change runs from `changed` back to the play.
    const [before, after] = _.includes('cut') ? [play, changed] : [changed, play];
    expect([...touchedScenes(before, after)].sort()).toEqual(scenes);
    expect(touchedSceneNames(before, after)).toEqual(names);
  });

  it('names a change by a forced heading when the script has no sections', () => {
    const before = 'Title words.\n\n.KITCHEN\n\nShe waits.';
    expect(touchedSceneNames(before, before.replace('She waits.', 'She leaves.'))).toEqual(['KITCHEN']);
    expect(touchedScenes(before, before.replace('She waits.', 'She leaves.'))).toEqual(new Set([1]));
  });

  it.each([
    ['# ACT ONE', true],
    ['## SCENE', false],
    ['#tag', false],
    ['#\tACT', true],
  ])('reads %j as an act heading: %s', (line, want) => {
    expect(isActHeading(line)).toBe(want);
  });
});

describe('putting a reviewed file back', () => {
  function steps(over: Partial<Parameters<typeof revertReviewedFile>[0]> = {}) {
    const calls: string[] = [];
    const s = {
      afterHash: 'h1',
      before: 'old words',
      read: async () => ({ text: 'their words', hash: 'h1' }),
      pin: async (t: string) => (calls.push(`pin ${t}`), true),
      stillReviewed: () => true,
      write: async (c: string, e: string) => (calls.push(`write ${c} over ${e}`), true),
      ...over,
    };
    return { s, calls };
  }

  it('pins what is there, then writes the earlier text expecting the hash it read', async () => {
    const { s, calls } = steps();
    expect(await revertReviewedFile(s)).toBe('saved');
    expect(calls).toEqual(['pin their words', 'write old words over h1']);
  });

  it.each([
    ['the file moved on', { read: async () => ({ text: 'newer', hash: 'h2' }) }, 'changed', []],
    ['the buffer changed', { stillReviewed: () => false }, 'changed', []],
    ['the pin failed', { pin: async () => false }, 'unpreserved', []],
    ['the pin threw', { pin: async () => Promise.reject(new Error('disk')) }, 'unpreserved', []],
    ['the write did not land', { write: async () => false }, 'refused', []],
  ])('answers when %s, writing nothing it should not', async (_, over, want, _calls) => {
    const { s, calls } = steps(over as never);
    expect(await revertReviewedFile(s)).toBe(want);
    expect(calls.filter((c) => c.startsWith('write') && want !== 'refused')).toEqual([]);
  });

  it('asks again after the pin', async () => {
    let asked = 0;
    const { s, calls } = steps({ stillReviewed: () => ++asked < 2 });
    expect(await revertReviewedFile(s)).toBe('changed');
    expect(calls).toEqual(['pin their words']);
  });
});
