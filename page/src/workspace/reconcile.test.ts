import { describe, expect, it } from 'vitest';
import { inferType } from '../materials';
import { flatten, type BinderItem } from './binder-tree';
import { ignoredFile, reconcile, reconcileBinder, walkPlay, type DiskNode } from './reconcile';
import { openTestPlay } from './testing/dev-play';

const ULID1 = '01K05Q0000000000000000WWC1';
let n = 0;
const mint = () => `new${++n}`;
const f = (path: string): DiskNode => ({ path, isDir: false });
const d = (path: string): DiskNode => ({ path, isDir: true });
const typeOf = (p: string) => inferType(p);
const shape = (list: readonly BinderItem[]): unknown =>
  list.map((i) => (i.children ? { [i.path]: shape(i.children) } : `${i.type}:${i.path}`));

describe('reconcile', () => {
  it('files new files at the end of their folder, in path order, making folders as needed', () => {
    const binder: BinderItem[] = [{ id: 'N', type: 'folder', path: 'Notes', children: [] }];
    const r = reconcile(binder, [d('Notes'), f('Notes/b.md'), f('Notes/a.md'), d('Drafts'), d('Drafts/Old'), f('Drafts/Old/x.md')], typeOf, mint);
    expect(shape(r.binder)).toEqual([
      { Notes: ['document:Notes/a.md', 'document:Notes/b.md'] },
      { Drafts: [{ 'Drafts/Old': ['document:Drafts/Old/x.md'] }] },
    ]);
    expect(r.added).toHaveLength(5);
  });

  it('adopts the disk spelling, and keeps case twins apart', () => {
    const one = reconcile([{ id: 'i', type: 'document', path: 'notes/idea.md' }], [f('Notes/Idea.md')], typeOf, mint);
    expect([one.binder[0]!.path, one.updated, one.added]).toEqual(['Notes/Idea.md', ['i'], []]);
    const twins = reconcile([{ id: 'A', type: 'document', path: 'A.md' }], [f('A.md'), f('a.md')], typeOf, mint);
    expect(flatten(twins.binder).map((i) => `${i.id}:${i.path}`)).toEqual(['A:A.md', `new${n}:a.md`]);
  });

  it('knows a sheet renamed outside by its header id, and gives a copy a new id', () => {
    const binder: BinderItem[] = [
      { id: 'C', type: 'folder', path: 'Characters', children: [{ id: ULID1, type: 'character', path: 'Characters/Mara.md' }] },
    ];
    const id = () => ULID1;
    const renamed = reconcile(binder, [d('Characters'), f('Characters/Marguerite.md')], () => 'character', mint, true, id);
    expect(renamed.updated).toEqual([ULID1]);
    expect([renamed.removed, renamed.added]).toEqual([[], []]);
    expect(flatten(renamed.binder)[1]!.path).toBe('Characters/Marguerite.md');
    const copied = reconcile(binder, [d('Characters'), f('Characters/Mara.md'), f('Characters/Mara copy.md')], () => 'character', mint, true, id);
    expect(copied.added).toHaveLength(1);
    expect(copied.added[0]).not.toBe(ULID1);
  });

  it('keeps a missing script, drops a missing document, and drops nothing when the walk is incomplete', () => {
    const binder: BinderItem[] = [
      { id: 's', type: 'script', path: 'Play.fountain' },
      { id: 'n', type: 'document', path: 'Gone.md' },
      { id: 'e', type: 'folder', path: 'Empty', children: [] },
    ];
    const r = reconcile(binder, [], typeOf, mint);
    expect(r.missing.map((i) => i.id)).toEqual(['s']);
    expect(r.removed.map((i) => i.id)).toEqual(['n']);
    expect(r.binder.map((i) => i.id)).toEqual(['s', 'e']);
    const partial = reconcile(binder, [], typeOf, mint, false);
    expect([partial.missing, partial.removed, partial.binder.length]).toEqual([[], [], 3]);
  });

  it.each(['.DS_Store', '.Draft.fountain.1a2c0.tmp', 'Play.vorlandine', 'Draft.sync-conflict-20260101-120000-ABCDEFG.fountain'])(
    'never files %s',
    (name) => expect(ignoredFile(name)).toBe(true),
  );
});

describe('the walk over the development host', () => {
  it('reads only unfiled Markdown and skips hidden folders', async () => {
    const t = await openTestPlay([{ id: 's', type: 'script', path: 'Test.fountain' }], {
      'Test.fountain': 'Title: T\n',
      'Notes/Idea.md': 'no header',
      '.git/config': 'x',
      'Characters/Marguerite.md': `---\nid: ${ULID1}\ntype: character\n---\n`,
    });
    const walk = await walkPlay(t.client.vault);
    expect(walk.nodes.map((x) => x.path)).not.toContain('.git/config');
    const r = await reconcileBinder(t.client.vault, t.ctx.play.binder, { graceMs: 0 });
    expect(shape(r.binder)).toEqual([
      'script:Test.fountain',
      { Characters: ['character:Characters/Marguerite.md'] },
      { Notes: ['document:Notes/Idea.md'] },
    ]);
    expect(flatten(r.binder).find((i) => i.path === 'Characters/Marguerite.md')!.id).toBe(ULID1);
  });
});
