import { describe, expect, it } from 'vitest';
import { mapCaret, type CaretPlace } from './caret-map';
import { OpenFile, type FileIo, type FileKeeper } from './open-file';
import type { WriteOutcome } from './floor';

// The three kinds of open text file, each as its adapter writes it: the script's blocks, a sheet's
// body under its front matter, the outline note's body alone.
const KINDS = {
  script: { path: 'Low Water/Low Water.fountain', write: (blocks: string[]) => `Title: Low Water\n\n${blocks.join('\n\n')}\n`, read: (text: string) => text.split('\n\n').slice(1).map((b) => b.trimEnd()) },
  sheet: { path: 'Low Water/Characters/Mara.md', write: (blocks: string[]) => `---\ntype: character\n---\n\n${blocks.join('\n\n')}\n`, read: (text: string) => text.split('\n\n').slice(1).map((b) => b.trimEnd()) },
  outline: { path: 'Low Water/Notes/Outline.md', write: (blocks: string[]) => `${blocks.join('\n\n')}\n`, read: (text: string) => text.split('\n\n').map((b) => b.trimEnd()) },
} as const;
type Kind = keyof typeof KINDS;

const hashOf = (text: string) => {
  let h = 0;
  for (const c of text) h = (h * 31 + c.charCodeAt(0)) | 0;
  return `sha256:${(h >>> 0).toString(16).padStart(64, '0')}`;
};

/** A disk whose writes can be held on their way out, and a watcher that reports each change. */
function world(kind: Kind, blocks: string[]) {
  const { path, write, read } = KINDS[kind];
  const disk = new Map<string, string>([[path, write(blocks)]]);
  const held: (() => void)[] = [];
  let holding = false;
  const io: FileIo = {
    read: async (p) => {
      const content = disk.get(p);
      if (content === undefined) throw new Error('ENOENT: no such file');
      return { content, hash: hashOf(content) };
    },
    write: (p, content, expected) =>
      new Promise<WriteOutcome>((resolve) => {
        // The write reaches the disk at once; its answer may be held, as an answer still on its way.
        const now = disk.get(p);
        const onDisk = now === undefined ? null : hashOf(now);
        const outcome: WriteOutcome = onDisk !== expected ? { status: 'collision', hash: onDisk ?? '' } : { status: 'ok', hash: hashOf(content) };
        const land = () => {
          if (outcome.status === 'ok') disk.set(p, content);
          resolve(outcome);
        };
        if (holding) {
          // Still on its way: the bytes land only when let go.
          held.push(land);
        } else land();
      }),
  };
  const initial = write(blocks);
  // The file's Versions and its recovery copy, as the adapters hand them over.
  const versions: { reason: string; content: string }[] = [];
  const recovery: string[] = [];
  let versionsRefuse = false;
  const keeper: FileKeeper = {
    version: async (reason, content) => {
      if (versionsRefuse) throw new Error('No space left on device');
      versions.push({ reason, content });
      return `v${versions.length}`;
    },
    recovery: {
      follow: () => void recovery.push('follow'),
      now: async () => {
        recovery.push('now');
        return true;
      },
      drop: () => void recovery.push('drop'),
    },
  };
  // The editor's stand-in: blocks and a caret, redrawn from the disk as the adapters redraw.
  const buffer = { blocks: [...blocks], caret: { block: blocks.length - 1, offset: blocks.at(-1)!.length } as CaretPlace };
  const file: OpenFile = new OpenFile(io, path, { content: initial, hash: hashOf(initial) }, { keeper, unsaved: () => (file.dirty ? [write(buffer.blocks)] : []) });
  const type = (words: string) => {
    const b = buffer.blocks[buffer.caret.block]!;
    buffer.blocks[buffer.caret.block] = b.slice(0, buffer.caret.offset) + words + b.slice(buffer.caret.offset);
    buffer.caret = { ...buffer.caret, offset: buffer.caret.offset + words.length };
    file.edited();
  };
  const outcomes: string[] = [];
  const take = async (decision: ReturnType<OpenFile['hear']> | null) => {
    if (!decision || decision.kind === 'ignore') return;
    if (decision.kind === 'dirty-gate') {
      outcomes.push('gate');
      return;
    }
    const now = await io.read(file.path).catch(() => null);
    if (!now) return;
    const next = read(now.content);
    const mapped = mapCaret(buffer.blocks, next, buffer.caret);
    buffer.blocks = next;
    if (mapped) buffer.caret = { block: mapped.block, offset: Math.min(mapped.offset, next[mapped.block]!.length) };
    file.took(now.content, now.hash);
    outcomes.push('reload');
  };
  const save = async () => {
    const written = await file.write(() => write(buffer.blocks));
    if (written?.outcome.status === 'collision') {
      outcomes.push('gate');
      file.raise({ hash: written.outcome.hash, theirs: null });
    }
    await take(file.drain());
  };
  const outside = async (change: Change, heard = true) => {
    const text = disk.get(path)!;
    if (change === 'removal') disk.delete(path);
    else if (change === 'case-only rename') {
      // Same bytes under a new spelling: the event carries the hash the file already knows.
    } else {
      const lines = read(text);
      if (change === 'append') lines.push('Gulls over the flats.');
      if (change === 'rewrite above') lines[0] = 'The tide line, rewritten elsewhere.';
      if (change === 'rewrite below') lines.push('A later scene, written elsewhere.');
      disk.set(path, write(lines));
    }
    const after = disk.get(path);
    // Unheard: the watcher has not reported it yet when the save goes out.
    if (heard) await take(file.hear(after === undefined ? null : hashOf(after)));
  };
  return {
    file,
    buffer,
    versions,
    recovery,
    refuseVersions: () => void (versionsRefuse = true),
    write: (b: string[]) => write(b),
    type,
    save,
    outside,
    outcomes,
    disk: () => disk.get(path) ?? null,
    hold: () => void (holding = true),
    letGo: () => {
      holding = false;
      for (const land of held.splice(0)) land();
    },
    /** The words around the caret, as the writer sees them. */
    atCaret: () => buffer.blocks[buffer.caret.block]!.slice(0, buffer.caret.offset),
  };
}

