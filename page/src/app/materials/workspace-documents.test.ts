import { describe, expect, it } from 'vitest';
import { WritingVersions } from '../../storage/writing-versions';
import { captureDocumentScope } from '../saving/scope';
import { MaterialDraft } from './draft';
import { hostHarness, MARA, PLAY_ID } from './test-support/harness';
import { createWorkspaceDocuments } from './workspace-documents';

const tick = async () => {
  for (let i = 0; i < 15; i++) await new Promise((r) => setTimeout(r, 1));
};

describe('the workspace\u2019s documents', () => {
  it('a refused sheet save is written as a recovery copy at once, kept while its failed save is remembered, and gone once the sheet closes', async () => {
    const h = await hostHarness();
    const docs = createWorkspaceDocuments({
      client: h.client,
      timers: h.clock,
      versions: new WritingVersions(async () => undefined, 300_000, 120_000, () => h.clock.now(), h.clock),
      refused: h.refused,
      scope: () => captureDocumentScope(() => ({ playId: PLAY_ID, generation: 1, changes: null }), h.client.vault),
      bufferGeneration: () => 1,
      beacon: () => undefined,
      say: (m) => h.said.push(m),
      preserve: () => undefined,
      playFolder: () => 'The Weight of Water',
      changed: () => undefined,
      status: () => undefined,
      makeOutlineNote: async () => null,
      pathFor: () => null,
    });
    await docs.materials.openMaterial(MARA);
    const open = docs.materials.openMaterialOf(MARA.id)!;
    const draft = new MaterialDraft(
      { onSave: (f, b) => docs.materials.saveMaterial(MARA.id, f, b), onRegisterBuffer: (b) => docs.materials.registerMaterialBuffer(MARA.id, b) },
      open.content,
      open.reset,
      h.clock,
    );
    draft.register();
    h.hooks.mockGate!('write', null, { fail: 'No space left on device' });
    draft.type('Only in this window.\n');
    h.clock.advance(400);
    await tick();
    expect(h.hooks.mockRecoveryWith!('Only in this window.')).toHaveLength(1);
    expect(docs.unsafe()).toEqual({ materials: true, outline: false });
    h.hooks.mockOpenGates!();
    draft.type('Only in this window, then on disk.\n');
    h.clock.advance(400);
    await tick();
    h.clock.advance(5_000);
    await tick();
    expect(h.disk(MARA.path)).toContain('then on disk.');
    expect(docs.unsafe()).toEqual({ materials: false, outline: false });
    expect(h.hooks.mockRecoveryWith!('Only in this window.')).toHaveLength(1);
    draft.dispose();
    await docs.materials.closeMaterial(MARA.id);
    h.clock.advance(5_000);
    await tick();
    expect(h.hooks.mockRecoveryWith!('Only in this window.')).toHaveLength(0);
    await docs.reset();
  });
});
