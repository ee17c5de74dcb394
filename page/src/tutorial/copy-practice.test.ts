import { describe, expect, it } from 'vitest';
import { createDevHost } from '../storage/dev-host';
import { MemoryStorage } from '../storage/dev-host/memory-storage';
import { TUTORIAL_TEXTS } from '../storage/dev-host/commands/tutorials';
import { bridgeVault } from '../workspace/testing/bridge-vault';
import { decodePlayFile, serializePlay } from '../workspace/play-file';
import { capture, copyFolderName, DETAILS_UNREADABLE, install, type PracticeSource } from './copy-practice';

const SESSION = '01J0ABCDEFGHIJKLMNOPQRSTUV';
const PLAY = serializePlay({
  kind: 'vorlandine/play',
  schemaVersion: 1,
  id: '01J0PRACTICE00000000000000',
  created: '2026-01-01T00:00:00.000Z',
  modified: '2026-01-01T00:00:00.000Z',
  generator: { app: 'Vorlandine', version: '1.0.4' },
  settings: {},
  binder: [],
  scripts: {},
});

// The practice session open as the Plays folder, as practice mode opens it.
async function practice(files: Record<string, string>) {
  const dev = createDevHost({ local: new MemoryStorage(), session: new MemoryStorage(), window: null });
  const bridged = bridgeVault(dev);
  // The native listing marks the sync services' copies; the development host does not.
  const vault = {
    ...bridged,
    list: async (rel: string) => (await bridged.list(rel)).map((e) => ({ ...e, isSyncArtifact: e.name.includes('.sync-conflict-') })),
  };
  const grant = (await dev.invoke('tutorials_session', { id: SESSION, create: true })) as { handle: string };
  await dev.invoke('vault_open', { handle: grant.handle, playId: null });
  for (const [rel, content] of Object.entries(files)) await vault.create(`Practice Play/${rel}`, content);
  const host = {
    reserveCopy: (name: string) => dev.invoke('tutorials_reserve_copy', { name }) as Promise<void>,
    copyFile: (src: PracticeSource, relative: string, destination: string) =>
      dev.invoke('tutorials_copy_file', { id: src.session ?? null, legacy: src.session ? null : src.dir, relative, destination }) as Promise<void>,
  };
  const toPlays = async () => {
    const plays = (await dev.invoke('vault_default_root', {})) as { handle: string };
    await dev.invoke('vault_open', { handle: plays.handle, playId: null });
  };
  return { dev, vault, host, toPlays };
}

function decoded(text: string) {
  const read = decodePlayFile(text, '');
  if (read.status !== 'valid') throw new Error(read.status);
  return read.data;
}

const source: PracticeSource = { session: SESSION, dir: 'Practice Play' };

