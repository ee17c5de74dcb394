import { describe, expect, it, vi } from 'vitest';
import { ROOT } from '../../storage/dev-host';
import { flatten } from '../../workspace/binder-tree';
import { serializePlay } from '../../workspace/play-file';
import { encodeKeptAtQuit, KEPT_AT_QUIT } from '../../storage/quit-note';
import { devClient, playOf } from '../../workspace/testing/dev-play';
import { parse } from '../../fountain';
import { FormatRegistry } from '../../format/registry';
import { standInEditor } from '../script/test-support/script-harness';
import { createWorkspace, VERSION_RESTORED, type WorkspaceDeps } from './controller';
import { isListed, modifiedMsOf } from './helpers';
import { oneAtATime } from '../saving/line';
import { captureDocumentScope, CLOSED_TEXT } from '../saving/scope';
import { PLAY_LEFT_KEY } from './play-left';
import { askAtBoot } from './boot-asks';
import { MemoryStorage } from '../../storage/dev-host/memory-storage';

function harness(extra: Partial<WorkspaceDeps> = {}) {
  const { dev, client } = devClient();
  const hooks = dev.hooks as Record<string, (...a: any[]) => any>;
  const ws = createWorkspace({ client, graceMs: 0, machine: () => 'PC', pcWords: () => true, ...extra });
  const rec = () => ws.getSnapshot();
  const peek = (key: string) => hooks.mockPeekKey!(key) as string | null;
  return { dev, client, hooks, ws, rec, peek };
}

async function inDocuments(extra: Partial<WorkspaceDeps> = {}) {
  const h = harness(extra);
  await h.ws.bootstrap();
  await h.rec().openDocumentsFolder();
  return h;
}

describe('the lines and the document scope', () => {
  it('runs jobs in order, a failure costing only its own caller', async () => {
    const line = oneAtATime();
    const seen: string[] = [];
    const a = line(async () => {
      seen.push('a');
      throw 'no';
    });
    const b = line(async () => (seen.push('b'), 'b'));
    await expect(a).rejects.toBe('no');
    await expect(b).resolves.toBe('b');
    expect(seen).toEqual(['a', 'b']);
  });

  it('refuses a write captured in a play that has closed, without asking the vault', async () => {
    let now = { playId: 'A' as string | null, generation: 1, changes: null };
    const calls: string[] = [];
    const scope = captureDocumentScope(() => now, {
      read: async (rel) => (calls.push(rel), { content: '', hash: '' }),
      write: async (rel) => (calls.push(rel), { status: 'ok', hash: '' }),
    });
    await scope.io.write('x.md', 'x', null);
    now = { playId: 'B', generation: 2, changes: null };
    await expect(scope.io.write('x.md', 'y', null)).rejects.toBe(CLOSED_TEXT);
    expect(calls).toEqual(['x.md']);
  });
});

describe('what the listing says of a file', () => {
  it('counts a file as there when unsure, and reads its time only for an exact name', async () => {
    const h = await inDocuments();
    const vault = h.client.vault;
    const failing = { list: async () => Promise.reject('Permission denied') };
    expect(await isListed(vault, 'The Lighthouse/the lighthouse.fountain')).toBe(true);
    expect(await isListed(vault, 'The Lighthouse/Gone.fountain')).toBe(false);
    expect(await isListed(failing, 'x')).toBe(true);
    expect(typeof (await modifiedMsOf(vault, 'The Lighthouse/The Lighthouse.fountain'))).toBe('number');
    expect(await modifiedMsOf(failing, 'x')).toBeNull();
  });
});

