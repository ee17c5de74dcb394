import { describe, expect, it } from 'vitest';
import { joinKey } from '../../review/timeline';
import { flatten } from '../../workspace/binder-tree';
import { MaterialDraft } from '../materials/draft';
import { CHANGED_SINCE_RECORDED, NOT_KEPT_NOTHING_REPLACED, keptThatVersion } from './play-changes';
import { inLighthouse, NOTES, SCRIPT, ticks, until } from './test-support/lighthouse';

type H = Awaited<ReturnType<typeof inLighthouse>>;

/** One recorded outside change to `path`; the file's baseline is what was there before. */
async function changeOutside(h: H, path: string, edit: (text: string) => string) {
  const before = h.hooks.mockPeek!(path) as string;
  await h.ws.outside.changes!.writeBaseline(path, before);
  const count = h.rec().ledger.length;
  // Heard a moment after the one before: the ledger is in order of time.
  h.clock.advance(1000);
  h.hooks.mockExternalChange!(path, edit(before));
  await until(() => h.rec().ledger.length === count + 1, 'the entry');
  return { before, entry: h.rec().ledger[count]! };
}

describe('putting a run of outside changes back', () => {
  it('puts a note back with what it replaced in Versions, and its own write is not recorded again', async () => {
    const h = await inLighthouse();
    const { before, entry } = await changeOutside(h, NOTES, (t) => t + 'An extra line.\n');
    expect(await h.rec().canRevert([entry.id])).toBe(true);
    expect(await h.rec().revertChange([entry.id])).toBe(true);
    expect(h.hooks.mockPeek!(NOTES)).toBe(before);
    expect(h.rec().ledger.map((e) => e.status)).toEqual(['reverted']);
    expect(h.versionsWith('An extra line.').some((n) => n.includes('pre-keep'))).toBe(true);
    expect(h.rec().preserved.length).toBe(1);
    // The echo of the revert's write.
    h.hooks.mockExternalChange!(NOTES, before);
    await ticks();
    expect(h.rec().ledger.length).toBe(1);
    // Seen does not undo reverted.
    h.rec().markSeen([entry.id]);
    expect(h.rec().ledger[0]!.status).toBe('reverted');
    h.stop();
  });

  it('refuses a run whose file moved on since, and the open script while it holds unsaved words', async () => {
    const h = await inLighthouse();
    const { entry } = await changeOutside(h, NOTES, (t) => t + 'v2\n');
    h.hooks.mockQuietWrite!(`The Lighthouse/${NOTES}`, 'Edited again.\n');
    expect(await h.rec().canRevert([entry.id])).toBe(false);
    expect(await h.rec().revertChange([entry.id])).toBe(false);
    expect([h.rec().error, h.hooks.mockPeek!(NOTES)]).toEqual([CHANGED_SINCE_RECORDED, 'Edited again.\n']);

    const s = await changeOutside(h, SCRIPT, (t) => t.replace('Forty years', 'Fifty years'));
    await until(() => h.shows('Fifty years'), 'the reload');
    h.type('Typed since.');
    expect(await h.rec().revertChange([s.entry.id])).toBe(false);
    expect(h.scriptText()).toContain('Fifty years');
    expect(h.versionsWith('Fifty years').filter((n) => n.includes('pre-keep'))).toEqual([]);
    h.stop();
  });

  it('says a write the disk refuses in the change words, and leaves the entry standing', async () => {
    const h = await inLighthouse();
    const { entry } = await changeOutside(h, NOTES, (t) => t + 'v2\n');
    h.hooks.mockGate!('write', NOTES, { fail: 'Permission denied' });
    expect(await h.rec().revertChange([entry.id])).toBe(false);
    expect(h.rec().error).toMatchObject({ code: 'E-SAVE-PERMISSION', detail: expect.stringContaining('Nothing in \u201cIdeas\u201d was changed.') });
    expect([h.rec().ledger[0]!.status, h.hooks.mockPeek!(NOTES)]).toEqual(['pending', expect.stringContaining('v2')]);
    h.stop();
  });

  it('puts the clean open script back through its own replacement, so the buffer shows it', async () => {
    const h = await inLighthouse();
    const { before, entry } = await changeOutside(h, SCRIPT, (t) => t.replace('Forty years', 'Fifty years'));
    await until(() => h.shows('Fifty years'), 'the reload');
    expect(await h.rec().revertChange([entry.id])).toBe(true);
    expect([h.scriptText(), h.shows('Forty years'), h.rec().status]).toEqual([before, true, 'saved']);
    h.stop();
  });
});

