import { describe, expect, it } from 'vitest';
import type { SaveProblem } from '../../storage/save-refusal';
import { deferred, settled } from '../../storage/test-support/scripted';
import { A, B, harness, PLAY, until } from './test-support/script-harness';
import { TYPED_TELL_MS } from './script-session';
import { workSince } from '../../editor/work-log';

describe('the script session', () => {
  it('lands the words after a pause and says nothing', async () => {
    const h = await harness();
    h.type('The lamp goes out.');
    expect(h.session.status).toBe('dirty');
    h.clock.advance(600);
    await h.idle();
    expect(h.disk()).toContain('The lamp goes out.');
    expect([h.session.status, h.said]).toEqual(['saved', []]);
    expect(await h.versionsOf()).toEqual(['save']);
  });

  it('makes the words into text once for a save', async () => {
    const h = await harness();
    h.type('The lamp goes out.');
    const made = () => workSince().filter((w) => w.name === 'serialize').length;
    const before = made();
    await h.session.flush();
    expect(h.disk()).toContain('The lamp goes out.');
    expect(made() - before).toBe(1);
  });

  it("tells the shell of the first key after that key's frame and of the next ones when the typing pauses", async () => {
    let told = 0;
    const h = await harness({ extra: { changed: () => void told++ } });
    const before = told;
    h.type('One');
    expect([h.session.status, told]).toEqual(['dirty', before]);
    h.clock.advance(0);
    const first = told;
    expect(first).toBeGreaterThan(before);
    h.type('One more');
    h.type('One more time');
    expect(told).toBe(first);
    h.clock.advance(TYPED_TELL_MS);
    expect(told).toBe(first + 1);
    expect(h.session.document?.content.at(-1)).toMatchObject({ content: [{ text: 'One more time' }] });
  });

  it('while the writer types, tells only the status line of a save, and the whole shell once the typing pauses', async () => {
    let whole = 0;
    const line: string[] = [];
    const h = await harness({ extra: { changed: () => void whole++, statusChanged: () => void line.push(h.session.status) } });
    const before = whole;
    // Steady typing meets the autosave's ceiling: the save lands between two keys.
    for (let i = 1; i <= 9; i++) {
      h.type(`Line ${i}.`);
      h.clock.advance(250);
      await h.idle();
    }
    expect(h.disk()).toContain('Line 8.');
    expect(line).toEqual(['dirty', 'saving', 'saved', 'dirty']);
    expect(whole).toBe(before);
    // The last key was 250 ms ago.
    h.clock.advance(TYPED_TELL_MS - 250);
    expect(whole).toBe(before + 1);
    // Once the keys have paused, a save is the whole shell's news again.
    h.clock.advance(2000);
    await h.idle();
    expect(h.disk()).toContain('Line 9.');
    expect([h.session.status, line.length, whole]).toEqual(['saved', 4, before + 3]);
  });

  it('makes two writes of three flushes during one write, the second carrying the later keystroke', async () => {
    const h = await harness();
    const sentBefore = h.ownWrites.writeState(A.path).sent;
    h.hooks.mockGate!('write', null);
    h.type('One.');
    const first = h.session.flush();
    await settled();
    expect(h.writes()).toBe(1);
    h.type('Two.');
    expect(h.session.status).toBe('dirty');
    const rest = [h.session.flush(), h.session.flush(), h.session.flush()];
    h.hooks.mockOpenGates!('write');
    await settled();
    h.hooks.mockOpenGates!();
    await Promise.all([first, ...rest]);
    expect(h.ownWrites.writeState(A.path).sent - sentBefore).toBe(2);
    expect(h.disk()).toContain('Two.');
    expect(h.session.status).toBe('saved');
    // The landed write's version holds only what it carried.
    const ring = await h.client.versions.list(PLAY, A.id);
    const kept = await Promise.all(ring.map((v) => h.client.versions.read(PLAY, A.id, v.name)));
    expect(kept.filter((t) => t.includes('One.')).map((t) => t.includes('Two.'))).toEqual([false]);
  });

  it('keeps typing during a write dirty and schedules the next write', async () => {
    const h = await harness();
    h.hooks.mockGate!('write', null);
    h.type('One.');
    const first = h.session.flush();
    await settled();
    h.type('Two.');
    h.hooks.mockOpenGates!();
    await first;
    expect([h.session.status, h.disk().includes('Two.')]).toEqual(['dirty', false]);
    h.clock.advance(600);
    await h.idle();
    expect([h.session.status, h.disk().includes('Two.')]).toEqual(['saved', true]);
  });

  it('on a collision pins a version, writes recovery, raises the gate and then writes nothing', async () => {
    const h = await harness();
    h.hooks.mockExternalChange!(A.path, 'Title: Theirs\n');
    h.type('Mine.');
    await h.session.flush();
    expect([h.session.status, h.session.gate, h.session.preserved.length]).toEqual(['conflict', true, 1]);
    expect(await h.versionsOf()).toEqual(['collision']);
    expect(h.hooks.mockRecoveryWith!('Mine.')).toHaveLength(1);
    h.type('More.');
    h.clock.advance(5_000);
    await h.session.flush();
    expect(h.disk()).toBe('Title: Theirs\n');
  });

  // Each refusal is said once with its code, the words kept, retried at the next pause, and the landing said once.
  it.each([
    ['disk full', 'No space left on device', 'E-SAVE-DISK-FULL'],
    ['locked', 'locked: Permission denied', 'E-SAVE-LOCKED'],
    ['folder gone', 'folder-gone: No such file or directory', 'E-SAVE-FOLDER-GONE'],
    ['in use', 'in-use: The file is open in another program', 'E-SAVE'],
    ['no permission', 'Permission denied', 'E-SAVE-PERMISSION'],
  ])('a refused save (%s) is said once and lands at a later pause', async (_name, fail, code) => {
    const h = await harness();
    h.hooks.mockGate!('write', null, { fail });
    h.type('Kept words.');
    await h.session.flush();
    h.type('And more.');
    h.clock.advance(600);
    await h.idle();
    expect(h.hooks.mockFailed!('write')).toBe(2);
    expect(h.said.map((p) => (p as SaveProblem).code)).toEqual([code]);
    expect(h.session.status).toBe('unsaved');
    expect(h.hooks.mockRecoveryWith!('And more.')).toHaveLength(1);
    h.hooks.mockOpenGates!('write');
    h.session.onFocus();
    await h.idle();
    expect(h.disk()).toContain('And more.');
    expect(h.notices).toEqual(['\u201CThe Weight of Water\u201D is saved.']);
    expect(h.session.status).toBe('saved');
    expect(h.hooks.mockRecoveryWith!('And more.')).toHaveLength(0);
  });

  // A file changed elsewhere, heard (a collision) or unheard (the page's expected hash is stale).
  it.each([
    ['a collision', 'mockExternalChange'],
    ['a stale hash', 'mockQuietWrite'],
  ])('%s keeps the words in a pinned version and recovery, writes nothing over theirs, and lands after the choice', async (_name, hook) => {
    const h = await harness();
    h.hooks[hook]!(A.path, 'Title: Theirs\n');
    h.type('Mine, kept.');
    h.clock.advance(600);
    await h.idle();
    expect([h.session.status, h.session.gate, h.disk()]).toEqual(['conflict', true, 'Title: Theirs\n']);
    expect(h.hooks.mockVersionsWith!('Mine, kept.')).toHaveLength(1);
    expect(h.hooks.mockRecoveryWith!('Mine, kept.')).toHaveLength(1);
    expect(h.said).toEqual([]);
    await h.session.keepMine();
    expect([h.session.status, h.disk().includes('Mine, kept.')]).toEqual(['saved', true]);
    expect(h.hooks.mockRecoveryWith!('Mine, kept.')).toHaveLength(0);
  });

  it('Keep this one landing while the writer types takes the banner down at once, not at the next pause', async () => {
    let whole = 0;
    const h = await harness({ extra: { changed: () => void whole++, statusChanged: () => undefined } });
    h.hooks.mockQuietWrite!(A.path, 'Title: Theirs\n');
    h.type('Mine, kept.');
    h.clock.advance(600);
    await h.idle();
    expect(h.session.gate).toBe(true);
    const before = whole;
    const kept = h.session.keepMine();
    h.type(' And more.');
    await kept;
    expect([h.session.gate, h.disk().includes('Mine, kept.')]).toEqual([false, true]);
    expect(whole).toBeGreaterThan(before);
  });

  it("a change from elsewhere after the page's own write raises the choice rather than writing over it", async () => {
    const h = await harness();
    h.type('Mine.');
    h.hooks.mockGate!('write', null);
    const out = h.session.flush();
    await settled();
    // Heard during the write: deferred, then drained as a real change.
    h.hooks.mockOpenGates!();
    await out;
    h.hooks.mockExternalChange!(A.path, 'Title: Elsewhere\n');
    h.type('Again.');
    await h.session.flush();
    expect([h.session.gate, h.disk()]).toEqual([true, 'Title: Elsewhere\n']);
  });

  it('lands a save asked for while the change heard during the write before it is being read', async () => {
    const h = await harness();
    h.type('One.');
    h.hooks.mockGate!('answer', null);
    const out = h.session.flush();
    await settled();
    // Heard while the write is out; by the time it is read the disk holds the page's own words again.
    await h.session.onOutsideChange('sha256:heard-elsewhere');
    h.hooks.mockGate!('read', A.path);
    h.hooks.mockOpenGates!('answer');
    await until(() => h.hooks.mockHeld!('read') === 1);
    h.type('Two.');
    const again = h.session.flush();
    h.hooks.mockOpenGates!();
    await Promise.all([out, again]);
    await h.idle();
    expect([h.session.status, h.session.gate, h.disk().includes('Two.')]).toEqual(['saved', false, true]);
  });

  it('opening B while A has a refused save pins A\'s words and opens B', async () => {
    const h = await harness();
    h.hooks.mockGate!('write', null, { fail: 'No space left on device' });
    h.type('Unsaved in A.');
    await h.session.flush();
    await h.session.openScript(B);
    expect(h.session.openPath).toBe(B.path);
    expect(await h.versionsOf()).toEqual(['collision']);
    expect(h.said.at(-1)).toEqual({
      title: '\u201CThe Weight of Water\u201D couldn\'t be saved, so its unsaved words were kept in Versions.',
      detail: 'The disk is full.',
      code: 'E-SAVE-DISK-FULL',
    });
    expect(h.refused.count).toBe(0);
  });

  it('stays on a script whose words could be kept nowhere', async () => {
    const h = await harness();
    h.hooks.mockGate!('write', null, { fail: 'No space left on device' });
    h.hooks.mockGate!('versionSnapshot', null, { fail: 'No space left on device' });
    h.type('Only here.');
    await h.session.flush();
    await h.session.openScript(B);
    expect(h.session.openPath).toBe(A.path);
    expect(h.said.at(-1)).toBe('\u201CThe Weight of Water\u201D couldn\'t be saved or kept in Versions, so it stays open. Copy anything you need before switching.');
  });

  it('clicking the open script during another open cancels it, and a rename during the read opens the new path', async () => {
    const h = await harness();
    h.hooks.mockGate!('read', null);
    const opening = h.session.openScript(B);
    await settled();
    await h.session.openScript(A);
    h.hooks.mockOpenGates!();
    await opening;
    expect(h.session.openPath).toBe(A.path);

    h.hooks.mockGate!('read', null);
    const again = h.session.openScript(B);
    await settled();
    h.binder.set(B.id, { ...B, path: 'The Weight of Water/Renamed.fountain' });
    h.hooks.mockOpenGates!();
    await again;
    expect(h.session.openPath).toBe('The Weight of Water/Renamed.fountain');
  });

  it('writes the page as a board change ahead of it in the line left it', async () => {
    const h = await harness();
    h.type('Typed.');
    const board = deferred<void>();
    const ahead = h.session.scriptWrites(async () => {
      await board.promise;
      h.type('Moved by the board.');
    });
    const out = h.session.flush();
    await settled();
    board.resolve();
    await Promise.all([ahead, out]);
    expect(h.disk()).toContain('Moved by the board.');
    expect(h.session.status).toBe('saved');
  });

  it('makes a read-only play not editable and never writes it', async () => {
    const h = await harness({ readOnly: true });
    expect(h.session.editable).toBe(false);
    const before = h.disk();
    h.type('Typed anyway.');
    await h.session.flush();
    expect(h.disk()).toBe(before);
    expect((await harness()).session.editable).toBe(true);
  });

  it('lets an open wait for the write out, then swap with the words on disk', async () => {
    const h = await harness();
    h.hooks.mockGate!('write', A.path);
    h.type('Leaving A.');
    const out = h.session.flush();
    await settled();
    const opening = h.session.openScript(B);
    await settled();
    expect(h.session.openPath).toBe(A.path);
    h.hooks.mockOpenGates!();
    await Promise.all([out, opening]);
    expect(h.session.openPath).toBe(B.path);
    expect(h.disk()).toContain('Leaving A.');
    expect(h.refused.count).toBe(0);
  });
});