describe('a play\u2019s status from the Plays screen', () => {
  it.each([
    ['a write the disk refuses is said in its own words', (h: Awaited<ReturnType<typeof inDocuments>>) => h.hooks.mockGate!('write', 'The Lighthouse/The Lighthouse.vorlandine', { fail: 'Permission denied' }), { code: 'E-SAVE-PERMISSION' }],
    ['a play file gone from under the screen is a change on disk', (h: Awaited<ReturnType<typeof inDocuments>>) => h.hooks.mockExternalRemove!('The Lighthouse/The Lighthouse.vorlandine'), 'Couldn\u2019t save the change \u2014 the play changed on disk.'],
  ])('%s', async (_n, fault, said) => {
    const h = await inDocuments();
    fault(h);
    const before = h.rec().plays.find((p) => p.dir === 'The Lighthouse')!.status;
    await h.rec().updatePlay('The Lighthouse', { status: 'revising' });
    expect(h.rec().error).toEqual(typeof said === 'string' ? said : expect.objectContaining(said));
    // The row shows what the file holds, not the refused choice.
    expect(h.rec().plays.find((p) => p.dir === 'The Lighthouse')?.status ?? before).toBe(before);
  });
});

describe('opening and leaving', () => {
  it('stays on Welcome with no last folder, then lists Documents \u203a Plays and remembers it', async () => {
    const h = harness();
    await h.ws.bootstrap();
    expect([h.rec().booted, h.rec().vaultRoot, h.rec().mode]).toEqual([true, null, 'picker']);
    await h.rec().openDocumentsFolder();
    expect(h.rec().vaultRoot).toBe(ROOT);
    expect(h.rec().plays.map((p) => p.title)).toEqual(['The Lighthouse', 'The Weight of Water']);
    expect(await h.client.settings.getLastVault()).toBe(ROOT);
    expect(h.rec().wherePlaysLive).toBe('Your plays live in a folder on this PC only. They will not appear on other devices.');
  });

  it('makes a blank play beside the others even from inside a play, and opens its script', async () => {
    const h = await inDocuments();
    await h.rec().enterPlay(h.rec().plays[0]!);
    expect(h.rec().mode).toBe('workspace');
    await h.rec().createPlay('Salt');
    const r = h.rec();
    expect([r.mode, r.playTitle, r.scriptTitle, r.vaultRoot]).toEqual(['workspace', 'Salt', 'Salt', ROOT]);
    expect(h.peek('Salt/Salt.fountain')).toContain('Title: Salt');
    expect(r.cards.map((c) => c.heading)).toEqual(['Scene 1']);
  });

  it.each([
    ['stage-uk', 'stage-uk'],
    ['gone-format', 'dg-modern'],
  ])('starts a new play in the format chosen for new plays while it is registered (%s)', async (chosen, named) => {
    const settings = () => ({ defaultFormat: chosen, playStatuses: [] });
    const h = await inDocuments({ settings, formats: () => FormatRegistry.withBuiltins() });
    await h.rec().createPlay('Salt');
    const file = JSON.parse(h.peek('Salt/Salt.vorlandine')!) as { settings: { format?: string } };
    expect(file.settings.format ?? null).toBe(named);
  });

  it('leaves the second of two plays asked for back to back open', async () => {
    const h = await inDocuments();
    const [a, b] = h.rec().plays;
    await Promise.all([h.rec().enterPlay(a!), h.rec().enterPlay(b!)]);
    expect(h.rec().playTitle).toBe(b!.dir);
    expect(h.rec().scriptPath).toBe(`${b!.dir}.fountain`);
  });

  it('adopts a renamed play file and lists a second one as a sync duplicate', async () => {
    const h = await inDocuments();
    const play = serializePlay(playOf([{ id: 'S1', type: 'script', path: 'Renamed.fountain' }]));
    h.hooks.mockQuietWrite!('Renamed/old name.vorlandine', play);
    h.hooks.mockQuietWrite!('Renamed/Renamed.fountain', 'Title: R\n');
    h.hooks.mockQuietWrite!('Twice/Twice.vorlandine', play.replace('Renamed.fountain', 'T.fountain'));
    h.hooks.mockQuietWrite!('Twice/Twice 2.vorlandine', play);
    h.hooks.mockQuietWrite!('Twice/T.fountain', 'Title: T\n');
    await h.rec().backToVault();
    await h.rec().enterPlay(h.rec().plays.find((p) => p.dir === 'Renamed')!);
    expect([h.peek('Renamed/Renamed.vorlandine') !== null, h.peek('Renamed/old name.vorlandine')]).toEqual([true, null]);
    await h.rec().enterPlay(h.rec().plays.find((p) => p.dir === 'Twice')!);
    expect(h.rec().scriptPath).toBe('T.fountain');
    expect(h.rec().conflictCopies).toEqual(['Twice 2.vorlandine']);
  });

  it.each([
    ['names another first script', 'Firm/Firm.vorlandine', null],
    ['was renamed', 'Firm/Renamed.vorlandine', 'Firm/Firm.vorlandine'],
  ])('opens the script the play file names when, since the Plays screen was read, the file %s', async (_n, at, gone) => {
    const h = await inDocuments();
    h.hooks.mockQuietWrite!('Firm/Firm.vorlandine', serializePlay(playOf([{ id: 'S1', type: 'script', path: 'Draft.fountain' }])));
    h.hooks.mockQuietWrite!('Firm/Draft.fountain', 'Title: Draft\n\nINT. OLD - DAY\n');
    h.hooks.mockQuietWrite!('Firm/Final.fountain', 'Title: Final\n\nINT. NEW - DAY\n');
    await h.rec().backToVault();
    const listed = h.rec().plays.find((p) => p.dir === 'Firm')!;
    expect(listed.script).toBe('Firm/Draft.fountain');
    if (gone !== null) await h.dev.invoke('vault_trash', { rel: gone });
    h.hooks.mockQuietWrite!(at, serializePlay(playOf([{ id: 'S2', type: 'script', path: 'Final.fountain' }])));
    await h.rec().enterPlay(listed);
    expect([h.rec().mode, h.rec().scriptPath, JSON.stringify(h.rec().document)]).toEqual(['workspace', 'Final.fountain', expect.stringContaining('INT. NEW - DAY')]);
  });

  it('shows the raw play sheet over the Plays folder when the play file has gone', async () => {
    const h = await inDocuments();
    const play = h.rec().plays[0]!;
    await h.dev.invoke('vault_trash', { rel: `${play.dir}/${play.file}` });
    await h.rec().enterPlay(play);
    expect([h.rec().mode, h.rec().rawPlay?.message, h.rec().root]).toEqual(['picker', "This play's details are no longer in its folder.", ROOT]);
  });

  it('says what a quit kept in Versions once the play’s script has opened, and only then forgets the note', async () => {
    const h = await inDocuments();
    const [play, other] = h.rec().plays;
    const note = encodeKeptAtQuit([{ kind: 'script', name: 'The Lighthouse', folder: 'The Lighthouse', refusal: null }]);
    await h.client.playStore.write(play!.id, KEPT_AT_QUIT, note);
    await h.client.playStore.write(other!.id, KEPT_AT_QUIT, encodeKeptAtQuit([]));
    const said: { script: string | null; noteKept: boolean }[] = [];
    const message = "What was typed in \u201cThe Lighthouse\u201d before Vorlandine quit is kept in Versions, because it couldn't be saved.";
    h.ws.subscribe(() => {
      const r = h.rec();
      if (r.error === message && said.length === 0) said.push({ script: r.scriptPath, noteKept: play!.id in (h.hooks.mockKeptAtQuit!() as object) });
    });
    await h.rec().enterPlay(play!);
    expect(said).toEqual([{ script: 'The Lighthouse.fountain', noteKept: true }]);
    await vi.waitFor(() => expect(h.hooks.mockKeptAtQuit!()).not.toHaveProperty(play!.id));
    // A note with nothing to say is forgotten at once.
    await h.rec().enterPlay(other!);
    expect(h.hooks.mockKeptAtQuit!()).toEqual({});
  });

  /** The first play with a quit note kept for it, whose read answers only once `until` settles. */
  async function slowQuitNote(h: Awaited<ReturnType<typeof inDocuments>>, until: Promise<unknown>) {
    const play = h.rec().plays[0]!;
    await h.client.playStore.write(play.id, KEPT_AT_QUIT, encodeKeptAtQuit([{ kind: 'script', name: 'The Lighthouse', folder: 'The Lighthouse', refusal: null }]));
    const read = h.client.playStore.read.bind(h.client.playStore);
    h.client.playStore.read = async (id, rel) => {
      if (rel === KEPT_AT_QUIT) await until;
      return read(id, rel);
    };
    return play;
  }

  it('says a quit note whose read comes back only after the script has opened', async () => {
    const h = await inDocuments();
    let scriptIn: () => void = () => undefined;
    const opened = new Promise<void>((r) => (scriptIn = r));
    h.ws.subscribe(() => {
      if (h.rec().scriptPath !== null) scriptIn();
    });
    const play = await slowQuitNote(h, opened);
    await h.rec().enterPlay(play);
    expect([h.rec().scriptPath, h.rec().error]).toEqual([
      'The Lighthouse.fountain',
      "What was typed in \u201cThe Lighthouse\u201d before Vorlandine quit is kept in Versions, because it couldn't be saved.",
    ]);
  });

  it('settles the play with its script in, not when a slow quit note comes back', async () => {
    const h = await inDocuments();
    let release: () => void = () => undefined;
    const held = new Promise<void>((r) => (release = r));
    let settledWith: [string | null, unknown] | null = null;
    h.ws.subscribe(() => {
      if (h.rec().playSettled && settledWith === null) {
        settledWith = [h.rec().scriptPath, h.rec().error];
        release();
      }
    });
    // Let go in the end, so a play that waits for the note is seen settling after it.
    const play = await slowQuitNote(h, Promise.race([held, new Promise((r) => setTimeout(r, 50))]));
    await h.rec().enterPlay(play);
    expect(settledWith).toEqual(['The Lighthouse.fountain', null]);
    expect(h.rec().error).toContain('before Vorlandine quit is kept in Versions');
  });

  it('keeps the play open when a sheet\u2019s words could be kept nowhere', async () => {
    let lost: string[] = [];
    const h = await inDocuments({
      materials: { settle: async () => ({ unsavedKeys: ['sheet:N'], lostTitles: lost, remaining: [] }) },
    });
    await h.rec().enterPlay(h.rec().plays[0]!);
    lost = ['Notes'];
    await h.rec().backToVault();
    expect(h.rec().mode).toBe('workspace');
    expect(h.rec().error).toBe(
      "What was typed couldn't be saved or kept anywhere, so the play stays open: \u201cNotes\u201d still holds it. Copy anything you need, then try again.",
    );
    lost = [];
    await h.rec().backToVault();
    expect(h.rec().mode).toBe('picker');
  });

  it('asks for a folder at most eight times while each is refused, then says why', async () => {
    const h = await inDocuments();
    let panels = 0;
    const pick = h.client.vault.pickFolder;
    h.client.vault.pickFolder = async (start, message) => {
      panels++;
      h.hooks.mockNextPick!(`${ROOT}/The Lighthouse`);
      return pick(start, message);
    };
    await h.rec().openFolder();
    expect(panels).toBe(8);
    expect(h.rec().error).toBe('\u201cThe Lighthouse\u201d is a play. Choose the folder that holds your plays.');
    expect(h.rec().vaultRoot).toBe(ROOT);
  });

  it('brings a script of the play already open forward by its play-relative path', async () => {
    const h = await inDocuments();
    expect(await h.rec().openPlayByDir('The Weight of Water', null)).toBe(true);
    await h.rec().createScript(null, 'Act Two');
    await h.rec().selectItem(flatten(h.rec().binder).find((i) => i.path === 'Act Two.fountain')!);
    expect(h.rec().scriptPath).toBe('Act Two.fountain');
    expect(await h.rec().openPlayByDir('The Weight of Water', 'The Weight of Water.fountain', ROOT)).toBe(true);
    expect(h.rec().scriptPath).toBe('The Weight of Water.fountain');
  });

  it('refuses to open a play by a folder of another Plays folder', async () => {
    const h = await inDocuments();
    expect(await h.rec().openPlayByDir('Hamlet', null, '/other')).toBe(false);
    expect(h.rec().error).toBe("\u201cHamlet\u201d is in a folder that isn't your Plays folder now.");
  });
});

