import { describe, expect, it } from 'vitest';
import { flatten } from '../../workspace/binder-tree';
import { devClient } from '../../workspace/testing/dev-play';
import { createWorkspace } from '../workspace/controller';

async function inSalt() {
  const { dev, client } = devClient();
  const hooks = dev.hooks as Record<string, (...a: any[]) => any>;
  const ws = createWorkspace({ client, graceMs: 0, machine: () => 'PC', pcWords: () => true });
  await ws.bootstrap();
  await ws.getSnapshot().openDocumentsFolder();
  await ws.getSnapshot().createPlay('Salt');
  const rec = () => ws.getSnapshot();
  const peek = (key: string) => hooks.mockPeekKey!(key) as string | null;
  /** A file that arrived from elsewhere, filed by the walk. */
  const arrive = async (rel: string, content: string) => {
    hooks.mockQuietWrite!(`Salt/${rel}`, content);
    await rec().reconcileNow();
    return flatten(rec().binder).find((i) => i.path === rel)!;
  };
  return { rec, peek, arrive };
}

describe('Undo of a file sent to the bin', () => {
  it.each([
    ['an imported original', 'Originals/Draft.docx', 'PK\u0003\u0004 word/document.xml'],
    ['a picture', 'Research/Harbour.png', '\u0089PNG\r\n'],
    ['a sheet whose bytes were not text', 'Notes/Torn.md', 'caf\uFFFD au lait'],
  ])('is not offered for %s, whose bytes text cannot carry', async (_kind, rel, content) => {
    const h = await inSalt();
    const item = await h.arrive(rel, content);
    const trashed = await h.rec().remove(item.id);
    expect([trashed?.title !== undefined, trashed?.undo, h.peek(`Salt/${rel}`)]).toEqual([true, null, null]);
  });

  it('brings a text file back with the same words and its row', async () => {
    const h = await inSalt();
    const item = await h.arrive('Notes/Tides.txt', 'Spring tides come twice a month.\n');
    const trashed = await h.rec().remove(item.id);
    await trashed!.undo!();
    expect(h.peek('Salt/Notes/Tides.txt')).toBe('Spring tides come twice a month.\n');
    expect(flatten(h.rec().binder).some((i) => i.id === item.id)).toBe(true);
  });
});
