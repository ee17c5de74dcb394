import { describe, expect, test } from 'vitest';
import type { OpenedFacts } from '../../storage/records';
import { FinderOpens, GONE, IMPORT_HINT, type FinderPort, type OpenRequest, type OpenedToast } from './finder-opens';

const PLAYS = '/home/w/Plays';
const OTHER = '/home/w/Old';

/** A little disk of the host's facts: plays are folders holding a play file. */
const PLAY_DIRS: Record<string, string> = {
  [`${PLAYS}/Salt`]: 'Salt.vorlandine',
  [`${OTHER}/Tide`]: 'Tide.vorlandine',
};
const FILES = new Set([
  `${PLAYS}/Salt/Salt.vorlandine`,
  `${PLAYS}/Salt/Salt.fountain`,
  `${PLAYS}/Salt/Originals/Draft.fdx`,
  `${OTHER}/Tide/Tide.fountain`,
  '/home/w/loose.fountain',
  '/home/w/Hamlet.fdx',
  '/home/w/notes.docx',
  '/home/w/picture.png',
]);

function factsOf(path: string): OpenedFacts {
  const isDir = path in PLAY_DIRS;
  const dir = Object.keys(PLAY_DIRS).find((d) => path === d || path.startsWith(`${d}/`));
  return {
    path,
    exists: isDir || FILES.has(path),
    isDir,
    playDirs: dir ? [{ dir, playFiles: [PLAY_DIRS[dir]!] }] : [],
    folder: null,
  };
}

function world(over: { playsFolder?: string | null; answer?: boolean; adopts?: boolean; facts?: (p: string) => Promise<OpenedFacts> } = {}) {
  let playsFolder = over.playsFolder === undefined ? PLAYS : over.playsFolder;
  let held: string[] = [];
  const did: string[] = [];
  const toasts: OpenedToast[] = [];
  const asked: OpenRequest[] = [];
  const port: FinderPort = {
    take: async () => held.splice(0),
    facts: over.facts ?? (async (p) => factsOf(p)),
    playsFolder: () => playsFolder,
    openPlayByDir: async (dir, script, folder) => (did.push(`open ${dir} ${script ?? '-'} in ${folder}`), true),
    adoptPlaysFolder: async (path) => {
      did.push(`adopt ${path}`);
      if (over.adopts === false) return false;
      playsFolder = path;
      return true;
    },
    reviewImport: async (path) => void did.push(`import ${path}`),
    notify: (t) => void toasts.push(t),
    ask: async (r) => (asked.push(r), over.answer ?? true),
  };
  const opens = new FinderOpens(port);
  const hand = (...paths: string[]) => {
    held.push(...paths);
    return opens.drain();
  };
  return {
    opens,
    hand,
    did,
    toasts,
    asked,
    choose: (folder: string) => {
      playsFolder = folder;
      return opens.playsFolderOpened();
    },
    failTake: () => {
      held = null as unknown as string[];
    },
  };
}