describe('a launch that walks back into the play left', () => {
  type Over = { settings?: { openAtLaunch: 'plays' | 'lastPlay'; lastPlay: string | null }; fault?: (h: ReturnType<typeof harness>, store: MemoryStorage) => void };
  /** A session that left The Lighthouse open, then the program started again on the same disk. */
  async function relaunch(over: Over = {}) {
    const storage = new MemoryStorage();
    const h = harness({ storage: () => storage });
    await h.ws.bootstrap();
    await h.rec().openDocumentsFolder();
    await h.rec().enterPlay(h.rec().plays.find((p) => p.dir === 'The Lighthouse')!);
    const id = h.rec().playId!;
    over.fault?.(h, storage);
    const settings = { defaultFormat: null, playStatuses: [], ...(over.settings ?? { openAtLaunch: 'lastPlay' as const, lastPlay: id }) };
    const open = vi.spyOn(h.client.vault, 'open');
    const client = h.client;
    const again = createWorkspace({
      client,
      graceMs: 0,
      storage: () => storage,
      settings: () => settings,
      asked: () => askAtBoot(client, { load: async () => undefined, getSnapshot: () => settings }, storage, () => undefined),
    });
    await again.bootstrap();
    return { h, id, rec: () => again.getSnapshot(), opened: open.mock.calls.map((c) => c[0]) };
  }

  it('opens the remembered folder first and shows its play among the plays last listed, the Plays folder listed again on going back', async () => {
    const l = await relaunch();
    const r = l.rec();
    expect([r.mode, r.playId, r.playTitle, r.vaultRoot, r.launchWalk]).toEqual(['workspace', l.id, 'The Lighthouse', ROOT, { title: 'The Lighthouse', done: true }]);
    expect(r.scriptPath).toBe('The Lighthouse.fountain');
    expect(l.opened).toEqual([`${ROOT}/The Lighthouse`]);
    // The workspace still counts and names every play of the folder (formats in use, a format's plays).
    expect(r.plays.map((p) => p.title)).toEqual(['The Lighthouse', 'The Weight of Water']);
    expect(r.plays.find((p) => p.dir === 'The Lighthouse')!.id).toBe(l.id);
    await r.backToVault();
    expect(l.rec().plays.map((p) => p.title)).toEqual(['The Lighthouse', 'The Weight of Water']);
  });

  it.each<[string, Over]>([
    ['its folder holds another play now', { fault: (h) => h.hooks.mockQuietWrite!('The Lighthouse/The Lighthouse.vorlandine', serializePlay({ ...playOf([{ id: 'S1', type: 'script', path: 'The Lighthouse.fountain' }]), id: '01K05Q00000000000000OTHERP' })) }],
    ['its play file was renamed', { fault: (h) => {
      h.hooks.mockQuietWrite!('The Lighthouse/Lighthouse.vorlandine', h.peek('The Lighthouse/The Lighthouse.vorlandine')!);
      // The first session is still in the play's folder.
      h.hooks.mockExternalRemove!('The Lighthouse.vorlandine');
    } }],
    ['its folder is gone', { fault: (_h, store) => store.setItem(PLAY_LEFT_KEY, store.getItem(PLAY_LEFT_KEY)!.replace('"dir":"The Lighthouse"', '"dir":"Gone"')) }],
    ['the Plays screen is asked for', { settings: { openAtLaunch: 'plays', lastPlay: null } }],
    ['another play was left last', { settings: { openAtLaunch: 'lastPlay', lastPlay: 'someone-else' } }],
  ])('takes the usual road when %s: the Plays folder listed for the launch to decide', async (_n, over) => {
    const l = await relaunch(over);
    const r = l.rec();
    expect([r.mode, r.playId, r.vaultRoot, r.launchWalk, r.booted]).toEqual(['picker', null, ROOT, null, true]);
    expect(r.plays.length).toBe(2);
    expect(l.opened.at(-1)).toBe(ROOT);
  });
});

