import { describe, expect, it } from 'vitest';
import { encodeKeptAtQuit } from '../../storage/quit-note';
import { settled } from '../../storage/test-support/scripted';
import { MemoryStorage } from '../../storage/dev-host/memory-storage';
import { BUFFER_DIRTY_KEY } from '../../storage/dev-host/storage-keys';
import { CARET_WRITE_DELAY_MS, lastRunSentence } from './script-session';
import { A, B, harness, PLAY, until } from './test-support/script-harness';

describe('opening a script', () => {
  it('leaves nothing for undo to take back and marks nothing dirty', async () => {
    const h = await harness();
    expect(h.stand.undo()).toBeNull();
    await h.session.openScript(B);
    expect(h.stand.undo()).toBeNull();
    expect([h.session.status, h.session.captureUnsaved()]).toEqual(['saved', null]);
    expect(h.session.openScriptKey).toBe(`${PLAY}:${B.id}`);
  });

  it('writes the caret once per pause, not once per arrow key, under the script path', async () => {
    const h = await harness();
    for (const at of [3, 4, 5, 6]) h.stand.moveCaret(at);
    expect(h.carets.size).toBe(0);
    h.clock.advance(CARET_WRITE_DELAY_MS);
    expect([...h.carets]).toEqual([[A.path, 6]]);
  });

  it('remembers the caret with the save that lands, where its words end, without waiting for the pause', async () => {
    const h = await harness();
    h.type('The gulls came in.');
    h.stand.placeCaretAfter('The gulls came in.');
    await h.session.flush();
    expect(h.carets.get(A.path)).toBe(h.stand.caret);
  });

  it('says once, with the first script opened, that a run ended with words unsaved brought back what was saved', async () => {
    for (const [left, said] of [['true', [lastRunSentence(A.title)]], ['false', []]] as const) {
      const session = new MemoryStorage();
      session.setItem(BUFFER_DIRTY_KEY, left);
      const h = await harness({ storage: { local: new MemoryStorage(), session }, open: false });
      h.session.noteLastRun(h.client.settings.lastRunUnsaved());
      await h.session.openScript(A);
      await h.session.openScript(B);
      await until(() => h.notices.length >= said.length);
      await settled();
      expect(h.notices).toEqual(said);
    }
  });

  it('drops an open that finished after the workspace moved on', async () => {
    const h = await harness();
    h.hooks.mockGate!('read', B.path);
    const opening = h.session.openScript(B);
    await settled();
    h.world.generation++;
    h.hooks.mockOpenGates!();
    await opening;
    expect(h.session.openPath).toBe(A.path);
  });

  it('opens nothing while the workspace is closing', async () => {
    const h = await harness();
    h.world.closing = true;
    await h.session.openScript(B);
    expect(h.session.openPath).toBe(A.path);
  });

  it('says the quit note once, after the first script opens, and removes it', async () => {
    const h = await harness({ open: false });
    await h.client.playStore.write(PLAY, 'kept-at-quit.json', encodeKeptAtQuit([{ kind: 'script', name: 'A', folder: 'F', refusal: null }]));
    h.session.holdQuitNote({ playId: PLAY, message: 'Kept at quit.' });
    await h.session.openScript(A);
    await h.session.openScript(B);
    expect(h.said.filter((m) => m === 'Kept at quit.')).toHaveLength(1);
    await until(() => Object.keys(h.hooks.mockKeptAtQuit!() as object).length === 0);
  });

  it('a failed read leaves the open script whole and says why', async () => {
    const h = await harness();
    h.type('Still here.');
    h.hooks.mockGate!('read', B.path, { fail: 'Permission denied' });
    await h.session.openScript(B);
    expect([h.session.openPath, h.said.at(-1)]).toEqual([A.path, 'Permission denied']);
    expect(h.session.currentScriptText()).toContain('Still here.');
  });

  it('puts the script in only once the editor is there, and leaves the open one whole when the editor cannot come', async () => {
    let editor: () => Promise<void> = () => Promise.resolve();
    const h = await harness({ extra: { editorReady: () => editor() } });
    let arrive!: () => void;
    const arriving = new Promise<void>((resolve) => (arrive = resolve));
    editor = () => arriving;
    const opening = h.session.openScript(B);
    await settled();
    expect(h.session.openPath).toBe(A.path);
    arrive();
    await opening;
    expect(h.session.openPath).toBe(B.path);

    h.type('Still here.');
    editor = () => Promise.reject(new Error('The editor could not be loaded.'));
    await h.session.openScript(A);
    expect([h.session.openPath, h.said.at(-1)]).toEqual([B.path, 'The editor could not be loaded.']);
    expect(h.session.currentScriptText()).toContain('Still here.');
  });

  it('makes the editor not editable in a play from a newer app', async () => {
    const h = await harness({ readOnly: true });
    expect(h.stand.editable).toBe(false);
    const h2 = await harness();
    expect(h2.stand.editable).toBe(true);
  });
});
