import { describe, expect, it } from 'vitest';
import { APP_VERSION } from '../storage/app-version';
import { createDevHost } from '../storage/dev-host';
import { MemoryStorage } from '../storage/dev-host/memory-storage';
import {
  allPlayFiles,
  discoverPlays,
  discoverPlaysBelow,
  playsFolderHint,
  playsFolderRefusal,
  resolvePlayFile,
  scaffoldPlayInVault,
  updatePlayMeta,
  wherePlaysLive,
  type FolderFacts,
} from './discovery';
import { conflictOriginal, fileName, isProviderConflictCopy, titleFromFileName, uniqueFileName } from './names';
import { decodePlayFile, serializePlay, type PlayFile } from './play-file';
import { SAMPLE_PLAY, SAMPLE_PLAY_TITLE } from './sample-play';
import { bridgeVault } from './testing/bridge-vault';

const NOW = '2026-08-01T10:00:00.000Z';

function playFile(over: Partial<PlayFile> = {}): string {
  return serializePlay({
    kind: 'vorlandine/play',
    schemaVersion: 1,
    id: 'P1',
    created: '2026-01-01T00:00:00.000Z',
    modified: '2026-01-01T00:00:00.000Z',
    generator: { app: 'Vorlandine', version: '1.0.4' },
    settings: {},
    binder: [],
    scripts: {},
    ...over,
  });
}

/** A development host whose Plays folder holds only `files` (ROOT-relative), each written at its time. */
function folderOf(files: [string, string, number?][], sample = false) {
  let t = Date.parse('2026-03-01T00:00:00.000Z');
  let at = t;
  const dev = createDevHost({ local: new MemoryStorage(), session: new MemoryStorage(), window: null, now: () => at });
  if (!sample) for (const k of dev.hooks.mockStoreKeys!() as string[]) dev.hooks.mockQuietWrite!(k, '');
  const vault = bridgeVault(dev);
  return {
    dev,
    vault,
    ready: (async () => {
      if (!sample) {
        await dev.invoke('vault_trash', { rel: 'The Lighthouse' });
        await dev.invoke('vault_trash', { rel: 'The Weight of Water' });
      }
      for (const [key, content, ms] of files) {
        at = ms ?? (t += 1000);
        dev.hooks.mockQuietWrite!(key, content);
      }
    })(),
  };
}

describe('discoverPlays', () => {
  it('finds the sample plays with their first script and its file time', async () => {
    const { vault, ready } = folderOf([], true);
    await ready;
    const plays = await discoverPlays(vault);
    expect(plays.map((p) => p.title)).toEqual(['The Lighthouse', 'The Weight of Water']);
    expect(plays.filter((p) => p.problem)).toEqual([]);
    expect(plays[1]).toEqual({
      dir: 'The Weight of Water',
      title: 'The Weight of Water',
      id: '01K05Q0000000000000000WW01',
      file: 'The Weight of Water.vorlandine',
      status: 'drafting',
      logline: 'A ferry pilot waits for a boat that may never come.',
      format: 'stage-us-modern',
      script: 'The Weight of Water/The Weight of Water.fountain',
      modified: '2026-06-18T22:10:13.000Z',
      scriptModified: '2026-06-18T22:10:13.000Z',
    });
    // Discovery never reads a script.
    expect(vault.calls.filter((c) => c.startsWith('vault_read') && c.endsWith('.fountain'))).toEqual([]);
  });

  it('lists damaged plays, sorts by script time, then play-file time, then title', async () => {
    const binder = (path: string) => [{ id: 'S', type: 'folder' as const, path: 'Acts', children: [{ id: 'S1', type: 'script' as const, path }] }];
    const { vault, ready } = folderOf([
      ['Old/Old.vorlandine', playFile({ modified: '2026-02-01T00:00:00.000Z' })],
      ['Fresh/Fresh.vorlandine', playFile({ binder: binder('Acts/Fresh.fountain') })],
      ['Fresh/Acts/fresh.FOUNTAIN', 'x', Date.parse('2026-05-05T00:00:00.000Z')],
      ['Broken/Broken.vorlandine', '{ not json'],
      ['Alpha/Alpha.vorlandine', playFile({ modified: 5 as unknown as string })],
      ['Renamed/A.vorlandine', playFile({ id: 'RN' })],
      ['Renamed/B.vorlandine', playFile()],
      ['.trash/X/X.vorlandine', playFile()],
      ['Loose.vorlandine', playFile()],
      ['Papers/notes.md', 'not a play'],
    ]);
    await ready;
    const plays = await discoverPlays(vault);
    expect(plays.map((p) => p.dir)).toEqual(['Fresh', 'Old', 'Renamed', 'Alpha', 'Broken']);
    expect(plays.find((p) => p.dir === 'Fresh')).toMatchObject({
      script: 'Fresh/Acts/Fresh.fountain',
      modified: '2026-05-05T00:00:00.000Z',
    });
    expect(plays.find((p) => p.dir === 'Broken')).toEqual({ dir: 'Broken', title: 'Broken', id: 'Broken', file: 'Broken.vorlandine', problem: 'malformed' });
    expect(plays.find((p) => p.dir === 'Renamed')).toMatchObject({ file: 'A.vorlandine', id: 'RN' });
  });

  it('shows an unreadable play file as a problem and propagates a root that cannot be listed', async () => {
    const { dev, vault, ready } = folderOf([['Lear/Lear.vorlandine', playFile()]]);
    await ready;
    dev.hooks.mockGate!('read', 'Lear/Lear.vorlandine', { fail: 'Permission denied (os error 13)' });
    expect(await discoverPlays(vault)).toEqual([{ dir: 'Lear', title: 'Lear', id: 'Lear', file: 'Lear.vorlandine', problem: 'unreadable' }]);
    dev.hooks.mockGate!('list', '', { fail: 'folder-gone: entity not found' });
    await expect(discoverPlays(vault)).rejects.toBe('folder-gone: entity not found');
  });
});