describe('binder operations in the open play', () => {
  async function inPlay() {
    const h = await inDocuments();
    await h.rec().createPlay('Salt');
    return h;
  }

  it('makes, renames and trashes a material with Undo, the disk following', async () => {
    const h = await inPlay();
    const notes = flatten(h.rec().binder).find((i) => i.path === 'Notes')!;
    await h.rec().createMaterial(notes.id, 'document', 'Ideas');
    const made = h.rec().justCreated!;
    expect(h.peek('Salt/Notes/Ideas.md')).toBe('');
    await h.rec().renameTo(made.id, 'Harbour');
    expect([h.peek('Salt/Notes/Ideas.md'), h.peek('Salt/Notes/Harbour.md')]).toEqual([null, '']);
    await h.client.vault.write('Notes/Harbour.md', 'gulls', (await h.client.vault.read('Notes/Harbour.md')).hash);
    const trashed = await h.rec().remove(made.id);
    expect(trashed?.title).toBe('Harbour');
    expect(h.peek('Salt/Notes/Harbour.md')).toBeNull();
    expect(flatten(h.rec().binder).some((i) => i.id === made.id)).toBe(false);
    await trashed!.undo!();
    expect(h.peek('Salt/Notes/Harbour.md')).toBe('gulls');
    const back = flatten(h.rec().binder).find((i) => i.id === made.id)!;
    expect(back.path).toBe('Notes/Harbour.md');
    expect(h.peek('Salt/Salt.vorlandine')).toContain('Notes/Harbour.md');
  });

  it('lands an open sheet\'s words before reading its file for Undo', async () => {
    const h = await inPlay();
    const notes = flatten(h.rec().binder).find((i) => i.path === 'Notes')!;
    await h.rec().createMaterial(notes.id, 'document', 'Gulls');
    const made = h.rec().justCreated!;
    // An editor holding words it has not written yet.
    let held: string | null = 'the last words';
    h.rec().sheets.registerMaterialBuffer(made.id, {
      flush: async () => {
        if (held === null) return;
        await h.client.vault.write('Notes/Gulls.md', held, (await h.client.vault.read('Notes/Gulls.md')).hash);
        held = null;
      },
      unsaved: () => held,
      words: () => null,
      page: () => held ?? '',
    });
    const trashed = await h.rec().remove(made.id);
    await trashed!.undo!();
    expect(h.peek('Salt/Notes/Gulls.md')).toBe('the last words');
  });

  it('tells the status line alone of a save status that moved while the writer types', async () => {
    const h = await inPlay();
    let shell = 0;
    let line = 0;
    h.ws.subscribe(() => void shell++);
    h.rec().subscribeStatus(() => void line++);
    const before = h.rec();
    h.ws.statusChanged();
    expect([shell, line]).toEqual([0, 1]);
    expect(h.rec()).not.toBe(before);
    expect(h.rec().status).toBe(h.rec().statusNow());
  });

  it('hands on the same cast list while the names stand, and a new one when a character comes', async () => {
    const h = await inPlay();
    const before = h.rec().cast;
    h.ws.changed();
    expect(h.rec().cast).toBe(before);
    await h.rec().createMaterial(null, 'character', 'Mara');
    expect(h.rec().cast).toEqual([...before, 'MARA'].sort());
  });

  it('gives a folder no Undo, and an Undo after the play closed says so', async () => {
    const h = await inPlay();
    await h.rec().createFolder(null, 'Drafts');
    const folder = h.rec().justCreated!;
    expect((await h.rec().remove(folder.id))?.undo).toBeNull();
    const notes = flatten(h.rec().binder).find((i) => i.path === 'Notes')!;
    await h.rec().createMaterial(notes.id, 'document', 'Scrap');
    const trashed = await h.rec().remove(h.rec().justCreated!.id);
    await h.rec().backToVault();
    await trashed!.undo!();
    expect(h.rec().error).toBe("\u201cScrap\u201d is in a play that isn't open any more.");
  });

  it('does nothing for an operation asked in one play whose turn comes in another', async () => {
    const h = await inPlay();
    const notes = flatten(h.rec().binder).find((i) => i.path === 'Notes')!;
    const other = h.rec().plays.find((p) => p.dir === 'The Lighthouse')!;
    // Asked while Salt is open, its turn comes after the other play opened.
    const leave = h.rec().enterPlay(other);
    const late = h.rec().createMaterial(notes.id, 'document', 'Late');
    await Promise.all([late, leave]);
    expect(h.peek('Salt/Notes/Late.md')).toBeNull();
    expect(h.rec().playTitle).toBe('The Lighthouse');
  });

  it('renames the open script and keeps it open at its new name', async () => {
    const h = await inPlay();
    const script = flatten(h.rec().binder).find((i) => i.type === 'script')!;
    await h.rec().renameTo(script.id, 'Brine');
    expect([h.rec().scriptPath, h.rec().scriptTitle, h.peek('Salt/Brine.fountain') !== null]).toEqual(['Brine.fountain', 'Brine', true]);
    await h.rec().addScene('The harbour');
    expect(h.peek('Salt/Brine.fountain')).toContain('The harbour');
    expect(h.rec().cards.length).toBe(2);
    expect(h.peek('Salt/Salt.fountain')).toBeNull();
  });

  it('keeps the choice, the words and the session through a rename of the open script', async () => {
    const h = await inDocuments();
    const stand = standInEditor();
    h.rec().onEditorReady(stand.editor);
    await h.rec().createPlay('Salt');
    const script = flatten(h.rec().binder).find((i) => i.type === 'script')!;
    const typed = parse('Title: Salt\n\nINT. PIER - NIGHT\n\nWords typed here.\n').doc;
    stand.edit(typed);
    h.rec().onEditorChange(typed);
    h.hooks.mockQuietWrite!('Salt/Salt.fountain', 'Title: Salt\n\nTheir words.\n');
    await h.rec().onSaveShortcut();
    expect(h.rec().gate).toBe(true);
    await h.rec().renameTo(script.id, 'Brine');
    expect([h.rec().gate, h.rec().status, h.rec().scriptPath, h.rec().scriptTitle]).toEqual([true, 'conflict', 'Brine.fountain', 'Brine']);
    expect(JSON.stringify(stand.doc)).toContain('Words typed here.');
    expect(h.peek('Salt/Brine.fountain')).toContain('Their words.');
    await h.rec().keepMine();
    expect([h.rec().gate, h.peek('Salt/Brine.fountain')?.includes('Words typed here.'), h.peek('Salt/Salt.fountain')]).toEqual([false, true, null]);
  });

  it('closes the open script when it goes to the Recycle Bin, and its Undo brings back its cards', async () => {
    const h = await inPlay();
    const script = flatten(h.rec().binder).find((i) => i.type === 'script')!;
    const cardId = h.rec().cards[0]!.id;
    expect(h.peek('Salt/Salt.vorlandine')).toContain(cardId);
    const trashed = await h.rec().remove(script.id);
    expect([trashed?.title, h.rec().scriptPath, h.rec().status, h.rec().cards]).toEqual(['Salt', null, 'idle', []]);
    expect(h.peek('Salt/Salt.vorlandine')).not.toContain(cardId);
    await trashed!.undo!();
    expect(h.peek('Salt/Salt.vorlandine')).toContain(cardId);
    expect(h.peek('Salt/Salt.fountain')).toContain('Title: Salt');
  });

  it('files what arrived outside and runs a walk asked for meanwhile once more', async () => {
    const h = await inPlay();
    h.hooks.mockQuietWrite!('Salt/Notes/Idea.md', 'x');
    const one = h.rec().reconcileNow();
    h.hooks.mockQuietWrite!('Salt/Notes/Later.md', 'y');
    const two = h.rec().reconcileNow();
    await Promise.all([one, two]);
    const names = flatten(h.rec().binder).map((i) => i.path);
    expect(names).toEqual(expect.arrayContaining(['Notes/Idea.md', 'Notes/Later.md']));
    expect(h.rec().newlyFiled.size).toBe(2);
  });
});