describe('files opened from the system shell', () => {
  test.each([
    ['a play folder in the open Plays folder', `${PLAYS}/Salt`, `open Salt - in ${PLAYS}`],
    ['its play file', `${PLAYS}/Salt/Salt.vorlandine`, `open Salt - in ${PLAYS}`],
    ['a script in a play', `${PLAYS}/Salt/Salt.fountain`, `open Salt Salt.fountain in ${PLAYS}`],
    ['a Final Draft file a play keeps opens that play, not the file', `${PLAYS}/Salt/Originals/Draft.fdx`, `open Salt - in ${PLAYS}`],
    ['a loose script is reviewed as a new play', '/home/w/loose.fountain', 'import /home/w/loose.fountain'],
    ['a Final Draft file outside any play', '/home/w/Hamlet.fdx', 'import /home/w/Hamlet.fdx'],
    ['a document outside any play', '/home/w/notes.docx', 'import /home/w/notes.docx'],
  ])('%s', async (_what, path, done) => {
    const w = world();
    await w.hand(path);
    expect([w.did, w.toasts, w.asked]).toEqual([[done], [], []]);
  });

  test.each([
    ['a file the import does not take', '/home/w/picture.png', 'picture.png', IMPORT_HINT],
    ['a file gone before its turn', '/home/w/gone.docx', 'gone.docx', GONE],
  ])('%s is said, with what to do', async (_what, path, name, detail) => {
    const w = world();
    await w.hand(path);
    expect(w.did).toEqual([]);
    expect(w.toasts).toEqual([{ kind: 'error', title: `Vorlandine couldn\u2019t open \u201c${name}\u201d.`, detail, code: 'E-FINDER-OPEN' }]);
  });

  test('a play of another folder asks first; yes makes its folder the Plays folder and opens it, no changes nothing', async () => {
    const yes = world();
    await yes.hand(`${OTHER}/Tide/Tide.fountain`);
    expect(yes.asked).toEqual([{ kind: 'adopt-folder', playTitle: 'Tide', playsFolder: OTHER, hasPlaysFolder: true }]);
    expect(yes.did).toEqual([`adopt ${OTHER}`, `open Tide Tide.fountain in ${OTHER}`]);

    const no = world({ answer: false, playsFolder: null });
    await no.hand(`${OTHER}/Tide`, '/home/w/Hamlet.fdx');
    expect(no.asked[0]?.hasPlaysFolder).toBe(false);
    expect(no.did).toEqual([]);

    const refused = world({ adopts: false });
    await refused.hand(`${OTHER}/Tide`);
    expect(refused.did).toEqual([`adopt ${OTHER}`]);
  });

  test('a draft opened before there is a Plays folder waits aside, then is reviewed once one is chosen', async () => {
    const w = world({ playsFolder: null });
    await w.hand('/home/w/loose.fountain', '/home/w/picture.png');
    expect(w.toasts.map((t) => [t.kind, t.title, t.detail])).toEqual([
      ['plain', 'Choose where your plays live first', '\u201cloose.fountain\u201d becomes a play there as soon as you do.'],
      ['error', 'Vorlandine couldn\u2019t open \u201cpicture.png\u201d.', IMPORT_HINT],
    ]);
    expect(w.did).toEqual([]);
    await w.choose(PLAYS);
    expect(w.did).toEqual(['import /home/w/loose.fountain']);
    await w.choose(PLAYS);
    expect(w.did).toHaveLength(1);
  });

  test('routes one path at a time, in order, each once; a failure costs only its own path', async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const w = world({
      facts: async (p) => {
        if (p.endsWith('notes.docx')) await gate;
        if (p.endsWith('Hamlet.fdx')) throw 'that file was not opened with Vorlandine';
        return factsOf(p);
      },
    });
    const first = w.hand('/home/w/notes.docx');
    const second = w.hand('/home/w/Hamlet.fdx', '/home/w/notes.docx', '/home/w/loose.fountain');
    await second;
    expect(w.did).toEqual([]);
    release();
    await first;
    expect(w.did).toEqual(['import /home/w/notes.docx', 'import /home/w/loose.fountain']);
    expect(w.toasts.map((t) => t.detail)).toEqual(['that file was not opened with Vorlandine']);
  });

  test('a take that fails is dropped quietly', async () => {
    const w = world();
    w.failTake();
    await expect(w.opens.drain()).resolves.toBeUndefined();
    expect([w.did, w.toasts]).toEqual([[], []]);
  });

  test('a hand-over of thousands is taken in batches, each path once, the page turning between them', async () => {
    const w = world();
    let routedAtFirstTurn = -1;
    setTimeout(() => (routedAtFirstTurn = w.did.length + w.toasts.length), 0);
    const many = Array.from({ length: 5000 }, (_, i) => `/home/w/gone-${i}.fountain`);
    await w.hand(...many, ...many);
    expect(w.toasts).toHaveLength(5000);
    expect(routedAtFirstTurn).toBeGreaterThan(0);
    expect(routedAtFirstTurn).toBeLessThan(5000);
  });
});