type Change = 'append' | 'rewrite above' | 'rewrite below' | 'removal' | 'case-only rename';
type Phase = 'before the write leaves' | 'in flight, no keys since' | 'in flight, keys since' | 'just after it lands' | 'clean';

const settle = () => new Promise((r) => setTimeout(r, 0));

// What the writer must meet: a choice while words are not on disk; else the other version taken
// up with the caret in the same words; and nothing at all for bytes the file already has.
const CASES: [Phase, Change, 'gate' | 'reload' | 'ignore'][] = [
  ['before the write leaves', 'rewrite above', 'gate'],
  ['before the write leaves', 'append', 'gate'],
  ['in flight, no keys since', 'rewrite above', 'reload'],
  ['in flight, no keys since', 'append', 'reload'],
  ['in flight, keys since', 'rewrite above', 'gate'],
  ['in flight, keys since', 'append', 'gate'],
  ['in flight, keys since', 'removal', 'gate'],
  ['just after it lands', 'rewrite above', 'reload'],
  ['just after it lands', 'rewrite below', 'reload'],
  ['just after it lands', 'append', 'reload'],
  ['just after it lands', 'case-only rename', 'ignore'],
  ['clean', 'removal', 'ignore'],
];

describe.each(Object.keys(KINDS) as Kind[])('the engine under a %s', (kind) => {
  it.each(CASES)('%s, %s: %s', async (phase, change, expected) => {
    const w = world(kind, ['The tide line.', 'MARGUERITE', 'Not since']);
    if (phase !== 'clean') w.type(' the year');
    if (phase === 'before the write leaves') {
      // The other version lands between the snapshot and the write's guarded check.
      await w.outside(change);
      await w.save();
    } else if (phase.startsWith('in flight')) {
      w.hold();
      const saving = w.save();
      await settle();
      if (phase === 'in flight, keys since') w.type(' the river');
      w.letGo();
      // The bytes landed; the other program writes before the page hears the answer.
      await w.outside(change);
      await saving;
    } else if (phase === 'just after it lands') {
      await w.save();
      await w.outside(change);
    } else await w.outside(change);

    expect(w.outcomes.at(-1) ?? 'ignore').toBe(expected);
    if (expected === 'gate') {
      // Nothing the writer typed was replaced, and nothing is written behind the choice.
      expect(w.atCaret()).toMatch(/Not since the year( the river)?$/);
      expect(w.file.canSave).toBe(false);
      const before = w.disk();
      await w.save();
      expect(w.disk()).toBe(before);
    }
    if (expected === 'reload') {
      expect(w.atCaret()).toBe('Not since the year');
      expect(w.file.dirty).toBe(false);
      // The writer goes on typing in the same words, and the next save carries both versions.
      w.type(' the river froze.');
      await w.save();
      expect(w.disk()).toContain('MARGUERITE\n\nNot since the year the river froze.');
      if (change === 'rewrite above') expect(w.disk()).toContain('rewritten elsewhere');
      if (change === 'append') expect(w.disk()).toContain('Gulls over the flats.');
    }
    if (expected === 'ignore') expect(w.outcomes).toEqual([]);
  });
});

