import { describe, expect, it } from 'vitest';
import { ImportQueue, NO_PLAYS_FOLDER, TOO_MANY_FILES, sourceName, type ImportRefusal } from './queue';

const file = (name: string) => new File(['x'], name);
const where = { hasPlaysFolder: true };

function queue() {
  const refused: ImportRefusal[] = [];
  return { q: new ImportQueue((r) => refused.push(r)), refused };
}

describe('the import queue', () => {
  it('shows one request at a time, in the order asked, each settling only when its own sheet closes', async () => {
    const { q } = queue();
    const settled: string[] = [];
    const a = q.begin([file('a.fountain')], { ...where, play: 'Salt', parentId: 'f1', folder: 'Drafts' }).then(() => settled.push('a'));
    const b = q.begin([file('b.txt'), '/home/w/c.md'], where).then(() => settled.push('b'));
    const first = q.head()!;
    expect(first).toMatchObject({ play: 'Salt', parentId: 'f1', folder: 'Drafts' });
    expect(first.sources.map(sourceName)).toEqual(['a.fountain']);
    expect(q.behind()).toBe(1);
    // Closing a request that is not shown changes nothing.
    q.close(999);
    expect(q.head()).toBe(first);
    q.close(first.id);
    await a;
    expect(settled).toEqual(['a']);
    const second = q.head()!;
    expect(second.sources.map(sourceName)).toEqual(['b.txt', 'c.md']);
    expect(second.play).toBeUndefined();
    expect(second.parentId).toBeNull();
    q.close(second.id);
    q.close(second.id);
    await b;
    expect(settled).toEqual(['a', 'b']);
    expect(q.head()).toBeNull();
  });

  it.each([
    ['no Plays folder', { hasPlaysFolder: false }, 1, NO_PLAYS_FOLDER],
    ['21 files', where, 21, TOO_MANY_FILES],
  ])('refuses %s once, queues nothing and settles at once', async (_case, at, count, why) => {
    const { q, refused } = queue();
    const heard: number[] = [];
    q.subscribe(() => heard.push(1));
    await q.begin(Array.from({ length: count }, (_, i) => file(`d${i}.txt`)), at);
    expect(refused).toEqual([why]);
    expect(q.head()).toBeNull();
    expect(heard).toEqual([]);
  });

  it('takes twenty files and keeps every one of them', () => {
    const { q, refused } = queue();
    const files = Array.from({ length: 20 }, (_, i) => file(`d${i}.txt`));
    void q.begin(files, where);
    expect(refused).toEqual([]);
    expect(q.head()!.sources).toEqual(files);
  });

  it('names a path opened from outside by its last component, either separator', () => {
    expect(['C:\\Plays\\Draft.docx', '/home/w/Draft.docx', 'Draft.docx'].map(sourceName)).toEqual(['Draft.docx', 'Draft.docx', 'Draft.docx']);
  });
});
