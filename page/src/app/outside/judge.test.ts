import { describe, expect, it } from 'vitest';
import { devHash } from '../../storage/dev-host/hash';
import { createWorkspace } from '../workspace/controller';
import { PLAYS_SETTLE_MS, RECONCILE_DEBOUNCE_MS } from './judge';
import { serializePlay } from '../../workspace/play-file';
import { playOf } from '../../workspace/testing/dev-play';
import { affectsBinder, isPlayArriving, isReviewable } from './classify';
import { PLAY_UNREADABLE } from './take-play';
import { watchFailedText } from './subscriptions';
import { inLighthouse, NOTES, PLAY, SCRIPT, ticks, until } from './test-support/lighthouse';

describe('what a changed path is', () => {
  it.each([
    ['Act One.fountain', true, true],
    ['Notes/SCENE.TXT', true, true],
    ['Notes/Plan.Markdown', true, true],
    ['The Lighthouse.vorlandine', false, false],
    ['x.vorlandine', false, false],
    ['.hidden.md', false, false],
    ['Notes/Ideas (Ann\u2019s conflicted copy 2026-06-01).md', false, false],
    ['Images/map.png', false, true],
  ])('%s: reviewable %s, affects the binder %s', (path, reviewable, binder) => {
    expect([isReviewable(path), affectsBinder(path)]).toEqual([reviewable, binder]);
  });

  it('sees a play arriving only as a play file directly inside a play folder', () => {
    expect([isPlayArriving('New Play/New Play.vorlandine'), isPlayArriving('New Play/x.VORLANDINE'), isPlayArriving('a/b/c.vorlandine'), isPlayArriving('x.vorlandine')]).toEqual([
      true,
      true,
      false,
      false,
    ]);
  });
});