/** The note open as a sheet, with an editor's draft on it. */
async function openNotes(h: H) {
  const row = flatten(h.rec().binder).find((i) => i.path === NOTES)!;
  await h.rec().selectItem(row);
  const sheets = h.rec().sheets;
  const open = sheets.openMaterialOf(row.id)!;
  const draft = new MaterialDraft(
    { onSave: (f, b) => sheets.saveMaterial(row.id, f, b), onRegisterBuffer: (b) => sheets.registerMaterialBuffer(row.id, b) },
    open.content,
    open.reset,
    h.clock,
  );
  draft.register();
  const page = () => sheets.openMaterialOf(row.id)!.content;
  // What the editor does on each new record of its sheet.
  const follow = () => draft.arrive(page(), sheets.openMaterialOf(row.id)!.reset);
  return { id: row.id, draft, sheets, page, follow };
}

describe('putting back an outside change to an open sheet', () => {
  it('a clean sheet takes the words put back, and its next save lands on them without a choice', async () => {
    const h = await inLighthouse();
    const { before, entry } = await changeOutside(h, NOTES, (t) => t + 'v2\n');
    const sheet = await openNotes(h);
    expect(await h.rec().revertChange([entry.id])).toBe(true);
    expect(sheet.page()).toBe(before);
    sheet.follow();
    sheet.draft.type(`${before}Typed after.\n`);
    expect(await sheet.draft.flush()).toBe(true);
    expect([h.hooks.mockPeek!(NOTES), sheet.sheets.gateOf(sheet.id)]).toEqual([`${before}Typed after.\n`, null]);
    sheet.draft.dispose();
    h.stop();
  });

  it('refuses while the sheet holds unsaved words, and those words still land', async () => {
    const h = await inLighthouse();
    const { entry } = await changeOutside(h, NOTES, (t) => t + 'v2\n');
    const sheet = await openNotes(h);
    sheet.draft.type(`${sheet.page()}Not saved yet.\n`);
    expect(await h.rec().revertChange([entry.id])).toBe(false);
    expect([h.rec().error, h.hooks.mockPeek!(NOTES)]).toEqual([CHANGED_SINCE_RECORDED, expect.stringMatching(/v2\n$/)]);
    expect(await sheet.draft.flush()).toBe(true);
    expect([h.hooks.mockPeek!(NOTES), sheet.sheets.gateOf(sheet.id)]).toEqual([expect.stringMatching(/v2\nNot saved yet\.\n$/), null]);
    sheet.draft.dispose();
    h.stop();
  });

  it('waits for a save on its way to land before it reads the file, then finds it moved on', async () => {
    const h = await inLighthouse();
    const { entry } = await changeOutside(h, NOTES, (t) => t + 'v2\n');
    const sheet = await openNotes(h);
    h.hooks.mockGate!('write', NOTES);
    sheet.draft.type(`${sheet.page()}On its way.\n`);
    const saving = sheet.draft.flush();
    await until(() => h.hooks.mockHeld!('write') === 1, 'the save held');
    let settled = false;
    const reverting = h.rec().revertChange([entry.id]).finally(() => (settled = true));
    await ticks();
    expect([settled, h.hooks.mockHeld!('write')]).toEqual([false, 1]);
    h.hooks.mockOpenGates!();
    expect([await saving, await reverting]).toEqual([true, false]);
    expect([h.rec().error, h.hooks.mockPeek!(NOTES), sheet.sheets.gateOf(sheet.id)]).toEqual([CHANGED_SINCE_RECORDED, expect.stringMatching(/On its way\.\n$/), null]);
    expect(h.versionsWith('v2').filter((n) => n.includes('pre-keep'))).toEqual([]);
    sheet.draft.dispose();
    h.stop();
  });
});