describe.each(Object.keys(KINDS) as Kind[])('what the engine keeps of a %s', (kind) => {
  /** The writer's words meet another version at their save. */
  const collided = async () => {
    const w = world(kind, ['The tide line.', 'MARGUERITE', 'Not since']);
    w.type(' the year');
    await w.outside('rewrite above', false);
    await w.save();
    expect(w.outcomes).toEqual(['gate']);
    return w;
  };
  const inVersions = (w: ReturnType<typeof world>, words: string) => w.versions.filter((v) => v.content.includes(words)).map((v) => v.reason);

  it('pins the words a collision could not write, and writes their recovery copy at once', async () => {
    const w = await collided();
    expect(inVersions(w, 'Not since the year')).toEqual(['collision']);
    expect(w.recovery.at(-1)).toBe('now');
    expect([w.file.status, w.file.gate?.hash]).toEqual(['external-pending', expect.stringMatching(/^sha256:/)]);
  });

  it('keeping mine sets the other version aside first, then writes over exactly it: both stay reachable', async () => {
    const w = await collided();
    const theirs = await w.file.read();
    expect(await w.file.setTheirsAside(theirs.content)).toBe(true);
    await w.file.write(() => w.write(w.buffer.blocks), theirs.hash);
    expect(w.disk()).toContain('MARGUERITE\n\nNot since the year');
    expect(inVersions(w, 'rewritten elsewhere')).toEqual(['pre-keep']);
    expect([w.file.status, w.file.gate, w.recovery.at(-1)]).toEqual(['clean', null, 'drop']);
  });

  it('taking theirs finds mine already pinned, keeps it once, and the disk keeps theirs: both stay reachable', async () => {
    const w = await collided();
    // Typed on under the choice: words the pin does not hold yet.
    w.type(' the river');
    expect(await w.file.setMineAside()).toBe(true);
    const theirs = await w.file.read();
    w.file.took(theirs.content, theirs.hash);
    expect(w.disk()).toContain('rewritten elsewhere');
    expect(inVersions(w, 'Not since the year')).toEqual(['collision', 'pre-reload-at-banner']);
    expect(await w.file.setMineAside()).toBe(true);
    expect(w.versions).toHaveLength(2);
  });

  it('replaces nothing at the choice when Versions refuse', async () => {
    const w = await collided();
    w.type(' the river');
    w.refuseVersions();
    expect([await w.file.setMineAside(), await w.file.setTheirsAside('theirs')]).toEqual([false, false]);
    expect(w.file.status).toBe('external-pending');
  });

  it('has the recovery copy follow unsaved words and drops it only once every word landed', async () => {
    const w = world(kind, ['MARGUERITE', 'Not since']);
    w.type(' the year');
    expect(w.recovery).toEqual(['follow']);
    w.hold();
    const saving = w.save();
    await settle();
    // A key during the write: the copy must outlive it.
    w.type(' the river');
    w.letGo();
    await saving;
    expect(w.recovery).toEqual(['follow', 'follow']);
    await w.save();
    expect(w.recovery.at(-1)).toBe('drop');
    expect(w.versions).toEqual([]);
  });
});

