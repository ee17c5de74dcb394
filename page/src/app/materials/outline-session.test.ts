import { describe, expect, it } from 'vitest';
import { renderTemplate } from '../../materials/kinds';
import type { BinderItem } from '../../workspace/binder-tree';
import { MaterialDraft } from './draft';
import { OutlineSession } from './outline-session';
import { hostHarness, PLAY_ID } from './test-support/harness';

const tick = async () => {
  for (let i = 0; i < 12; i++) await new Promise((r) => setTimeout(r, 1));
};
const NOTE_ID = '01K05Q0000000000000000WWOL';
const SAMPLE_BINDER: BinderItem[] = [{ id: 'S', type: 'script', path: 'The Weight of Water.fountain' }];

async function outline(options: { note?: string } = {}) {
  const h = await hostHarness();
  let binder: BinderItem[] = [...SAMPLE_BINDER];
  let made = 0;
  if (options.note !== undefined) {
    await h.client.vault.create('Notes/Outline.md', options.note);
    binder = [...binder, { id: NOTE_ID, type: 'outline', path: 'Notes/Outline.md' }];
  }
  const session = new OutlineSession({
    ...h.docHost,
    async makeNote() {
      made++;
      await tick();
      const content = renderTemplate({ type: 'outline', id: NOTE_ID, title: 'Outline', created: '2026-07-01T09:00:00Z' });
      await h.client.vault.create('Notes/Outline.md', content);
      const row: BinderItem = { id: NOTE_ID, type: 'outline', path: 'Notes/Outline.md' };
      binder = [...binder, row];
      void session.binderChanged(binder);
      return row;
    },
  });
  await session.binderChanged(binder);
  /** A scratchpad: a draft whose whole file is the note's body. */
  const pad = () => {
    const draft = new MaterialDraft(
      { onSave: (full, base) => session.saveOutlineNote(full, base), onRegisterBuffer: (b) => session.registerOutlineBuffer(b) },
      session.outlineBody,
      session.outlineReset,
      h.clock,
      { bodyOnly: true },
    );
    draft.register();
    return { draft, follow: () => draft.arrive(session.outlineBody, session.outlineReset) };
  };
  const rename = async (path: string) => {
    binder = binder.map((i) => (i.id === NOTE_ID ? { ...i, path } : i));
    await session.binderChanged(binder);
  };
  return { ...h, session, pad, made: () => made, rename, pause: async () => (h.clock.advance(400), await tick()) };
}

describe('the outline session', () => {
  it('makes no file for a scratchpad of spaces, and "Notes/Outline.md" once for the first words, even when two saves race', async () => {
    const t = await outline();
    expect(await t.session.saveOutlineNote('   \n')).toBe(false);
    expect(t.disk('Notes/Outline.md')).toBeNull();
    const [one, two] = await Promise.all([t.session.saveOutlineNote('Act one turns on the ferry.\n'), t.session.saveOutlineNote('Act one turns on the ferry!\n')]);
    await tick();
    expect([one, two, t.made()]).toEqual([true, false, 1]);
    expect(t.disk('Notes/Outline.md')).toMatch(/^---\nid: 01K05Q0000000000000000WWOL\ntype: outline\n[\s\S]*---\n\nAct one turns on the ferry\.\n$/);
    expect(t.session.outlineNotePath).toBe('Notes/Outline.md');
  });

  it('follows a note renamed elsewhere without replacing the buffer, and saves to the new path', async () => {
    const t = await outline({ note: '---\nid: x\ntype: outline\n---\n\nFirst.\n' });
    const p = t.pad();
    p.draft.type('First. Then more.\n');
    await t.client.vault.rename('Notes/Outline.md', 'Notes/Shape.md');
    await t.rename('Notes/Shape.md');
    p.follow();
    expect(p.draft.body).toBe('First. Then more.\n');
    await t.pause();
    expect(t.disk('Notes/Shape.md')).toBe('---\nid: x\ntype: outline\n---\n\nFirst. Then more.\n');
  });

  it('a save written on notes another pane has since saved over raises the choice instead of writing', async () => {
    const t = await outline({ note: 'Base.\n' });
    const one = t.pad();
    const two = t.pad();
    one.draft.type('From pane one.\n');
    await t.pause();
    two.draft.type('From pane two, on the old notes.\n');
    await t.pause();
    expect([t.disk('Notes/Outline.md'), t.session.outlineGate !== null, t.statuses.at(-1)]).toEqual(['From pane one.\n', true, 'conflict']);
  });

  it('a refused save names the note\u2019s folder and keeps the words for recovery', async () => {
    const t = await outline({ note: 'Base.\n' });
    const p = t.pad();
    t.hooks.mockGate!('write', null, { fail: 'Permission denied' });
    p.draft.type('Refused.\n');
    await t.pause();
    expect(t.said.map((s) => (typeof s === 'object' && s ? [s.code, s.title] : s))).toEqual([['E-SAVE-PERMISSION', 'Windows isn\u2019t letting Vorlandine change the folder \u201CNotes\u201D.'.replace('\u2019', "'")]]);
    expect(t.session.recoveryCopies().map((c) => [c.key, c.scriptId, c.path, c.content])).toEqual([['outline:0', NOTE_ID, 'Notes/Outline.md', 'Refused.\n']]);
  });

  it('an outside change on unsaved words raises the choice; "Use the other" keeps them first', async () => {
    const t = await outline({ note: 'Base.\n' });
    const p = t.pad();
    p.draft.type('Mine.\n');
    t.hooks.mockQuietWrite!('The Weight of Water/Notes/Outline.md', 'Theirs.\n');
    expect(t.session.onExternal('Notes/Outline.md', (await t.client.vault.read('Notes/Outline.md')).hash)).toBe(true);
    await tick();
    expect(t.session.outlineGate).toEqual({ theirs: 'Theirs.\n' });
    await t.session.resolveOutlineGate('theirs');
    p.follow();
    expect([p.draft.body, await t.reasons(NOTE_ID)]).toEqual(['Theirs.\n', ['pre-reload-at-banner']]);
  });

  it('leaving with words written on an older note keeps them as a collision and writes the newest that build on the file', async () => {
    const t = await outline({ note: 'Base.\n' });
    const newer = t.pad();
    const older = t.pad();
    newer.draft.type('Newer, on the file.\n');
    // Words whose base a later save replaced.
    (older.draft as unknown as { base: string }).base = 'Another device\u2019s notes.\n';
    older.draft.type('Older words.\n');
    expect(await t.session.keepOutlineInLine(false)).toBe('kept');
    expect(t.disk('Notes/Outline.md')).toBe('Newer, on the file.\n');
    const kept = await t.client.versions.list(PLAY_ID, NOTE_ID);
    expect(kept.map((v) => v.reason)).toContain('collision');
    expect(await Promise.all(kept.filter((v) => v.reason === 'collision').map((v) => t.client.versions.read(PLAY_ID, NOTE_ID, v.name)))).toEqual(['Older words.\n']);
  });

  it('words kept before the note existed show in its Versions once it is made', async () => {
    const t = await outline();
    await t.client.versions.snapshot(PLAY_ID, 'outline', 'collision', 'Before the note.\n', 'md');
    expect(await t.session.saveOutlineNote('The note.\n')).toBe(true);
    await tick();
    const target = t.session.versionsOf(NOTE_ID)!;
    const names = await target.list();
    expect(await Promise.all(names.map((v) => target.read(v.name)))).toContain('Before the note.\n');
    expect(target.title).toBe('Outline notes');
  });
});