describe('what the shell reads of the open play', () => {
  it('gives the status line the save words of the surface the writer is in, not of the binder row picked last', async () => {
    const h = await inDocuments();
    await h.rec().createPlay('Salt');
    const notes = flatten(h.rec().binder).find((i) => i.path === 'Notes')!;
    await h.rec().createMaterial(notes.id, 'document', 'Ideas');
    const sheet = flatten(h.rec().binder).find((i) => i.path === 'Notes/Ideas.md')!;
    await h.rec().selectItem(sheet);
    await vi.waitFor(() => expect(h.rec().openMaterials.has(sheet.id)).toBe(true));
    h.ws.sheetStatus = 'conflict';
    const script = h.rec().statusFor(null);
    expect(script).not.toBe('conflict');
    expect([h.rec().statusFor(sheet.id), h.rec().statusNow()]).toEqual(['conflict', 'conflict']);
  });

  it('reads a sheet once into the open materials, drops it when closed, and forgets every sheet when the play closes', async () => {
    const h = await inDocuments();
    const reads = vi.spyOn(h.client.vault, 'read');
    await h.rec().createPlay('Salt');
    const notes = flatten(h.rec().binder).find((i) => i.path === 'Notes')!;
    await h.rec().createMaterial(notes.id, 'document', 'Ideas');
    const sheet = flatten(h.rec().binder).find((i) => i.path === 'Notes/Ideas.md')!;
    await h.client.vault.write(sheet.path, 'gulls', (await h.client.vault.read(sheet.path)).hash);
    h.rec().closeMaterial(sheet.id);
    await vi.waitFor(() => expect(h.rec().openMaterials.has(sheet.id)).toBe(false));
    reads.mockClear();
    await Promise.all([h.rec().selectItem(sheet), h.rec().selectItem(sheet)]);
    expect(reads.mock.calls.filter(([rel]) => rel === sheet.path)).toHaveLength(1);
    expect(h.rec().openMaterials.get(sheet.id)).toEqual({ content: 'gulls' });
    h.rec().closeMaterial(sheet.id);
    await vi.waitFor(() => expect(h.rec().openMaterials.has(sheet.id)).toBe(false));
    await h.rec().selectItem(sheet);
    await h.rec().backToVault();
    expect(h.rec().openMaterials.size).toBe(0);
  });

  it('shows an unknown format as the default with the registry’s warning, and the pages follow the format', async () => {
    const h = await inDocuments();
    await h.rec().createPlay('Salt');
    const before = h.rec().format.id;
    await h.rec().setFormat('no-such-format');
    expect(h.rec().format.id).toBe(before);
    expect(h.rec().formatWarnings).toEqual([`unknown format "no-such-format" \u2014 using "${before}"`]);
    expect(h.rec().scenePages?.scenes.length).toBe(1);
    expect(h.rec().caretScene).toBeNull();
  });
});

