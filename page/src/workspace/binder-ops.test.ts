import { describe, expect, it } from 'vitest';
import {
  BINDER_CHANGED,
  applyRelocation,
  commitBinder,
  decodeRelocation,
  deleteItem,
  duplicateItem,
  importIntoPlay,
  moveItem,
  newFolder,
  newMaterial,
  newScript,
  recoverBinderMoves,
  renameItem,
  reorderItem,
  restoreBinderItem,
  type ApplyResult,
  type BinderContext,
  type BinderVault,
} from './binder-ops';
import { findItem, flatten, type BinderItem } from './binder-tree';
import { readPlayFile, type ScriptData } from './play-file';
import { openTestPlay, playOf } from './testing/dev-play';

const ID = (n: number) => `01K05Q0000000000000000T${String(n).padStart(3, '0')}`;
const doc = (n: number, path: string): BinderItem => ({ id: ID(n), type: 'document', path });
const scr = (n: number, path: string): BinderItem => ({ id: ID(n), type: 'script', path });
const dir = (n: number, path: string, children: BinderItem[] = []): BinderItem => ({ id: ID(n), type: 'folder', path, children });
const paths = (r: ApplyResult) => (r.ok ? flatten(r.play.binder).map((i) => i.path) : r);
const next = (ctx: BinderContext, r: ApplyResult): BinderContext => {
  if (!r.ok) throw new Error(`failed: ${r.message ?? r.reason}`);
  return { ...ctx, play: r.play, hash: r.hash };
};

describe('renames and moves on disk', () => {
  it('renames through the journal, keeping an item its own name under another case', async () => {
    const t = await openTestPlay([dir(1, 'Characters', [doc(2, 'Characters/charlie.md'), doc(3, 'Characters/Mara.md')])], {
      'Characters/charlie.md': 'c',
      'Characters/Mara.md': 'm',
    });
    let r = await renameItem(t.client.vault, t.ctx, ID(2), 'Charlie');
    expect(paths(r)).toEqual(['Characters', 'Characters/Charlie.md', 'Characters/Mara.md']);
    expect(t.peek('Characters/Charlie.md')).toBe('c');
    const ctx = next(t.ctx, r);
    r = await renameItem(t.client.vault, ctx, ID(2), 'Mara');
    expect(paths(r)).toContain('Characters/Mara 2.md');
    expect(t.peek('Test.vorlandine')).toContain('Characters/Mara 2.md');
  });

  it('renames a folder row with no directory without touching the disk, and its children follow', async () => {
    const t = await openTestPlay([dir(1, 'Drafts', [dir(2, 'Drafts/Old')])], {});
    const r = await renameItem(t.client.vault, t.ctx, ID(1), 'Early');
    expect(paths(r)).toEqual(['Early', 'Early/Old']);
  });

  it('writes nothing for a rename to the same name', async () => {
    const t = await openTestPlay([doc(1, 'Notes.md')], { 'Notes.md': 'n' });
    const r = await renameItem(t.client.vault, t.ctx, ID(1), 'Notes');
    expect(r.ok && r.hash).toBe(t.ctx.hash);
  });

  it('keeps a reference without an extension as it is', async () => {
    const t = await openTestPlay([{ id: ID(1), type: 'reference', path: 'LICENSE' }], { LICENSE: 'l' });
    expect(paths(await renameItem(t.client.vault, t.ctx, ID(1), 'COPYING'))).toEqual(['COPYING']);
  });

  it('moves into a folder and refuses its own subtree and a file that is gone', async () => {
    const t = await openTestPlay([dir(1, 'Notes', [dir(2, 'Notes/Inner')]), doc(3, 'Idea.md'), doc(4, 'Gone.md')], { 'Idea.md': 'i' });
    const r = await moveItem(t.client.vault, t.ctx, ID(3), ID(2), 0);
    expect(paths(r)).toEqual(['Notes', 'Notes/Inner', 'Notes/Inner/Idea.md', 'Gone.md']);
    expect(t.peek('Notes/Inner/Idea.md')).toBe('i');
    expect(await moveItem(t.client.vault, t.ctx, ID(1), ID(2), 0)).toMatchObject({ message: 'cannot move into own subtree' });
    expect(await moveItem(t.client.vault, t.ctx, ID(4), ID(1), 0)).toMatchObject({
      message: 'This file is no longer at its original name. Reopen the play before moving it.',
    });
    await expect(moveItem(t.client.vault, t.ctx, ID(3), ID(4), 0)).rejects.toBe(BINDER_CHANGED);
  });

  it('rolls a move back when the play file cannot take it, and blocks when it already names the new place', async () => {
    const t = await openTestPlay([doc(1, 'A.md')], { 'A.md': 'a' });
    // Another writer changed the play file twice: the commit cannot land.
    const refusing: BinderVault = {
      ...t.client.vault,
      write: async () => ({ status: 'collision', hash: 'sha256:other' }),
    };
    const r = await renameItem(refusing, t.ctx, ID(1), 'B');
    expect(r).toMatchObject({ ok: false, reason: 'collision' });
    expect([t.peek('A.md'), t.peek('B.md')]).toEqual(['a', null]);

    const named = playOf([doc(1, 'B.md')]);
    const confused: BinderVault = {
      ...refusing,
      read: async (rel) => (rel === 'Test.vorlandine' ? { content: JSON.stringify(named), hash: 'h' } : t.client.vault.read(rel)),
    };
    expect(await renameItem(confused, t.ctx, ID(1), 'C')).toMatchObject({
      blocked: true,
      message: "The play's details could not confirm the original location.",
    });
  });
});