describe('the judge of outside changes, on the development host', () => {
  it('reloads a clean script, records what arrived, and keeps what was on screen in Versions', async () => {
    const h = await inLighthouse();
    const theirs = h.scriptText().replace('Forty years of this.', 'Fifty years of this.');
    h.hooks.mockExternalChange!(SCRIPT, theirs);
    await until(() => h.shows('Fifty years') && h.rec().ledger.length === 1, 'the reload and its entry');
    const [entry] = h.rec().ledger;
    expect([entry!.path, entry!.status, entry!.stats, entry!.afterHash, h.rec().gate, h.rec().status]).toEqual([
      SCRIPT,
      'pending',
      { added: 1, removed: 1 },
      devHash(theirs),
      false,
      'saved',
    ]);
    expect(h.versionsWith('Forty years of this.').length).toBeGreaterThan(0);
    expect(await h.rec().changeDiff([entry!.id])).toEqual({ before: expect.stringContaining('Forty years'), after: theirs });
    h.stop();
  });

  it('raises the choice over unsaved words and keeps them, and records the other version', async () => {
    const h = await inLighthouse();
    h.type('THE KEEPER\nMy own words.');
    const theirs = h.scriptText().replace('Forty years of this.', 'Sixty years of this.');
    h.hooks.mockExternalChange!(SCRIPT, theirs);
    await until(() => h.rec().gate && h.rec().ledger.length === 1, 'the choice');
    expect([h.rec().status, h.shows('My own words.'), h.calls.includes('recovery_write')]).toEqual(['conflict', true, true]);
    // Autosave never writes behind an open choice.
    h.clock.advance(5000);
    await ticks();
    expect(h.scriptText()).toBe(theirs);
    h.stop();
  });

  it('stays silent for the page\u2019s own save and its echo', async () => {
    const h = await inLighthouse();
    h.type('A gull cries.');
    h.clock.advance(2000);
    await until(() => h.scriptText().includes('A gull cries.') && h.rec().status === 'saved', 'the save');
    // The echo of that save, as a watcher that missed the own-writes ring would report it.
    h.hooks.mockExternalChange!(SCRIPT, h.scriptText());
    await ticks();
    expect([h.rec().ledger, h.rec().gate, h.versionsWith('A gull cries.').filter((n) => n.includes('pre-reload'))]).toEqual([[], false, []]);
    h.stop();
  });

  it('takes a changed play file up whole and never records it; an unreadable one makes the play read-only', async () => {
    const h = await inLighthouse();
    const play = JSON.parse(h.hooks.mockPeek!(PLAY) as string);
    play.binder.push({ id: '01K05Q0000000000000000LHN2', type: 'document', path: 'Cast.md' });
    h.hooks.mockQuietWrite!('The Lighthouse/Cast.md', 'Who is who.\n');
    h.hooks.mockExternalChange!(PLAY, JSON.stringify(play, null, 2) + '\n');
    await until(() => h.rec().binder.some((i) => i.path === 'Cast.md'), 'the new binder');
    expect(h.rec().ledger).toEqual([]);
    h.hooks.mockExternalChange!(PLAY, '{ not a play');
    await until(() => h.rec().readOnly, 'read-only');
    expect(h.rec().error).toBe(PLAY_UNREADABLE);
    expect(h.hooks.mockPeek!(PLAY)).toBe('{ not a play');
    h.stop();
  });

  it('takes the speakers kept off the cast page from a play file changed elsewhere, and none when it has none', async () => {
    const h = await inLighthouse();
    const hidden = () => h.rec().castHidden;
    const scriptId = h.rec().binder.find((i) => i.path === SCRIPT)!.id;
    const withHidden = (names: string[] | null) => {
      const play = JSON.parse(h.hooks.mockPeek!(PLAY) as string);
      const record = { ...(play.scripts?.[scriptId] ?? {}) };
      if (names) record.castHidden = names;
      else delete record.castHidden;
      play.scripts = { ...play.scripts, [scriptId]: record };
      h.hooks.mockExternalChange!(PLAY, JSON.stringify(play, null, 2) + '\n');
    };
    withHidden(['THE VISITOR']);
    await until(() => hidden().join() === 'THE VISITOR', 'the hidden list taken up');
    withHidden(null);
    await until(() => hidden().length === 0, 'the hidden list emptied');
    h.stop();
  });

  it('says nothing of a removal heard while the script\u2019s write was out and landed: the words stay, the walk marks it missing', async () => {
    const h = await inLighthouse();
    h.hooks.mockGate!('answer', SCRIPT);
    h.type('Typed words.');
    h.clock.advance(3000);
    await until(() => h.hooks.mockHeld!('answer') === 1, 'the write out');
    h.hooks.mockExternalRemove!(SCRIPT);
    await ticks();
    h.hooks.mockOpenGates!();
    const said: unknown[] = [];
    for (let i = 0; i < 5; i++) {
      h.clock.advance(2000);
      await ticks(10);
      if (h.rec().error) said.push(h.rec().error);
    }
    expect([said, h.rec().gate, h.rec().missingItems.map((m) => m.path)]).toEqual([[], false, [SCRIPT]]);
    expect(h.rec().currentScriptText()).toMatch(/Typed words\.\n$/);
    h.stop();
  });

  it('keeps every word when the open script is removed: a gate and a recovery copy when dirty, nothing reloaded when clean', async () => {
    const clean = await inLighthouse();
    clean.hooks.mockExternalRemove!(SCRIPT);
    await ticks();
    expect([clean.rec().gate, clean.shows('Forty years of this.'), clean.rec().error]).toEqual([false, true, null]);
    const walks = clean.calls.filter((c) => c === 'vault_list').length;
    clean.clock.advance(RECONCILE_DEBOUNCE_MS);
    await until(() => clean.calls.filter((c) => c === 'vault_list').length > walks, 'the binder walk');
    clean.stop();

    const dirty = await inLighthouse();
    dirty.type('Unsaved.');
    const writes = dirty.calls.filter((c) => c === 'recovery_write').length;
    dirty.hooks.mockExternalRemove!(SCRIPT);
    await until(() => dirty.rec().gate, 'the gate');
    expect([dirty.rec().status, dirty.shows('Unsaved.')]).toEqual(['conflict', true]);
    expect(dirty.calls.filter((c) => c === 'recovery_write').length).toBeGreaterThan(writes);
    dirty.stop();
  });

  it('records two changes to one file so that the second begins from what the first left', async () => {
    const h = await inLighthouse();
    const v1 = h.hooks.mockPeek!(NOTES) as string;
    const store = h.ws.outside.changes!;
    await store.writeBaseline(NOTES, v1);
    h.hooks.mockExternalChange!(NOTES, v1 + 'v2\n');
    await until(() => h.rec().ledger.length === 1, 'the first entry');
    h.hooks.mockExternalChange!(NOTES, v1 + 'v2\nv3\n');
    await until(() => h.rec().ledger.length === 2, 'the second entry');
    expect(await Promise.all(h.rec().ledger.map((e) => store.readBefore(e.id)))).toEqual([v1, v1 + 'v2\n']);
    h.stop();
  });

  it('records nothing for a change whose bytes were gone when read, and begins the next from the baseline', async () => {
    const h = await inLighthouse();
    const v1 = h.hooks.mockPeek!(NOTES) as string;
    const store = h.ws.outside.changes!;
    await store.writeBaseline(NOTES, v1);
    h.hooks.mockExternalChange!(NOTES, v1 + 'v2\n');
    h.hooks.mockExternalChange!(NOTES, v1 + 'v2\nv3\n');
    // Read only after both: the first change's bytes are gone by then, so only the second counts.
    await until(() => h.rec().ledger.length >= 1, 'an entry');
    await ticks();
    const entries = h.rec().ledger;
    const befores = await Promise.all(entries.map((e) => store.readBefore(e.id)));
    expect(entries.map((e) => e.path)).toEqual([NOTES]);
    expect(befores).toEqual([v1]);
    h.stop();
  });

  it('lists conflict copies once, for the open folder only, and ignores events for another folder', async () => {
    const h = await inLighthouse();
    const root = h.rec().root!;
    const copy = 'Notes/Ideas (Ann\u2019s conflicted copy 2026-06-01).md';
    h.ws.judge.handleConflictCopy({ root, relPath: copy });
    h.ws.judge.handleConflictCopy({ root, relPath: copy });
    h.ws.judge.handleConflictCopy({ root: '/elsewhere', relPath: 'Other.md' });
    expect(h.rec().conflictCopies).toEqual([copy]);
    const reads = h.calls.filter((c) => c === 'vault_read').length;
    await h.ws.judge.handleExternalChange({ root: '/elsewhere', relPath: SCRIPT, hash: 'sha256:x' });
    await ticks();
    expect([h.rec().gate, h.calls.filter((c) => c === 'vault_read').length]).toEqual([false, reads]);
    h.stop();
  });

  it('unsubscribes a listener whose handle arrives after the teardown, and says a failed subscription once', async () => {
    const h = await inLighthouse();
    h.stop();
    await until(() => h.hooks.mockListenerCount!() === 0, 'the unsubscribe');
    const late = h.ws.mountOutside(null);
    late();
    await ticks();
    await until(() => h.hooks.mockListenerCount!() === 0, 'the late unsubscribe');

    const failing = await inLighthouse();
    failing.stop();
    const broken = createWorkspace({
      client: { ...failing.client, onExternalChange: () => Promise.reject('no channel'), onConflictCopy: () => Promise.reject('no channel') } as never,
      timers: failing.clock,
    });
    broken.mountOutside(null);
    await ticks();
    expect(broken.getSnapshot().error).toBe(watchFailedText('no channel'));
  });

  it('offers a sheet\'s change to its session first; what it takes walks nothing, but is still recorded', async () => {
    const offered: string[] = [];
    const h = await inLighthouse({
      materials: { settle: async () => ({ unsavedKeys: [], lostTitles: [], remaining: [] }), onExternal: (path) => (offered.push(path), path === NOTES) },
    });
    await h.ws.outside.changes!.writeBaseline(NOTES, h.hooks.mockPeek!(NOTES) as string);
    const lists = h.calls.filter((c) => c === 'vault_list').length;
    h.hooks.mockExternalChange!(NOTES, 'Rewritten elsewhere.\n');
    await until(() => h.rec().ledger.length === 1, 'the entry');
    h.clock.advance(RECONCILE_DEBOUNCE_MS);
    await ticks();
    expect([offered, h.calls.filter((c) => c === 'vault_list').length]).toEqual([[NOTES], lists]);
    h.stop();
  });

  it('follows the open script to the path its row has in a play file written elsewhere', async () => {
    const h = await inLighthouse();
    const play = JSON.parse(h.hooks.mockPeek!(PLAY) as string);
    play.binder[0].path = 'Renamed.fountain';
    h.hooks.mockQuietWrite!('The Lighthouse/Renamed.fountain', h.scriptText());
    h.dev.invoke('vault_trash', { rel: SCRIPT });
    h.hooks.mockExternalChange!(PLAY, JSON.stringify(play, null, 2) + '\n');
    await until(() => h.rec().scriptPath === 'Renamed.fountain', 'the script following its row');
    expect([h.shows('Forty years of this.'), h.rec().gate]).toEqual([true, false]);
    h.stop();
  });
});