describe('plays one level down', () => {
  it('names the folders holding plays, most first, in the hint sentence', async () => {
    const files: [string, string][] = [];
    for (const [dir, n] of [['A', 4], ['B', 1], ['C', 4], ['D', 2], ['E', 3]] as const) {
      for (let i = 0; i < n; i++) files.push([`${dir}/P${i}/P${i}.vorlandine`, playFile()]);
    }
    files.push(['Photos/2019/img.jpg', 'x']);
    const { vault, ready } = folderOf(files);
    await ready;
    const below = await discoverPlaysBelow(vault);
    expect(below).toEqual([{ dir: 'A', plays: 4 }, { dir: 'B', plays: 1 }, { dir: 'C', plays: 4 }, { dir: 'D', plays: 2 }, { dir: 'E', plays: 3 }]);
    expect(playsFolderHint(0, below)?.sentence).toBe('Your plays look like they are in \u201cA\u201d, \u201cC\u201d, \u201cE\u201d, and 2 other folders inside this folder.');
    expect(playsFolderHint(0, below)?.folders.map((f) => f.dir)).toEqual(['A', 'C', 'E']);
    expect(playsFolderHint(0, below.slice(0, 2))?.sentence).toBe('Your plays look like they are in \u201cA\u201d and \u201cB\u201d inside this folder.');
    expect(playsFolderHint(0, [...below.slice(0, 3), { dir: 'D', plays: 1 }])?.sentence).toContain('and 1 other folder inside');
    expect(playsFolderHint(2, below)).toBeNull();
    expect(playsFolderHint(0, [])).toBeNull();
  });

  it('spends its listing budget on the first folders by name, and survives failures', async () => {
    const files: [string, string][] = [];
    for (let i = 0; i < 250; i++) files.push([`F${String(i).padStart(3, '0')}/Sub/Sub.vorlandine`, playFile()]);
    const { dev, vault, ready } = folderOf(files);
    await ready;
    const before = vault.calls.length;
    expect(await discoverPlaysBelow(vault)).toEqual([]);
    expect(vault.calls.length - before).toBe(201);
    expect(await discoverPlaysBelow(vault, 251)).toEqual([{ dir: 'F000', plays: 1 }]);
    dev.hooks.mockGate!('list', 'F000', { fail: 'Permission denied' });
    expect(await discoverPlaysBelow(vault, 251)).toEqual([{ dir: 'F001', plays: 1 }]);
    dev.hooks.mockGate!('list', '', { fail: 'gone' });
    expect(await discoverPlaysBelow(vault)).toEqual([]);
  });
});