describe('a version of the open script put back', () => {
  it('keeps the page first, puts the version back and says so', async () => {
    const h = await inDocuments();
    const stand = standInEditor();
    h.rec().onEditorReady(stand.editor);
    await h.rec().createPlay('Salt');
    const path = h.rec().scriptPath!;
    const [playId, id] = [h.rec().playId!, h.rec().activeId!];
    const old = 'Title: Salt\n\nINT. PIER - NIGHT\n\nThe tide is out.\n';
    const name = await h.client.versions.snapshot(playId, id, 'save', old);
    const typed = parse('Title: Salt\n\nINT. PIER - NIGHT\n\nWords typed since.\n').doc;
    stand.edit(typed);
    h.rec().onEditorChange(typed);

    await expect(h.rec().restoreScriptVersion(name)).resolves.toBe(true);
    expect((await h.client.vault.read(path)).content).toContain('The tide is out.');
    expect(JSON.stringify(stand.doc)).toContain('The tide is out.');
    expect(h.rec().notice).toBe(VERSION_RESTORED);
    const kept = await h.client.versions.list(playId, id);
    const texts = await Promise.all(kept.filter((v) => v.reason === 'pre-restore').map((v) => h.client.versions.read(playId, id, v.name)));
    expect(texts.some((t) => t.includes('Words typed since.'))).toBe(true);
  });

  it('puts nothing back without an open script or for a version that is not there', async () => {
    const h = await inDocuments();
    await expect(h.rec().restoreScriptVersion('x')).resolves.toBe(false);
    const stand = standInEditor();
    h.rec().onEditorReady(stand.editor);
    await h.rec().createPlay('Salt');
    const before = (await h.client.vault.read(h.rec().scriptPath!)).content;
    await expect(h.rec().restoreScriptVersion('no-such-version')).resolves.toBe(false);
    expect(h.rec().error).not.toBeNull();
    expect((await h.client.vault.read(h.rec().scriptPath!)).content).toBe(before);
  });
});