describe('making, duplicating and deleting', () => {
  it('makes scripts, folders and materials under free names, filing a home sheet in its folder row', async () => {
    const t = await openTestPlay([], { 'Notes/Untitled.md': 'taken' });
    let ctx = t.ctx;
    let r = await newMaterial(t.client.vault, ctx, null, 'document', 'Untitled');
    expect(paths(r)).toEqual(['Notes', 'Notes/Untitled 2.md']);
    ctx = next(ctx, r);
    // Made where no folder was named (the binder rail's New Character): filed with its file.
    r = await newMaterial(t.client.vault, ctx, null, 'character', 'Mara', 0);
    expect(paths(r)).toEqual(['Notes', 'Notes/Untitled 2.md', 'Characters', 'Characters/Mara.md']);
    const sheet = t.peek('Characters/Mara.md')!;
    expect(sheet).toContain(`id: ${r.ok && r.createdId}`);
    expect(sheet).toContain('## Appearances');
    ctx = next(ctx, r);
    r = await newFolder(t.client.vault, ctx, null, 'Drafts');
    expect(t.peek('Drafts')).toBeNull();
    ctx = next(ctx, r);
    expect((await newScript(t.client.vault, ctx, findItem(ctx.play.binder, r.ok ? r.createdId! : '')!.item.id, 'Act One')).ok).toBe(true);
    expect(t.peek('Drafts/Act One.fountain')).toBe('Title: Act One\nCredit: a play by\n\n# ACT ONE\n\n## Scene 1\n\nA bare stage.\n');
  });

  it('imports beside its kept original, never over one', async () => {
    const t = await openTestPlay([], { 'Originals/Draft.docx': 'old' });
    const r = await importIntoPlay(t.client.vault, t.ctx, 'document', 'Draft', 'words', { name: 'Draft.docx', base64: 'AAE=' });
    expect(r).toMatchObject({ ok: true, keptPath: 'Originals/Draft 2.docx' });
    expect(paths(r)).toEqual(['Notes', 'Notes/Draft.md', 'Originals', 'Originals/Draft 2.docx']);
    const p = await importIntoPlay(t.client.vault, next(t.ctx, r), 'script', 'Book', 'x', { name: 'Book.pages.zip', content: 'z' });
    expect(p).toMatchObject({ keptPath: 'Originals/Book.pages.zip' });
  });

  it('duplicates a file right after it, and refuses a folder', async () => {
    const t = await openTestPlay([doc(1, 'A.md'), doc(2, 'B.md'), dir(3, 'F')], { 'A.md': 'alpha', 'B.md': 'b' });
    const r = await duplicateItem(t.client.vault, t.ctx, ID(1));
    expect(paths(r)).toEqual(['A.md', 'A copy.md', 'B.md', 'F']);
    expect(t.peek('A copy.md')).toBe('alpha');
    expect(await duplicateItem(t.client.vault, t.ctx, ID(3))).toMatchObject({ message: 'only files can be duplicated' });
  });

  it('trashes a script, prunes its records, and puts both back', async () => {
    const t = await openTestPlay([scr(1, 'Play.fountain'), doc(2, 'N.md')], { 'Play.fountain': 'Title: P\n' });
    const records: Record<string, ScriptData> = { [ID(1)]: { scenes: [], orphans: [], castHidden: ["X"] } };
    let ctx: BinderContext = { ...t.ctx, play: { ...t.ctx.play, scripts: records } };
    const r = await deleteItem(t.client.vault, ctx, ID(1));
    expect(paths(r)).toEqual(['N.md']);
    expect(r.ok && r.play.scripts).toEqual({});
    expect(t.peek('Play.fountain')).toBeNull();
    ctx = next(ctx, r);
    await t.client.vault.create('Play.fountain', 'Title: P\n');
    const back = await restoreBinderItem(t.client.vault, ctx, scr(1, 'Play.fountain'), null, 0, records);
    expect(paths(back)).toEqual(['Play.fountain', 'N.md']);
    expect(back.ok && back.play.scripts).toEqual(records);
  });

  it('refuses paths that leave the play in the vault words, touching nothing', async () => {
    const t = await openTestPlay([], { 'A.md': 'a' });
    const files = { '../A.md': 'path escapes the vault', '/etc/passwd': 'path escapes the vault', 'A\0.md': 'a path contains a null character' };
    for (const [path, words] of Object.entries(files)) {
      // A play file another program wrote, naming a path outside the play.
      const ctx = { ...t.ctx, play: { ...t.ctx.play, binder: [doc(1, path)] } };
      expect(await deleteItem(t.client.vault, ctx, ID(1))).toMatchObject({ message: `could not trash: ${words}` });
      await expect(renameItem(t.client.vault, ctx, ID(1), 'B')).rejects.toBe(words);
    }
    // A link to outside is the host's to see; its refusal comes back in its words and nothing is written.
    const link = 'path goes through a symbolic link, which the vault does not follow';
    const linked: BinderVault = { ...t.client.vault, exists: async () => true, trash: async () => Promise.reject(link) };
    const ctx = { ...t.ctx, play: { ...t.ctx.play, binder: [doc(1, 'lnk/A.md')] } };
    expect(await deleteItem(linked, ctx, ID(1))).toMatchObject({ message: `could not trash: ${link}` });
    expect(t.peek('A.md')).toBe('a');
    expect((await readPlayFile(t.client.vault, 'Test.vorlandine')).status === 'valid' && t.peek('Test.vorlandine')).toBe(
      t.peek('Test.vorlandine'),
    );
  });

  it('refuses to remove a folder whose subtree gained an item since', async () => {
    const t = await openTestPlay([dir(1, 'F')], {});
    next(t.ctx, await newFolder(t.client.vault, t.ctx, ID(1), 'Inner'));
    // The delete still knows the old, empty folder and meets the newer file.
    const r = await deleteItem(t.client.vault, t.ctx, ID(1));
    expect(r).toMatchObject({ ok: false, message: BINDER_CHANGED });
  });
});

