import { describe, expect, it } from 'vitest';
import type { VersionEntry } from '../storage/records';
import type { LedgerEntry } from './ledger';
import {
  buildTimeline,
  dayLabel,
  endsNow,
  filterTimeline,
  joinKey,
  scenesSaid,
  sittingSides,
  sittingSummary,
  versionReader,
  wordsSaid,
  type HistoryDoc,
  type OutsideEntry,
  type SittingEntry,
} from './timeline';

const at = (h: number, m: number, s = 0) => new Date(Date.UTC(2025, 2, 14, h, m, s)).toISOString();
const v = (ts: string, reason = 'save', name = `${ts}-${reason}`): VersionEntry => ({ name, ts, reason, size: 1, pinned: false });
const doc = (id: string, versions: VersionEntry[], path: string | null = `${id}.fountain`): HistoryDoc => ({ id, title: id, path, kind: 'script', versions });
const change = (id: string, ts: string, path = 'A.fountain', extra: Partial<LedgerEntry> = {}): LedgerEntry => ({
  id,
  ts,
  kind: 'external',
  path,
  afterHash: 'sha256:x',
  revertable: true,
  stats: { added: 1, removed: 0 },
  note: null,
  status: 'pending',
  ...extra,
});

const sittings = (t: ReturnType<typeof buildTimeline>) => t.filter((e): e is SittingEntry => e.kind === 'sitting');
const bursts = (t: ReturnType<typeof buildTimeline>) => t.filter((e): e is OutsideEntry => e.kind === 'outside');

describe('the timeline', () => {
  it('breaks sittings at a gap over thirty minutes and at any outside change', () => {
    const gap = buildTimeline([doc('A', [v(at(10, 0)), v(at(10, 20)), v(at(10, 55))])], []);
    expect(sittings(gap).map((s) => [s.start, s.end])).toEqual([
      [at(10, 55), at(10, 55)],
      [at(10, 0), at(10, 20)],
    ]);
    const crossed = buildTimeline([doc('A', [v(at(10, 0)), v(at(10, 10))])], [change('X', at(10, 5), 'Other.md')]);
    expect(sittings(crossed)).toHaveLength(2);
    expect(crossed.map((e) => e.kind)).toEqual(['sitting', 'outside', 'sitting']);
  });

  it('counts a copy kept because a change arrived as kept just before it, within a minute', () => {
    const soon = v(at(10, 0, 20), 'pre-reload');
    const late = v(at(10, 1, 1), 'pre-reload');
    const c = change('X', at(10, 0));
    const t = buildTimeline([doc('A', [soon])], [c]);
    expect(bursts(t)[0]!.kept).toEqual({ docId: 'A', version: soon });
    // Its only version is that change's way back: no sitting of the writer's.
    expect(sittings(t)).toEqual([]);
    const t2 = buildTimeline([doc('A', [late])], [c]);
    expect(bursts(t2)[0]!.kept).toBeNull();
    expect(sittings(t2)).toHaveLength(1);
  });

  it('groups changes to one file into bursts by the gap, never across a revert or a version of the writer', () => {
    const three = [change('A1', at(10, 0)), change('A2', at(10, 10)), change('A3', at(10, 50))];
    expect(bursts(buildTimeline([], three)).map((b) => b.entries.map((e) => e.id))).toEqual([['A3'], ['A1', 'A2']]);
    const reverted = [change('A1', at(10, 0), undefined, { status: 'reverted' }), change('A2', at(10, 5))];
    expect(bursts(buildTimeline([], reverted))).toHaveLength(2);
    const saved = buildTimeline([doc('A', [v(at(10, 5))])], [change('A1', at(10, 0)), change('A2', at(10, 10))]);
    expect(bursts(saved)).toHaveLength(2);
    // The joins map answers before the rule of versions.
    const joined = buildTimeline([doc('A', [v(at(10, 5))])], [change('A1', at(10, 0)), change('A2', at(10, 10))], undefined, undefined, new Map([[joinKey('A1', 'A2'), true]]));
    expect(bursts(joined).map((b) => b.entries.length)).toEqual([2]);
  });

  it('starts a sitting from a save over an outside change, and marks a part mixed without one', () => {
    const before = v(at(9, 0));
    const c = change('X', at(9, 59));
    const over = buildTimeline([doc('A', [before, v(at(10, 0)), v(at(10, 5))])], [c]);
    const part = sittings(over)[0]!.docs[0]!;
    expect(part.before!.ts).toBe(at(10, 0));
    expect(part.versions.map((x) => x.ts)).toEqual([at(10, 5)]);
    const mixed = buildTimeline([doc('A', [before, v(at(10, 0), 'autosave')])], [c]);
    expect(sittings(mixed)[0]!.docs[0]!.mixed).toBe(true);
  });

  it('takes a first sitting of several versions from its first version, and one of one version from nothing', () => {
    const many = sittings(buildTimeline([doc('A', [v(at(10, 0)), v(at(10, 5))])], []))[0]!.docs[0]!;
    expect([many.before?.ts, many.versions.length, many.newest]).toEqual([at(10, 0), 1, true]);
    const one = sittings(buildTimeline([doc('A', [v(at(10, 0))])], []))[0]!.docs[0]!;
    expect(one.before).toBeNull();
    expect(sittingSides(one, 'all')).toEqual({ before: null, after: one.versions[0] });
  });

  it('filters by whose changes and by document, narrowing a sitting to one part', () => {
    const docs = [doc('A', [v(at(10, 0)), v(at(10, 5))]), doc('B', [v(at(10, 2))])];
    const all = buildTimeline(docs, [change('X', at(11, 0), 'B.fountain'), change('Y', at(11, 1), 'A.fountain')]);
    expect(filterTimeline(all, 'mine', null, docs).every((e) => e.kind === 'sitting')).toBe(true);
    expect(filterTimeline(all, 'outside', null, docs).every((e) => e.kind === 'outside')).toBe(true);
    const onlyB = filterTimeline(all, 'all', 'B', docs);
    expect(onlyB.map((e) => (e.kind === 'sitting' ? e.docs.map((d) => d.docId) : e.path))).toEqual(['B.fountain', ['B']]);
    expect(onlyB[1]!.key.endsWith(':B')).toBe(true);
  });
});