describe('refusals and where plays live', () => {
  const facts = (over: Partial<FolderFacts>): FolderFacts => ({ path: '/Users/w/Plays', isPlay: false, insidePlay: null, providers: [], listable: true, ...over });
  it.each<[string, Partial<FolderFacts>, { path: string; plays: number } | null, string | null]>([
    ['a play', { path: '/Users/w/Plays/Lear', isPlay: true }, null, '\u201cLear\u201d is a play. Choose the folder that holds your plays.'],
    ['inside a play', { insidePlay: '/Users/w/Lear' }, null, "That folder is inside the play \u201cLear\u201d. Choose a folder that isn't inside a play."],
    ['in two providers', { providers: ['icloud', 'dropbox'] }, null, 'That folder is in both iCloud Drive and Dropbox. When one of them clears a file to save space, the other can take it as deleted. Choose a folder only one of them keeps.'],
    ['inside the open Plays folder', { path: '/Users/w/Plays/Old' }, { path: '/users/w/plays', plays: 2 }, 'That folder is inside your Plays folder, \u201cplays\u201d. Choose the Plays folder itself, or a folder outside it.'],
    ['inside an open folder without plays', { path: '/Users/w/Plays/Old' }, { path: '/Users/w/Plays', plays: 0 }, null],
    ['the open folder itself', {}, { path: '/Users/w/Plays', plays: 3 }, null],
  ])('%s', (_name, over, open, sentence) => {
    expect(playsFolderRefusal(facts(over), open)).toBe(sentence);
  });

  it('says where plays live by the first provider', () => {
    expect(wherePlaysLive([], 'PC')).toBe('Your plays live in a folder on this PC only. They will not appear on other devices.');
    expect(wherePlaysLive([], 'Mac')).toContain('this Mac only');
    expect(wherePlaysLive(['syncthing', 'icloud'], 'Mac')).toBe('Your plays live in a Syncthing folder and appear on the devices it shares with.');
    expect(wherePlaysLive(['google-drive'], 'Mac')).toBe('Your plays live in Google Drive and appear on your other devices.');
    expect(wherePlaysLive(['nextcloud'], 'Mac')).toBe('Your plays live in Nextcloud and appear on your other devices.');
  });
});

