import { describe, expect, it } from 'vitest';
import { findItem } from '../../workspace/binder-tree';
import { MaterialDraft } from './draft';
import { devHash } from '../../storage/dev-host/index';
import { MaterialSessions } from './material-sessions';
import { hostHarness, JONAH, MARA, PLAY_ID } from './test-support/harness';

const tick = async () => {
  for (let i = 0; i < 12; i++) await new Promise((r) => setTimeout(r, 1));
};

async function sheets() {
  const h = await hostHarness();
  const store = new MaterialSessions({ ...h.docHost, activeRow: () => undefined });
  await store.openMaterial(MARA);
  /** An editor of the sheet: its draft registered with the store, following what the store shows. */
  const pane = (id = MARA.id) => {
    const open = store.openMaterialOf(id)!;
    const draft = new MaterialDraft(
      {
        onSave: (full, base) => store.saveMaterial(id, full, base),
        onRegisterBuffer: (b) => store.registerMaterialBuffer(id, b),
      },
      open.content,
      open.reset,
      h.clock,
    );
    draft.register();
    return {
      draft,
      /** The store renders what it now knows into this editor. */
      follow: () => {
        const now = store.openMaterialOf(id);
        if (now) draft.arrive(now.content, now.reset);
      },
    };
  };
  const pause = async () => {
    h.clock.advance(400);
    await tick();
  };
  return { ...h, store, pane, pause };
}

