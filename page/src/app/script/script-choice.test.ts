import { describe, expect, it } from 'vitest';
import { devHash } from '../../storage/dev-host/index';
import { settled } from '../../storage/test-support/scripted';
import { RELOAD_REFUSED, THEIRS_NOT_KEPT, THEIRS_UNREADABLE } from './script-session';
import { A, harness, until, wordsAtCaret } from './test-support/script-harness';

const THEIRS = 'Title: Theirs\n\nINT. SHORE - NIGHT\n\nTheir words.\n';

/** A collision: the file changed elsewhere while the page held unsaved words. */
async function atBanner() {
  const h = await harness();
  h.hooks.mockQuietWrite!(A.path, THEIRS);
  h.type('Mine.');
  await h.session.flush();
  expect(h.session.gate).toBe(true);
  return h;
}

describe('the choice banner', () => {
  it('a change from elsewhere raises the choice over unsaved words and reloads a clean buffer', async () => {
    const h = await harness();
    h.type('Unsaved.');
    h.hooks.mockQuietWrite!(A.path, THEIRS);
    await h.session.onOutsideChange(devHash(THEIRS));
    expect([h.session.gate, h.session.status, h.disk()]).toEqual([true, 'conflict', THEIRS]);
    // Typing on under the choice still says the choice is open.
    h.type('More.');
    expect(h.session.status).toBe('conflict');
    h.clock.advance(5_000);
    await h.idle();
    expect(h.disk()).toBe(THEIRS);

    const clean = await harness();
    clean.hooks.mockQuietWrite!(A.path, THEIRS);
    await clean.session.onOutsideChange(devHash(THEIRS));
    expect([clean.session.gate, clean.session.currentScriptText().includes('Their words.')]).toEqual([false, true]);
  });

  it('taking the other version keeps mine pinned once, then shows theirs and lowers the banner', async () => {
    const h = await atBanner();
    await h.session.loadTheirs();
    expect(h.session.currentScriptText()).toContain('Their words.');
    expect([h.session.gate, h.session.status]).toEqual([false, 'saved']);
    // The banner's pin of the same words is the collision's version, not a second copy.
    expect(await h.versionsOf()).toEqual(['collision']);
    expect(h.hooks.mockVersionsWith!('Mine.')).toHaveLength(1);
  });

  it('a clean buffer reloads with a prunable version of what it held', async () => {
    const h = await harness();
    h.hooks.mockQuietWrite!(A.path, THEIRS);
    await h.session.reloadFromDisk();
    expect(h.session.currentScriptText()).toContain('Their words.');
    expect(await h.versionsOf()).toEqual(['pre-reload']);
  });

  it('a reload that meets new typing during its read raises the banner instead', async () => {
    const h = await harness();
    h.hooks.mockQuietWrite!(A.path, THEIRS);
    h.hooks.mockGate!('read', A.path);
    const reload = h.session.reloadFromDisk();
    await settled();
    h.type('Typed during the read.');
    h.hooks.mockOpenGates!();
    await reload;
    expect(h.session.currentScriptText()).toContain('Typed during the read.');
    expect([h.session.gate, h.session.status]).toEqual([true, 'conflict']);
  });

  it('taking the other version while still typing keeps that typing in Versions too; typing on during that keep replaces nothing', async () => {
    const h = await atBanner();
    h.hooks.mockGate!('read', A.path);
    const first = h.session.loadTheirs();
    await until(() => (h.hooks.mockHeld!('read') as number) > 0);
    h.type('Typed while choosing.');
    h.hooks.mockOpenGates!();
    await first;
    expect(h.session.currentScriptText()).toContain('Their words.');
    expect(h.hooks.mockVersionsWith!('Typed while choosing.')).toHaveLength(1);

    const g = await atBanner();
    g.hooks.mockGate!('read', A.path);
    const second = g.session.loadTheirs();
    await until(() => (g.hooks.mockHeld!('read') as number) > 0);
    g.type('First burst.');
    g.hooks.mockGate!('versionSnapshot', null);
    g.hooks.mockOpenGates!('read');
    await until(() => (g.hooks.mockHeld!('versionSnapshot') as number) > 0);
    g.type('Second burst.');
    g.hooks.mockOpenGates!();
    await second;
    expect(g.session.currentScriptText()).toContain('Second burst.');
    expect(g.session.gate).toBe(true);
  });

  it('refuses to replace unsaved words it could keep nowhere, and says so', async () => {
    const h = await atBanner();
    h.hooks.mockGate!('versionSnapshot', null, { fail: 'No space left on device' });
    h.hooks.mockGate!('recoveryWrite', null, { fail: 'No space left on device' });
    // Typing after the collision: these words are in no version yet.
    h.type('Later words.');
    await h.session.loadTheirs();
    expect(h.session.currentScriptText()).toContain('Later words.');
    expect(h.said.at(-1)).toBe(RELOAD_REFUSED);
    expect(h.session.gate).toBe(true);
  });

  it('keeping mine pins theirs and writes over exactly that version', async () => {
    const h = await atBanner();
    await h.session.keepMine();
    expect(h.disk()).toContain('Mine.');
    expect([h.session.gate, h.session.status]).toEqual([false, 'saved']);
    expect(h.hooks.mockVersionsWith!('Their words.')).toHaveLength(1);
    expect(await h.versionsOf()).toEqual(expect.arrayContaining(['pre-keep']));
  });

  it.each([
    ['keep this one twice', ['keepMine', 'keepMine'], 'Mine.'],
    ['keep this one, then use the other', ['keepMine', 'loadTheirs'], 'Mine.'],
    ['use the other twice', ['loadTheirs', 'loadTheirs'], 'Their words.'],
  ] as const)('a second press while the first answer is out (%s) is the same answer', async (_name, presses, kept) => {
    const h = await atBanner();
    h.hooks.mockGate!('read', A.path);
    const first = h.session[presses[0]]();
    await until(() => (h.hooks.mockHeld!('read') as number) > 0);
    const second = h.session[presses[1]]();
    h.hooks.mockOpenGates!();
    await Promise.all([first, second]);
    await h.idle();
    expect([h.session.gate, h.session.status, h.session.currentScriptText().includes(kept), h.disk().includes(kept)]).toEqual([false, 'saved', true, true]);
  });

  it('keeping mine while the file changes once more collides again and loses nothing', async () => {
    const h = await atBanner();
    h.hooks.mockGate!('write', A.path);
    const keep = h.session.keepMine();
    await until(() => (h.hooks.mockHeld!('write') as number) > 0);
    h.hooks.mockQuietWrite!(A.path, 'Title: Newest\n');
    h.hooks.mockOpenGates!();
    await keep;
    expect(h.disk()).toBe('Title: Newest\n');
    expect([h.session.gate, h.session.status]).toEqual([true, 'conflict']);
    expect(h.session.currentScriptText()).toContain('Mine.');
  });

  it('keeping mine when the other version was deleted writes only where nothing is', async () => {
    const h = await atBanner();
    h.hooks.mockExternalRemove!(A.path);
    await h.session.keepMine();
    expect(h.disk()).toContain('Mine.');
    expect(h.session.gate).toBe(false);
  });

  it.each([
    ['listed but unreadable', { read: 'Permission denied' }, THEIRS_UNREADABLE],
    ['read but not kept', { versionSnapshot: 'No space left on device' }, THEIRS_NOT_KEPT],
  ])('keeping mine changes nothing when the other version is %s', async (_name, faults, words) => {
    const h = await atBanner();
    for (const [op, fail] of Object.entries(faults)) h.hooks.mockGate!(op, null, { fail });
    await h.session.keepMine();
    expect(h.disk()).toBe(THEIRS);
    expect(h.said.at(-1)).toBe(words);
    expect(h.session.gate).toBe(true);
  });

  it.each([
    ['a line rewritten above the caret', (t: string) => t.replace('The tide line.', 'The tide line, rewritten on another device.')],
    ['lines added above and below', (t: string) => t.replace('The tide line.', 'A new first line.\n\nThe tide line.') + '\nGulls over the flats.\n'],
    ['an append', (t: string) => `${t}\nGulls over the flats.\n`],
  ])('takes up %s into a clean script with the caret in the same words', async (_, change) => {
    const h = await harness();
    h.type('The tide line.');
    h.type('MARGUERITE\nNot since the year');
    h.type('Mud to the horizon.');
    await h.session.flush();
    expect(h.session.status).toBe('saved');
    h.stand.placeCaretAfter('Not since');
    const theirs = change(h.disk());
    h.hooks.mockQuietWrite!(A.path, theirs);
    await h.session.onOutsideChange(devHash(theirs));
    expect([h.session.gate, h.session.currentScriptText()]).toEqual([false, theirs]);
    // Never the old offset, which the other program's edit moved: the same words.
    expect(wordsAtCaret(h.stand.doc, h.stand.caret)).toBe('Not since');
  });
});