describe('keeping a practice as a play', () => {
  it('copies every file, the play file last under the folder\'s name with a new id', async () => {
    const p = await practice({
      'Practice Play.vorlandine': PLAY,
      'Practice Play.fountain': 'INT. ROOM\n',
      'Notes/Rain.md': '# Rain\n',
      'Notes/Rain.sync-conflict-20260101-120000-ABCDEFG.md': 'a conflict copy\n',
    });
    const captured = await capture(p.vault, 'Practice Play/Practice Play.vorlandine', () => '01J0COPY000000000000000000');
    expect([...captured.files.keys()].sort()).toEqual(['Notes/Rain.md', 'Practice Play.fountain', 'Practice Play.vorlandine']);

    await p.toPlays();
    await p.vault.create('my practice/keep.txt', 'already here');
    const calls: string[] = [];
    const host = {
      reserveCopy: async (n: string) => (calls.push(`reserve ${n}`), p.host.reserveCopy(n)),
      copyFile: async (s: PracticeSource, r: string, d: string) => (calls.push(`copy ${d}`), p.host.copyFile(s, r, d)),
    };
    const folder = await install(p.vault, host, source, 'My Practice', captured);
    expect(folder).toBe('My Practice 2');
    expect(calls[0]).toBe('reserve My Practice 2');
    expect(calls).not.toContain('copy My Practice 2/Practice Play.vorlandine');

    expect((await p.vault.read('My Practice 2/Notes/Rain.md')).content).toBe('# Rain\n');
    expect((await p.vault.read('My Practice 2/Practice Play.fountain')).content).toBe('INT. ROOM\n');
    const play = decodePlayFile((await p.vault.read('My Practice 2/My Practice 2.vorlandine')).content, '');
    expect(play.status === 'valid' && play.data.id).toBe('01J0COPY000000000000000000');
    await expect(p.vault.read('My Practice 2/Notes/Rain.sync-conflict-20260101-120000-ABCDEFG.md')).rejects.toBeDefined();
    expect((await p.vault.read('my practice/keep.txt')).content).toBe('already here');
  });

  it('stops at a file already at a destination and leaves it as it was, with no play file', async () => {
    const p = await practice({ 'Practice Play.vorlandine': PLAY, 'Practice Play.fountain': 'INT. ROOM\n' });
    const captured = await capture(p.vault, 'Practice Play/Practice Play.vorlandine', () => '01J0COPY000000000000000000');
    await p.toPlays();
    // Another program makes the file between the reservation and the copy.
    const racing = {
      reserveCopy: async (n: string) => {
        await p.host.reserveCopy(n);
        await p.vault.create(`${n}/Practice Play.fountain`, 'their words');
      },
      copyFile: p.host.copyFile,
    };
    await expect(install(p.vault, racing, source, '', captured)).rejects.toBe(TUTORIAL_TEXTS.destinationExists);
    expect((await p.vault.read('My Practice/Practice Play.fountain')).content).toBe('their words');
    await expect(p.vault.read('My Practice/My Practice.vorlandine')).rejects.toBeDefined();
  });

  it('gives the copy the name it was kept under: its script file and its title page', async () => {
    const named = serializePlay({ ...decoded(PLAY), binder: [{ id: '01J0SCRIPT0000000000000000', type: 'script', path: 'Practice Play.fountain' }] });
    const p = await practice({
      'Practice Play.vorlandine': named,
      'Practice Play.fountain': 'Title: Practice Play\nCredit: a play by\n\n## SCENE 1\n\nMARA\n',
      'Other.fountain': 'Title: Practice Play\n\nIVO\n',
    });
    const captured = await capture(p.vault, 'Practice Play/Practice Play.vorlandine', () => '01J0COPY000000000000000000');
    await p.toPlays();
    expect(await install(p.vault, p.host, source, 'Low Tide', captured)).toBe('Low Tide');
    expect((await p.vault.read('Low Tide/Low Tide.fountain')).content).toBe('Title: Low Tide\nCredit: a play by\n\n## SCENE 1\n\nMARA\n');
    await expect(p.vault.read('Low Tide/Practice Play.fountain')).rejects.toBeDefined();
    // Only the play's own script is renamed; another keeps its words as they were.
    expect((await p.vault.read('Low Tide/Other.fountain')).content).toBe('Title: Practice Play\n\nIVO\n');
    const play = decoded((await p.vault.read('Low Tide/Low Tide.vorlandine')).content);
    expect(play.binder.map((b) => b.path)).toEqual(['Low Tide.fountain']);
    expect(play.id).toBe('01J0COPY000000000000000000');
  });

  it('refuses a practice whose play file cannot be read', async () => {
    const p = await practice({ 'Practice Play.vorlandine': '{"kind":"nope"}' });
    await expect(capture(p.vault, 'Practice Play/Practice Play.vorlandine', () => 'X')).rejects.toThrow(DETAILS_UNREADABLE);
  });

  it.each([
    ['a blank title', '   ', [], 'My Practice'],
    ['a title of what no file name holds', '<>:"|?*', [], 'Untitled'],
    ['a taken name in another case', 'My Practice', ['MY PRACTICE', 'My Practice 2'], 'My Practice 3'],
    ['a title as typed, trimmed', '  My Play  ', [], 'My Play'],
  ])('names the copy from %s', (_name, title, taken, want) => {
    expect(copyFolderName(title, taken)).toBe(want);
  });
});
