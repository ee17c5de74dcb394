// The sheets and the outline note as the workspace record holds them, on the development host.
import { describe, expect, it } from 'vitest';
import { devClient } from '../../workspace/testing/dev-play';
import { flatten } from '../../workspace/binder-tree';
import { createWorkspace } from '../workspace/controller';
import { MaterialDraft } from './draft';
import { WINDOW_TIMERS } from '../../storage/timers';

const tick = async (n = 20) => {
  for (let i = 0; i < n; i++) await new Promise((r) => setTimeout(r, 1));
};

async function inWeightOfWater() {
  const { dev, client } = devClient();
  const hooks = dev.hooks as Record<string, (...a: any[]) => any>;
  const ws = createWorkspace({ client, graceMs: 0, machine: () => 'PC', pcWords: () => true });
  await ws.bootstrap();
  await ws.getSnapshot().openDocumentsFolder();
  await ws.getSnapshot().enterPlay(ws.getSnapshot().plays.find((p) => p.dir === 'The Weight of Water')!);
  const rec = () => ws.getSnapshot();
  const row = (path: string) => flatten(rec().binder).find((i) => i.path === path)!;
  const peek = (rel: string) => hooks.mockPeek!(rel) as string | null;
  return { ws, rec, row, peek, hooks, client };
}

describe('the workspace\u2019s sheets', () => {
  it('opens a sheet from the binder into its store, and a refused save left at leaving the play is kept in Versions', async () => {
    const t = await inWeightOfWater();
    const mara = t.row('Characters/Mara.md');
    await t.rec().selectItem(mara);
    expect(t.rec().openMaterials.get(mara.id)?.content).toContain('To keep the ferry running');
    const open = t.rec().sheets.openMaterialOf(mara.id)!;
    const draft = new MaterialDraft(
      { onSave: (f, b) => t.rec().sheets.saveMaterial(mara.id, f, b), onRegisterBuffer: (b) => t.rec().sheets.registerMaterialBuffer(mara.id, b) },
      open.content,
      open.reset,
      WINDOW_TIMERS,
    );
    draft.register();
    t.hooks.mockGate!('write', null, { fail: 'No space left on device' });
    draft.type('Words the disk refused.\n');
    await draft.flush();
    expect(t.rec().status).toBe('unsaved');
    await t.rec().backToVault();
    t.hooks.mockOpenGates!();
    const playId = '01K05Q0000000000000000WW01';
    const kept = await t.client.versions.list(playId, mara.id);
    expect(kept.map((v) => v.reason)).toContain('collision');
    expect(t.rec().error).toMatchObject({ code: 'E-SAVE-DISK-FULL' });
    draft.dispose();
  });

  it('names the refused sheets by their titles when the play is left', async () => {
    const t = await inWeightOfWater();
    const drafts = [];
    for (const path of ['Characters/Mara.md', 'Characters/Jonah.md']) {
      const item = t.row(path);
      await t.rec().selectItem(item);
      const open = t.rec().sheets.openMaterialOf(item.id)!;
      const draft = new MaterialDraft(
        { onSave: (f, b) => t.rec().sheets.saveMaterial(item.id, f, b), onRegisterBuffer: (b) => t.rec().sheets.registerMaterialBuffer(item.id, b) },
        open.content,
        open.reset,
        WINDOW_TIMERS,
      );
      draft.register();
      t.hooks.mockGate!('write', path, { fail: 'No space left on device' });
      draft.type(`${open.content}Refused.\n`);
      await draft.flush();
      drafts.push(draft);
    }
    await t.rec().backToVault();
    t.hooks.mockOpenGates!();
    expect(t.rec().error).toMatchObject({ title: "What was typed in \u201cMara\u201d, \u201cJonah\u201d is kept in Versions, because it couldn't be saved.", code: 'E-SAVE-DISK-FULL' });
    for (const d of drafts) d.dispose();
  });

  it('makes the outline note through the binder on the first words, once', async () => {
    const t = await inWeightOfWater();
    const notes = t.rec().outlineNotes;
    expect(await notes.saveOutlineNote('   ')).toBe(false);
    expect(await notes.saveOutlineNote('The ferry is the spine of act one.\n')).toBe(true);
    await tick();
    const made = flatten(t.rec().binder).filter((i) => i.type === 'outline');
    expect(made.map((i) => i.path)).toEqual(['Notes/Outline.md']);
    expect(t.peek('Notes/Outline.md')).toMatch(/^---\nid: [0-9A-Z]{26}\ntype: outline\n[\s\S]*---\n\nThe ferry is the spine of act one\.\n$/);
    expect(notes.outlineNotePath).toBe('Notes/Outline.md');
  });
});