describe('reading an entry', () => {
  it('sums a sitting over its parts and reads each version once, forgetting a failed read', async () => {
    let reads = 0;
    let fail = true;
    const texts: Record<string, string> = { a: 'One two.', b: 'One two three four.' };
    const reader = versionReader(async (_id, name) => {
      reads++;
      if (name === 'b' && fail) throw new Error('busy');
      return texts[name]!;
    });
    const d = doc('A', [v(at(10, 0), 'save', 'a'), v(at(10, 5), 'save', 'b')]);
    const s = sittings(buildTimeline([d], []))[0]!;
    await expect(sittingSummary(s, [d], reader, () => null)).rejects.toThrow('busy');
    fail = false;
    expect(await sittingSummary(s, [d], reader, () => null)).toEqual({ added: 2, removed: 0, scenes: ['before the first scene'] });
    await sittingSummary(s, [d], reader, () => null);
    expect(reads).toBe(3);
  });

  it('reads a sitting up to the words as they stand only while it may still be going on', () => {
    const d = doc('A', [v(at(10, 0)), v(at(10, 5))]);
    const s = sittings(buildTimeline([d], []))[0]!;
    const part = s.docs[0]!;
    const soon = Date.parse(at(10, 20));
    expect(endsNow(s, part, 'A.fountain', [], soon)).toBe(true);
    expect(endsNow(s, part, 'A.fountain', [], Date.parse(at(10, 40)))).toBe(false);
    expect(endsNow(s, part, 'A.fountain', [change('X', at(10, 10))], soon)).toBe(false);
    expect(endsNow(s, { ...part, newest: false }, 'A.fountain', [], soon)).toBe(false);
  });

  it.each([
    [1, 0, '1 word added'],
    [0, 1, '1 word cut'],
    [1, 1, '1 word added and 1 cut'],
    [2, 1, '2 words added and 1 cut'],
    [0, 0, 'no words changed'],
  ])('says %i added and %i cut as %j', (a, r, said) => {
    expect(wordsSaid(a, r)).toBe(said);
  });

  it('groups scene names by act', () => {
    expect(scenesSaid(['ACT ONE \u00b7 SCENE 1', 'ACT ONE \u00b7 SCENE 2', 'ACT TWO \u00b7 SCENE 1', 'KITCHEN'])).toBe(
      'ACT ONE: SCENE 1, SCENE 2 \u00b7 ACT TWO: SCENE 1 \u00b7 KITCHEN',
    );
  });

  it('says today and yesterday by the local calendar', () => {
    const now = new Date(2025, 2, 14, 0, 30).getTime();
    expect(dayLabel(new Date(2025, 2, 14, 0, 5).toISOString(), now)).toBe('Today');
    expect(dayLabel(new Date(2025, 2, 13, 23, 55).toISOString(), now)).toBe('Yesterday');
    expect(dayLabel(new Date(2025, 2, 10, 12).toISOString(), now)).not.toMatch(/Today|Yesterday/);
  });
});