describe('writing plays', () => {
  it('scaffolds under a free name, writing the play file last', async () => {
    const { dev, vault, ready } = folderOf([], true);
    await ready;
    const made = await scaffoldPlayInVault(vault, `  ${SAMPLE_PLAY_TITLE} `, NOW, SAMPLE_PLAY, 'stage-us-modern', 'idea', { name: 'Old draft: v2.DOCX', base64: btoa('PK') });
    expect(made).toEqual({ dir: 'The Weight of Water 2', script: 'The Weight of Water 2/The Weight of Water 2.fountain' });
    const writes = vault.calls.filter((c) => c.startsWith('vault_write') || c.startsWith('vault_create_binary'));
    expect(writes).toEqual([
      'vault_write The Weight of Water 2/The Weight of Water 2.fountain',
      'vault_create_binary The Weight of Water 2/Originals/Old draft v2.DOCX',
      'vault_write The Weight of Water 2/The Weight of Water 2.vorlandine',
    ]);
    const read = decodePlayFile(dev.hooks.mockPeek!('The Weight of Water 2/The Weight of Water 2.vorlandine') as string, 'h');
    expect(read.status).toBe('valid');
    if (read.status !== 'valid') return;
    const [script, ...folders] = read.data.binder;
    expect(script).toMatchObject({ type: 'script', path: 'The Weight of Water 2.fountain' });
    expect(folders.map((f) => [f.path, f.children])).toEqual([['Characters', []], ['Notes', []]]);
    expect(read.data).toMatchObject({ status: 'idea', created: NOW, modified: NOW, generator: { app: 'Vorlandine', version: APP_VERSION }, settings: { format: 'stage-us-modern', sceneAnchors: 'manifest', autosave: { debounceMs: 600, maxWaitMs: 2000 } } });
    expect(Object.keys(read.data.scripts)).toEqual([script!.id]);
    // Directories appear only when a file lands in them.
    expect(await dev.invoke('vault_exists', { rel: 'The Weight of Water 2/Characters' })).toBe(false);
  });

  it('fails a scaffold over a taken name and writes nothing over it', async () => {
    const { dev, vault, ready } = folderOf([['Lear/Lear.fountain', 'mine']]);
    await ready;
    const { scaffoldPlayAt } = await import('./discovery');
    await expect(scaffoldPlayAt(vault, 'Lear', 'Lear', NOW)).rejects.toBe('\u201cLear/Lear.fountain\u201d is already there, so it was left alone.');
    expect(dev.hooks.mockPeek!('Lear/Lear.fountain')).toBe('mine');
    expect(await dev.invoke('vault_exists', { rel: 'Lear/Lear.vorlandine' })).toBe(false);
  });

  it('changes status and logline under the hash just read, answers false when the file moved under it, and throws a refusal', async () => {
    const { dev, vault, ready } = folderOf([['Lear/Lear.vorlandine', playFile({ status: 'idea', logline: 'old' })], ['Bad/Bad.vorlandine', '{']]);
    await ready;
    expect(await updatePlayMeta(vault, 'Lear', 'Lear.vorlandine', { status: 'revising', logline: '' }, NOW)).toBe(true);
    const after = JSON.parse(dev.hooks.mockPeek!('Lear/Lear.vorlandine') as string);
    expect(after).toMatchObject({ status: 'revising', modified: NOW });
    expect('logline' in after).toBe(false);
    expect(await updatePlayMeta(vault, 'Bad', 'Bad.vorlandine', { status: 'x' }, NOW)).toBe(false);
    expect(await updatePlayMeta(vault, 'None', 'None.vorlandine', { status: 'x' }, NOW)).toBe(false);
    dev.hooks.mockQuietWrite!('Lear/Lear.vorlandine', playFile({ status: 'elsewhere' }));
    dev.hooks.mockGate!('write', 'Lear/Lear.vorlandine', { fail: 'locked: Permission denied' });
    await expect(updatePlayMeta(vault, 'Lear', 'Lear.vorlandine', { status: 'x' }, NOW)).rejects.toBe('locked: Permission denied');
    expect(JSON.parse(dev.hooks.mockPeek!('Lear/Lear.vorlandine') as string).status).toBe('elsewhere');
  });

  it('resolves the play file of the open play folder', async () => {
    const { dev, vault, ready } = folderOf([['Lear/Old.vorlandine', playFile()], ['Lear/Act.vorlandine', playFile()], ['Lear/.vorlandine', '']]);
    await ready;
    const g = (await dev.invoke('vault_default_root', {})) as { handle: string };
    const play = (await dev.invoke('vault_folder_below', { handle: g.handle, relative: 'Lear' })) as { handle: string };
    await dev.invoke('vault_open', { handle: play.handle, playId: null });
    expect(await resolvePlayFile(vault, 'Lear')).toBe('Act.vorlandine');
    expect(await allPlayFiles(vault)).toEqual(['Act.vorlandine', 'Old.vorlandine']);
  });
});

describe('names', () => {
  it.each([
    ['  Act two: the problem.  ', 'Act two the problem'],
    ['...', 'Untitled'],
    ['aux', 'aux-file'],
    ['Com1.draft.md', 'Com1-file.draft.md'],
    ['a\u0000b\tc  \u00a0 d\u2028e', 'abc d e'],
    ['x'.repeat(130), 'x'.repeat(120)],
    ['Pie\u0300ce', 'Pi\u00e8ce'],
  ])('fileName(%j) is %j', (title, name) => {
    expect(fileName(title)).toBe(name);
  });

  it('numbers a taken name by path key, and takes titles back from names', () => {
    expect(uniqueFileName('Pi\u00e8ce', ['PIE\u0300CE'])).toBe('Pi\u00e8ce 2');
    expect(uniqueFileName('Lear', ['lear', 'Lear 2'])).toBe('Lear 3');
    expect(uniqueFileName('New', ['Old'])).toBe('New');
    expect(titleFromFileName('Notes/Notes on 1953.md')).toBe('Notes on 1953');
    expect(titleFromFileName('.hidden')).toBe('.hidden');
  });

  it.each([
    ['Draft.sync-conflict-20260101-120000-ABCDEFG.fountain', 'Draft.fountain'],
    ["Draft (Office PC's conflicted copy 2026-01-02).md", 'Draft.md'],
    ["Notes (Ann's Conflicted Copy 2026-01-02)", 'Notes'],
    ['Draft 2.fountain', null],
    ['Draft.sync-conflict-20260101-120000-ABCDEFG', null],
    ['Draft (conflicted copy 2026-01-02).md', null],
  ])('conflictOriginal(%j) is %j', (name, original) => {
    expect(conflictOriginal(name)).toBe(original);
    expect(isProviderConflictCopy(name)).toBe(original !== null);
  });
});