describe('the newest outside changes drawn on the script', () => {
  it('marks the touched scene and offers the redline; drawing it marks the burst seen', async () => {
    const h = await inLighthouse();
    const { entry } = await changeOutside(h, SCRIPT, (t) => t.replace('Who\'s there?', 'Who is it?'));
    await until(() => h.rec().trackedIds.length === 1, 'the tracked burst');
    expect([[...h.rec().changedScenes], h.rec().hasTrackedChanges, h.rec().trackedRedline]).toEqual([[2], true, null]);
    h.rec().setShowTracked(true);
    expect(h.rec().trackedRedline?.after).toContain('Who is it?');
    expect(h.rec().ledger.find((e) => e.id === entry.id)!.status).toBe('kept');
    h.stop();
  });

  it('offers nothing for a change to the title page alone', async () => {
    const h = await inLighthouse();
    await changeOutside(h, SCRIPT, (t) => t.replace('Author: A Sample', 'Author: Another'));
    await ticks();
    expect([h.rec().trackedIds, h.rec().hasTrackedChanges, h.rec().showTracked]).toEqual([[], false, false]);
    h.stop();
  });

  it('knows when the second of two changes began from what the first left', async () => {
    const h = await inLighthouse();
    const a = await changeOutside(h, NOTES, (t) => t + 'one\n');
    const b = await changeOutside(h, NOTES, (t) => t + 'two\n');
    await until(() => h.rec().ledgerJoins.size === 1, 'the join');
    expect(h.rec().ledgerJoins.get(joinKey(a.entry.id, b.entry.id))).toBe(true);
    h.stop();
  });
});

describe('conflict copies', () => {
  const COPY = 'Notes/Ideas (Ann\u2019s conflicted copy 2026-06-01).md';

  it('keeps the other version over the file with the file in Versions, then trashes the copy', async () => {
    const h = await inLighthouse();
    h.hooks.mockQuietWrite!(`The Lighthouse/${COPY}`, 'Their idea.\n');
    h.ws.judge.handleConflictCopy({ relPath: COPY });
    const ours = h.hooks.mockPeek!(NOTES) as string;
    expect(await h.rec().loadOther(COPY)).toEqual({ theirs: 'Their idea.\n', ours });
    expect(await h.rec().keepOther(COPY)).toBe(true);
    expect([h.hooks.mockPeek!(NOTES), h.hooks.mockPeek!(COPY), h.rec().conflictCopies, h.rec().notice]).toEqual([
      'Their idea.\n',
      null,
      [],
      keptThatVersion('Ideas.md'),
    ]);
    expect(h.versionsWith(ours).some((n) => n.includes('pre-keep'))).toBe(true);
    h.stop();
  });

  it('replaces nothing when the file there now cannot be kept in Versions', async () => {
    const h = await inLighthouse();
    h.hooks.mockQuietWrite!(`The Lighthouse/${COPY}`, 'Their idea.\n');
    h.ws.judge.handleConflictCopy({ relPath: COPY });
    h.hooks.mockGate!('versionSnapshot', null, { fail: 'No space left on device' });
    const ours = h.hooks.mockPeek!(NOTES);
    expect(await h.rec().keepOther(COPY)).toBe(false);
    expect([h.rec().error, h.hooks.mockPeek!(NOTES), h.rec().conflictCopies]).toEqual([NOT_KEPT_NOTHING_REPLACED, ours, [COPY]]);
    expect(await h.rec().trashOther(COPY)).toBe(true);
    expect([h.hooks.mockPeek!(COPY), h.rec().conflictCopies]).toEqual([null, []]);
    h.stop();
  });

  it('keeps a copy of the open script through the script\u2019s own replacement', async () => {
    const h = await inLighthouse();
    const copy = 'The Lighthouse.sync-conflict-20260601-101500-ABCDEFG.fountain';
    const theirs = h.scriptText().replace('Forty years', 'Ninety years');
    h.hooks.mockQuietWrite!(`The Lighthouse/${copy}`, theirs);
    expect(await h.rec().keepOther(copy)).toBe(true);
    expect([h.shows('Ninety years'), h.scriptText()]).toEqual([true, theirs]);
    expect(h.versionsWith('Forty years').length).toBeGreaterThan(0);
    h.stop();
  });
});