describe('revalidation and the Plays screen', () => {
  it('reads the files on screen again when the watcher reports its health, and never calls an unreadable file gone', async () => {
    const h = await inLighthouse();
    h.hooks.mockQuietWrite!(`The Lighthouse/${SCRIPT}`, h.scriptText().replace('Forty years', 'Nine years'));
    h.hooks.mockWatcherHealth!('watching');
    await until(() => h.shows('Nine years') && h.rec().ledger.length === 1, 'the revalidated reload');

    h.type('Still mine.');
    h.hooks.mockGate!('read', SCRIPT, { fail: 'Permission denied' });
    await h.ws.revalidate();
    await ticks();
    expect([h.rec().gate, h.rec().status]).toEqual([false, 'dirty']);
    h.hooks.mockOpenGates!('read');
    await h.dev.invoke('vault_trash', { rel: SCRIPT });
    await h.ws.revalidate();
    await until(() => h.rec().gate, 'the gate for the missing file');
    expect(h.shows('Still mine.')).toBe(true);
    h.stop();
  });

  it('lists the plays once a play file arriving on the Plays screen has settled', async () => {
    const h = await inLighthouse();
    await h.rec().backToVault();
    const lists = () => h.calls.filter((c) => c === 'vault_list').length;
    const play = serializePlay({ ...playOf([]), id: '01K05Q0000000000000000NEW1' });
    h.hooks.mockExternalChange!('New Play/New Play.vorlandine', play);
    h.hooks.mockExternalChange!('New Play/New Play.vorlandine', play + ' ');
    await ticks();
    const before = lists();
    h.clock.advance(PLAYS_SETTLE_MS - 1);
    await ticks();
    expect(lists()).toBe(before);
    h.clock.advance(1);
    await until(() => h.rec().plays.some((p) => p.dir === 'New Play'), 'the new play listed');
    h.stop();
  });
});