describe('the engine', () => {
  it('holds a change heard while its write is out, and takes its own echo for what it is', async () => {
    const w = world('script', ['MARGUERITE', 'Not since']);
    w.type(' the year');
    w.hold();
    const saving = w.save();
    await settle();
    w.letGo();
    // The watcher reports the page's own bytes before the write's answer.
    expect(w.file.hear(hashOf(w.disk()!)).kind).toBe('ignore');
    await saving;
    expect([w.outcomes, w.file.dirty, w.file.status]).toEqual([[], false, 'clean']);
  });

  it('writes one at a time, each against the hash the last one left', async () => {
    const w = world('sheet', ['Want', 'To leave']);
    w.type(' the island');
    const first = w.save();
    w.type(' by spring');
    const second = w.save();
    await Promise.all([first, second]);
    expect([w.outcomes, w.file.dirty]).toEqual([[], false]);
    expect(w.disk()).toContain('To leave the island by spring');
  });

  it('keeps its words over another version only against that version', async () => {
    const w = world('outline', ['One', 'Two']);
    w.type(' more');
    await w.outside('append');
    expect(w.outcomes).toEqual(['gate']);
    const theirs = await w.file.read();
    const kept = await w.file.write(() => KINDS.outline.write(w.buffer.blocks), theirs.hash);
    expect([kept?.outcome.status, w.file.gate, w.file.status]).toEqual(['ok', null, 'clean']);
    expect(w.disk()).toBe('One\n\nTwo more\n');
  });

  it('is balanced after a write that throws, so later changes are not held for good', async () => {
    const io: FileIo = { read: async () => ({ content: 'x', hash: 'h2' }), write: async () => Promise.reject(new Error('No space left on device')) };
    const file = new OpenFile(io, 'a.md', { content: 'x', hash: 'h1' });
    file.edited();
    await expect(file.write(() => 'y')).rejects.toThrow('No space');
    expect([file.writing, file.hear('h2').kind]).toEqual([false, 'dirty-gate']);
  });
});

describe('the caret through another version', () => {
  const before = ['Title', 'The tide line.', 'MARGUERITE', 'Not since the year', 'Mud.'];
  it.each([
    ['a rewrite above', ['Title', 'The tide line, rewritten.', 'MARGUERITE', 'Not since the year', 'Mud.'], 3],
    ['a rewrite below', ['Title', 'The tide line.', 'MARGUERITE', 'Not since the year', 'Mud and more.'], 3],
    ['lines added above and below at once', ['Title', 'New.', 'The tide line!', 'MARGUERITE', 'Not since the year', 'Mud.', 'End.'], 4],
    ['a block taken out above', ['Title', 'MARGUERITE', 'Not since the year', 'Mud.'], 2],
  ] as const)('stays in the same words after %s', (_, after, block) => {
    expect(mapCaret(before, after, { block: 3, offset: 9 })).toEqual({ block, offset: 9, exact: true });
  });

  it('goes to the end of what replaced its own words, never into another element', () => {
    const after = ['Title', 'The tide line.', 'MARGUERITE', 'Not since, said elsewhere', 'Mud.'];
    expect(mapCaret(before, after, { block: 3, offset: 9 })).toEqual({ block: 3, offset: Number.POSITIVE_INFINITY, exact: false });
  });
});