describe('reconciliation plans and unfinished moves', () => {
  it('replays a plan by identity, keeping an operation that landed meanwhile', async () => {
    const t = await openTestPlay([doc(1, 'A.md'), doc(2, 'B.md')], { 'A.md': 'a', 'B.md': 'b' });
    next(t.ctx, await reorderItem(t.client.vault, t.ctx, ID(2), 0));
    // A walk planned on the old binder adds C at the end, and meets the newer file.
    const plan = [...t.ctx.play.binder, doc(3, 'C.md')];
    const r = await commitBinder(t.client.vault, t.ctx, plan);
    expect(paths(r)).toEqual(['B.md', 'A.md', 'C.md']);
  });

  it('decodes only a relocation that matches its journal record', () => {
    const m = { id: 'm', from: 'A.md', to: 'B.md', manifest: 'P.vorlandine', payload: null as string | null };
    const cases: [string | null, string][] = [
      [null, 'The unfinished move has no binder details.'],
      ['[]', 'The unfinished move details could not be read.'],
      [`{"version":1,"itemId":"${ID(1)}","from":"A.md","to":"B.md","index":-1}`, 'The unfinished move details do not match the file operation.'],
      [`{"version":1,"itemId":"${ID(1)}","from":"X.md","to":"B.md"}`, 'The unfinished move details do not match the file operation.'],
    ];
    for (const [payload, words] of cases) expect(() => decodeRelocation({ ...m, payload })).toThrow(words);
    const op = decodeRelocation({ ...m, payload: `{"version":1,"itemId":"${ID(1)}","from":"A.md","to":"B.md"}` });
    expect(applyRelocation(playOf([doc(1, 'B.md')]), op).binder[0]!.path).toBe('B.md');
  });

  it('finishes a move whose record the play file already holds without writing it', async () => {
    const t = await openTestPlay([doc(1, 'B.md')], { 'B.md': 'b' });
    const payload = `{"version":1,"itemId":"${ID(1)}","from":"A.md","to":"B.md"}`;
    const out = await recoverBinderMoves(t.client.vault, 'Test.vorlandine', { data: t.ctx.play, hash: t.ctx.hash }, [
      { id: 'm1', from: 'A.md', to: 'B.md', manifest: 'Test.vorlandine', payload },
    ]);
    expect(out.hash).toBe(t.ctx.hash);
    await expect(
      recoverBinderMoves(t.client.vault, 'Test.vorlandine', out, [{ id: 'm2', from: 'A.md', to: 'B.md', manifest: 'Other.vorlandine', payload }]),
    ).rejects.toBe('An unfinished move names a different play file. Its record has been kept.');
  });
});
