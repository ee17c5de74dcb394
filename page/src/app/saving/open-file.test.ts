import { describe, expect, it } from 'vitest';
import { mapCaret, type CaretPlace } from './caret-map';
import { OpenFile, type FileIo } from './open-file';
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
  const file = new OpenFile(io, path, { content: initial, hash: hashOf(initial) });
  // The editor's stand-in: blocks and a caret, redrawn from the disk as the adapters redraw.
  const buffer = { blocks: [...blocks], caret: { block: blocks.length - 1, offset: blocks.at(-1)!.length } as CaretPlace };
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
  const outside = async (change: Change) => {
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
    await take(file.hear(after === undefined ? null : hashOf(after)));
  };
  return {
    file,
    buffer,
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