describe('the material sessions', () => {
  it('writes typed words after a pause and nothing for a sheet only looked at', async () => {
    const t = await sheets();
    const before = t.disk(MARA.path);
    const look = t.pane();
    look.draft.dispose();
    await tick();
    expect(t.disk(MARA.path)).toBe(before);
    const p = t.pane();
    p.draft.type(`${p.draft.body}\nShe never sleeps before a crossing.\n`);
    await t.pause();
    expect(t.disk(MARA.path)).toContain('She never sleeps before a crossing.');
    expect(t.disk(MARA.path)).toMatch(/^---\nid: 01K05Q0000000000000000WWC1\n/);
    expect([p.draft.status, t.statuses.at(-1)]).toEqual(['saved', 'saved']);
    // The first save of a sitting keeps the version it replaced, then its own.
    expect(await t.reasons(MARA.id)).toEqual(['save', 'save']);
  });

  it('two panes of one sheet share one record: a save from the second builds on the first', async () => {
    const t = await sheets();
    const one = t.pane();
    const two = t.pane();
    one.draft.type('First pane.\n');
    await t.pause();
    two.follow();
    two.draft.type(`${two.draft.body}\nSecond pane.\n`);
    await t.pause();
    expect(t.store.hasGate(MARA.id)).toBe(false);
    expect(t.disk(MARA.path)).toContain('First pane.\n\nSecond pane.');
  });

  it('an inspector field set while the body is typed: the body goes on top of the new header, no choice', async () => {
    const t = await sheets();
    const p = t.pane();
    p.draft.type('Typed while the inspector changed her age.\n');
    expect(await t.store.setMaterialField(MARA.id, 'age', '44')).toBe(true);
    p.follow();
    await t.pause();
    expect(t.store.hasGate(MARA.id)).toBe(false);
    expect(t.disk(MARA.path)).toMatch(/age: 44\n[\s\S]*Typed while the inspector/);
  });

  // The disk refuses; the words are kept for recovery, said once, and the next save built on the refused one lands.
  it.each([
    ['disk full', 'No space left on device', 'E-SAVE-DISK-FULL'],
    ['locked', 'locked: Permission denied', 'E-SAVE-LOCKED'],
    ['in use', 'in-use: The file is open in another program', 'E-SAVE'],
  ])('a refused save (%s) is not a false choice when the next save builds on it', async (_n, fail, code) => {
    const t = await sheets();
    const p = t.pane();
    t.hooks.mockGate!('write', null, { fail });
    p.draft.type('Refused words.\n');
    await t.pause();
    expect(p.draft.status).toBe('dirty');
    expect(t.said.map((s) => (typeof s === 'object' && s ? s.code : s))).toEqual([code]);
    expect(t.world.recoveryAsked).toBeGreaterThan(0);
    expect(t.store.recoveryCopies(() => null).map((c) => [c.key, c.content.includes('Refused words.')])).toEqual([[`material:${MARA.id}:0`, true]]);
    t.hooks.mockOpenGates!('write');
    p.draft.type('Refused words. And more.\n');
    await t.pause();
    expect(t.store.hasGate(MARA.id)).toBe(false);
    expect(t.disk(MARA.path)).toContain('Refused words. And more.');
    expect(t.notices).toEqual(['\u201CMara\u201D is saved.']);
  });

  it('a write that meets another program\u2019s write raises the choice with what is there and overwrites nothing', async () => {
    const t = await sheets();
    const p = t.pane();
    t.hooks.mockQuietWrite!('The Weight of Water/Characters/Mara.md', '---\nid: x\n---\n\nTheirs.\n');
    p.draft.type('Mine.\n');
    await t.pause();
    expect(t.store.gateOf(MARA.id)?.theirs).toContain('Theirs.');
    expect([t.disk(MARA.path), t.statuses.at(-1), p.draft.status]).toEqual(['---\nid: x\n---\n\nTheirs.\n', 'conflict', 'dirty']);
    // Behind the choice nothing is written.
    p.draft.type('Mine, again.\n');
    await t.pause();
    expect(t.disk(MARA.path)).toContain('Theirs.');
  });

  it('an outside change on unsaved words raises the choice; on a clean sheet it is taken', async () => {
    const t = await sheets();
    const p = t.pane();
    t.hooks.mockQuietWrite!('The Weight of Water/Characters/Mara.md', 'Changed elsewhere.\n');
    const hash = (await t.client.vault.read(MARA.path)).hash;
    expect(t.store.onExternal(MARA.path, hash)).toBe(true);
    await tick();
    p.follow();
    expect([p.draft.body, t.store.hasGate(MARA.id)]).toEqual(['Changed elsewhere.\n', false]);
    p.draft.type('Unsaved.\n');
    t.hooks.mockQuietWrite!('The Weight of Water/Characters/Mara.md', 'Changed again.\n');
    t.store.onExternal(MARA.path, (await t.client.vault.read(MARA.path)).hash);
    await tick();
    p.follow();
    expect([p.draft.body, t.store.hasGate(MARA.id)]).toEqual(['Unsaved.\n', true]);
    expect(t.store.onExternal('Characters/Nobody.md', 'sha256:0')).toBe(false);
  });

  it('"Use the other" keeps the unsaved words of both panes in Versions first, then every editor takes theirs', async () => {
    const t = await sheets();
    const one = t.pane();
    const two = t.pane();
    t.hooks.mockQuietWrite!('The Weight of Water/Characters/Mara.md', 'Theirs.\n');
    one.draft.type('Pane one.\n');
    two.draft.type('Pane two.\n');
    await t.pause();
    expect(t.store.hasGate(MARA.id)).toBe(true);
    await t.store.resolveMaterialGate(MARA.id, 'theirs');
    one.follow();
    two.follow();
    expect([one.draft.body, two.draft.body]).toEqual(['Theirs.\n', 'Theirs.\n']);
    const kept = await Promise.all((await t.client.versions.list(PLAY_ID, MARA.id)).map((v) => t.client.versions.read(PLAY_ID, MARA.id, v.name)));
    // Pinned once each when the save collided; taking theirs finds them already kept.
    expect(kept.filter((k) => k.includes('Pane one.') || k.includes('Pane two.'))).toHaveLength(2);
    expect(await t.reasons(MARA.id)).toEqual(['collision', 'collision']);
  });

  it('"Keep this one" keeps theirs in Versions and writes mine over it once', async () => {
    const t = await sheets();
    const p = t.pane();
    t.hooks.mockQuietWrite!('The Weight of Water/Characters/Mara.md', 'Theirs.\n');
    p.draft.type('Mine.\n');
    await t.pause();
    await t.store.resolveMaterialGate(MARA.id, 'mine');
    await tick();
    expect(t.disk(MARA.path)).toContain('Mine.');
    expect(await t.reasons(MARA.id)).toEqual(['collision', 'pre-keep', 'save']);
  });

  it('"Keep this one" with no unsaved words and a page equal to theirs writes nothing and reads saved', async () => {
    const t = await sheets();
    const p = t.pane();
    const theirs = t.disk(MARA.path)!;
    (t.store as unknown as { sheets: Map<string, { gate: unknown; record: { hash: string } }> }).sheets.get(MARA.id)!.gate = {
      path: MARA.path,
      theirs,
      hash: 'sha256:other',
    };
    const before = t.writes();
    await t.store.resolveMaterialGate(MARA.id, 'mine');
    expect([t.writes(), t.statuses.at(-1), p.draft.status]).toEqual([before, 'saved', 'clean']);
  });

  it('a failed keep in Versions leaves the choice up and replaces nothing', async () => {
    const t = await sheets();
    const p = t.pane();
    t.hooks.mockQuietWrite!('The Weight of Water/Characters/Mara.md', 'Theirs.\n');
    // Versions refuse from the start: the collision could not pin the words either.
    t.hooks.mockGate!('versionSnapshot', null, { fail: 'No space left on device' });
    p.draft.type('Mine.\n');
    await t.pause();
    await t.store.resolveMaterialGate(MARA.id, 'theirs');
    p.follow();
    expect([t.store.hasGate(MARA.id), p.draft.body, t.said.at(-1)]).toEqual([true, 'Mine.\n', "Your version couldn't be kept in Versions, so nothing was replaced."]);
  });

  it('closing a tab whose words cannot be kept keeps them for the next open of the sheet', async () => {
    const t = await sheets();
    const p = t.pane();
    t.hooks.mockQuietWrite!('The Weight of Water/Characters/Mara.md', 'Theirs.\n');
    p.draft.type('Mine.\n');
    await t.pause();
    t.hooks.mockGate!('versionSnapshot', null, { fail: 'No space left on device' });
    p.draft.dispose();
    await t.store.closeMaterial(MARA.id);
    expect(t.said.at(-1)).toBe(
      'What was typed in \u201CMara\u201D couldn\u2019t be saved or kept in Versions. Its words stay in this window: open the sheet again to see them.'.replace('\u2019', "'"),
    );
    t.hooks.mockOpenGates!();
    await t.store.openMaterial(MARA);
    const again = t.pane();
    expect(again.draft.body).toBe('Mine.\n');
  });

  it('a sheet deleted elsewhere while its editor holds words: the words go to Versions and the sheet is forgotten', async () => {
    const t = await sheets();
    const p = t.pane();
    p.draft.type('Words on a sheet that goes.\n');
    await t.store.applyBinder([{ id: JONAH.id, type: 'character', path: JONAH.path }], true);
    expect([t.store.openMaterialOf(MARA.id), await t.reasons(MARA.id)]).toEqual([null, ['collision']]);
    // A move follows the file.
    await t.store.openMaterial(JONAH);
    await t.store.applyBinder([{ id: JONAH.id, type: 'character', path: 'Cast/Jonah.md' }], true);
    expect(t.store.record(JONAH.id)?.path).toBe('Cast/Jonah.md');
    expect(findItem([t.store.openMaterialOf(JONAH.id)!.item], JONAH.id)?.item.path).toBe('Cast/Jonah.md');
  });

  it('tags are edited on the sheet as it is when the write\u2019s turn comes; an emptied list takes the line away', async () => {
    const t = await sheets();
    expect(await t.store.editMaterialTags(MARA.id, (tags) => [...tags, 'ferry'])).toBe(true);
    expect(t.disk(MARA.path)).toContain('tags: [lead, act-one, ferry]\n');
    expect(await t.store.editMaterialTags(MARA.id, () => [])).toBe(true);
    expect(t.disk(MARA.path)).not.toContain('tags:');
  });

  it('a field that cannot be written behind the choice is kept in Versions and said', async () => {
    const t = await sheets();
    const p = t.pane();
    t.hooks.mockQuietWrite!('The Weight of Water/Characters/Mara.md', 'Theirs.\n');
    p.draft.type('Mine.\n');
    await t.pause();
    expect(await t.store.setMaterialField(MARA.id, 'age', '44')).toBe(false);
    expect(t.said.at(-1)).toBe('\u201Cage\u201D couldn\'t be saved to \u201CMara\u201D, so it is kept in Versions.');
    // The words the collision could not write, and the field.
    expect(t.preserved).toHaveLength(2);
  });

  it('settling keeps what no save landed in Versions and says what remains', async () => {
    const t = await sheets();
    const p = t.pane();
    t.hooks.mockGate!('write', null, { fail: 'No space left on device' });
    p.draft.type('Unsaved at the end.\n');
    const settled = await t.store.settle();
    expect(settled.unsavedKeys).toEqual([`sheet:${MARA.id}`]);
    expect(settled.lostTitles).toEqual([]);
    expect(settled.remaining.map((r) => [r.title, r.inVersions])).toEqual([['Mara', true]]);
    expect(await t.reasons(MARA.id)).toContain('collision');
  });

  it('a save waiting in line when its play closes lands nowhere', async () => {
    const t = await sheets();
    const p = t.pane();
    t.hooks.mockGate!('write', null);
    p.draft.type('First.\n');
    await t.pause();
    p.draft.type('First.\n\nLate.\n');
    await t.pause();
    t.world.generation++;
    t.hooks.mockOpenGates!();
    await tick();
    expect(t.disk(MARA.path)).toContain('First.');
    expect(t.disk(MARA.path)).not.toContain('Late.');
  });

  it.each([
    ['its own bytes, echoed before the answer', false],
    ['another program, before the bytes land', true],
  ])('hears a change while a save is out, from %s, once the save answers', async (_, other) => {
    const t = await sheets();
    const p = t.pane();
    t.hooks.mockGate!('write', null);
    p.draft.type(`${p.draft.body}\nWant: to leave the island.\n`);
    await t.pause();
    // The save is out: its bytes are known to the editor, not yet to the disk.
    const ours = p.draft.words()!.full;
    const theirs = `${t.disk(MARA.path)}A line from another device.\n`;
    if (other) t.hooks.mockExternalChange!(MARA.path, theirs);
    t.store.onExternal(MARA.path, devHash(other ? theirs : ours));
    t.hooks.mockOpenGates!();
    await tick();
    expect(t.store.hasGate(MARA.id)).toBe(other);
    expect(t.disk(MARA.path)).toBe(other ? theirs : ours);
    // The writer's words are still in the editor either way.
    expect(p.draft.body).toContain('Want: to leave the island.');
  });
});
