// Booting, the Plays folder and its plays: opening a folder or a play, making and adopting one,
// leaving the workspace, and what a quit settles first.
import { autosaveOptionsFrom } from '../../storage/autosave';
import { errorText } from '../../storage/error-text';
import { joinPath, samePath } from '../../storage/path-key';
import { decodeKeptAtQuit, encodeKeptAtQuit, KEPT_AT_QUIT, keptAtQuitMessage, type KeptAtQuit } from '../../storage/quit-note';
import { saveProblem, type SaveProblem } from '../../storage/save-refusal';
import * as ops from '../../workspace/binder-ops';
import { findItem, flatten, titleOf } from '../../workspace/binder-tree';
import { allPlayFiles, discoverPlays, discoverPlaysBelow, playRow, playsFolderRefusal, resolvePlayFile, scaffoldPlayInVault, type KeptFile, type VaultPlay } from '../../workspace/discovery';
import { playFileName, readPlayFile, type Loaded, type PlayFile } from '../../workspace/play-file';
import type { QuitSettled, ScriptSettlement } from '../saving/settled';
import { openChanges } from '../outside/changes-store';
import { settleQuitDocuments, settleWorkspaceDocuments } from '../saving/scope';
import type { WorkspaceController } from './controller';
import { MAX_FOLDER_PANELS, quoted, listQuoted, type BootAsks, type EarlyRead, type OpenPlay } from './live';
import * as practice from './practice';
import { playsWith, readPlayLeft, writePlayLeft } from './play-left';
import type { KeyValueStorage, Settings } from '../../storage/settings';

/** Once per window: the capability record, the cloud folder, and the last Plays folder. */
export function bootstrap(c: WorkspaceController): Promise<void> {
  c.booting ??= (async () => {
    const asked = c.deps.asked?.() ?? {
      reopened: c.client.settings.reopenLastVault(),
      lastVault: c.client.settings.getLastVault(),
      cloudRoot: c.vault.cloudRoot(),
      settings: Promise.resolve(),
      walk: Promise.resolve(null),
    };
    // Whether the last run ended with words unsaved: said with the first script that opens.
    c.session.noteLastRun(c.client.settings.lastRunUnsaved());
    // Asked together: the folder's reopening needs neither the record nor the cloud folder.
    const caps = c.client.platform.capabilities().then(
      (caps) =>
        c.set({
          canReveal: caps.canReveal,
          suggestedFolder: caps.suggestedFolder,
          canPickFolder: caps.canPickFolder,
          pickerShowsMessage: caps.pickerShowsMessage,
        }),
      // Without the record the defaults stand.
      () => undefined,
    );
    const cloud = asked.cloudRoot.then(
      (cloudRoot) => c.set({ cloudRoot }),
      () => c.set({ cloudRoot: null }),
    );
    try {
      const last = await asked.reopened;
      if (last !== null) {
        await c.scopeLine(async () => {
          const walk = await asked.walk;
          if (walk === null || !samePath(walk.vault, last) || !(await walkBackIn(c, walk))) await c.openAny(last);
        });
      }
    } catch {
      // A Plays folder that cannot be reopened leaves the Welcome screen, silently.
    }
    await Promise.all([caps, cloud]);
    c.set({ booted: true });
  })();
  return c.booting;
}

/** The play left, its folder open and its play file read, for the workspace to show. */
export interface WalkBack {
  vault: string;
  play: VaultPlay;
  opened: OpenResult;
  read: PlayRead;
  early: EarlyRead | null;
  /** The Plays folder's plays as last listed, this one read afresh among them. */
  plays: VaultPlay[];
}
type OpenResult = Awaited<ReturnType<WorkspaceController['vault']['open']>>;
type PlayRead = Awaited<ReturnType<typeof readPlayFile>>;

/**
 * The launch's road straight into the play left: as soon as the Plays folder is granted again,
 * the play's folder is opened and its listing, play file and script are read together. Null,
 * having shown nothing, when the launch would not walk into it or the folder no longer holds it:
 * the Plays folder then opens as on any launch, and the launch decides there.
 */
export async function startWalkBack(
  v: Pick<WorkspaceController['vault'], 'open' | 'list' | 'read'>,
  asked: Pick<BootAsks, 'reopened' | 'lastVault' | 'settings'>,
  settings: () => Partial<Pick<Settings, 'openAtLaunch' | 'lastPlay'>>,
  storage: KeyValueStorage | null,
  starting: () => void = () => undefined,
): Promise<WalkBack | null> {
  const vault = await asked.reopened.catch(() => null);
  const left = readPlayLeft(storage);
  if (vault === null || left === null || !samePath(left.vault, vault)) return null;
  const [lastVault] = await Promise.all([asked.lastVault.catch(() => null), asked.settings.catch(() => undefined)]);
  const s = settings();
  if (s.openAtLaunch !== 'lastPlay' || s.lastPlay !== left.id || lastVault === null || !samePath(lastVault, vault)) return null;
  starting();
  try {
    const opened = await v.open(joinPath(vault, left.dir), left.id);
    const listed = resolvePlayFile(v, left.dir);
    const readFirst = readPlayFile(v, left.file);
    let early: EarlyRead | null = null;
    if (left.script !== null) {
      early = { path: left.script, read: v.read(left.script) };
      early.read.catch(() => undefined);
    }
    const found = await listed;
    const read = await readFirst;
    // Moved, renamed, gone, or another play in its place: the Plays screen's reading decides.
    if (found !== left.file || (read.status !== 'valid' && read.status !== 'unsupported')) return null;
    const play = playRow(left.dir, found, read.data);
    return play.id === left.id ? { vault, play, opened, read, early, plays: playsWith(left.plays, play) } : null;
  } catch {
    return null;
  }
}

/** Shows the play the launch's walk found in place, among the plays last listed; the Plays folder is listed again when the writer goes back to it. */
async function walkBackIn(c: WorkspaceController, walk: WalkBack): Promise<boolean> {
  if (!(await c.teardownWorkspace())) return false;
  const { vault, play, opened, read, early, plays } = walk;
  const gen = c.generation;
  c.set({
    vaultRoot: vault,
    root: opened.root,
    plays,
    conflictCopies: opened.conflicts,
    preserved: [],
    providers: [],
    below: null,
    launchWalk: { title: play.title, done: false },
  });
  try {
    await enterRead(c, play, opened, play.file, read, null, early);
  } catch (e) {
    await c.reopenPlaysFolder();
    c.say(errorText(e));
  }
  c.set({ launchWalk: { title: play.title, done: true } });
  // After the play's first page: what opening the Plays folder would have asked of it.
  c.client.settings.setLastVault(vault).catch(() => undefined);
  void c.vault.folderFacts(vault).then(
    (f) => {
      if (gen === c.generation && c.st.vaultRoot === vault) c.set({ providers: f.providers });
    },
    () => undefined,
  );
  return true;
}

/** Makes `folder` the open Plays folder; throws when the vault cannot be opened. */
export async function openAny(c: WorkspaceController, folder: string): Promise<boolean> {
  if (!(await c.teardownWorkspace())) return false;
  const opened = await c.vault.open(folder, null);
  practice.folderOpened(c, opened.root);
  c.set({ root: opened.root, vaultRoot: opened.root, conflictCopies: opened.conflicts, preserved: [], providers: [], below: null });
  const gen = c.generation;
  // The folder's facts are asked beside its plays' listing, which they do not wait for.
  const facts = c.vault.folderFacts(opened.root).then(
    (f) => f.providers,
    // No providers known.
    () => null,
  );
  const plays = await discoverPlays(c.vault);
  // A practice folder is never the Plays folder the program comes back to.
  if (practice.remembersFolder(c)) c.client.settings.setLastVault(opened.root).catch(() => undefined);
  const providers = await facts;
  // One change of the record: each is a draw of the window.
  c.set({
    ...(providers !== null && gen === c.generation && c.st.vaultRoot === opened.root ? { providers } : {}),
    plays,
    mode: 'picker',
    ...(plays.length > 0 ? { below: { root: opened.root, folders: [] } } : {}),
  });
  if (plays.length === 0) {
    void discoverPlaysBelow(c.vault).then((folders) => {
      if (gen === c.generation && c.st.vaultRoot === opened.root) c.set({ below: { root: opened.root, folders } });
    });
  }
  return true;
}

/** Leaves the open workspace safely; false when words would be lost, and nothing is cleared. */
export async function teardownWorkspace(c: WorkspaceController, requireSaved = false): Promise<boolean> {
  c.closing = true;
  c.generation++;
  let settled;
  try {
    settled = await settleWorkspaceDocuments({
      materials: c.sheets,
      outline: c.note,
      script: () => c.session.settleOpenScript(),
    });
  } finally {
    c.generation++;
    c.closing = false;
  }
  if (settled.held.length > 0) {
    const verb = settled.held.length > 1 ? 'hold' : 'holds';
    c.say(
      `What was typed couldn't be saved or kept anywhere, so the play stays open: ${listQuoted(settled.held)} still ${verb} it. Copy anything you need, then try again.`,
    );
    return false;
  }
  if (requireSaved && (c.session.gate || c.session.documentSession?.dirty)) return false;
  c.epoch++;
  const script: ScriptSettlement = settled.script;
  const keptSheets = [...settled.unsavedKeys].filter((k) => k.startsWith('sheet:'));
  const sheetTitle = (key: string) => {
    const row = findItem(c.st.binder, key.slice('sheet:'.length))?.item;
    return (row && titleOf(row)) || 'A sheet';
  };
  const keptTitles = keptSheets.map(sheetTitle);
  const firstRefusal = keptSheets.map((k) => c.refused.refusalOf(k)).find((r) => r !== null) ?? null;
  c.refused.forgetRefused(() => true);
  c.session.clear();
  c.session.currentEditor?.load({ type: 'doc', content: [] });
  c.outside.close();
  c.judge.clearWalk();
  await c.documents.reset();
  c.sheetStatus = null;
  c.set({
    playSettled: false,
    open: null,
    binder: [],
    cards: [],
    activeId: null,
    scriptId: null,
    scriptTitle: '',
    missingItems: [],
    newlyFiled: new Set(),
    view: 'editor',
    readOnly: false,
    justCreated: null,
    shownFormat: null,
  });
  if (!script.safe) {
    c.say(`${quoted(script.title)} couldn't be kept in Versions. If Vorlandine could write a recovery copy, it offers the words when the script next opens.`);
  } else if (script.message !== null) {
    c.say(script.message);
  } else if (firstRefusal && settled.lostSheets.length === 0 && keptSheets.length > 0) {
    const p = saveProblem(firstRefusal.refusal, firstRefusal.subject, 'saving', c.deps.pcWords?.() ?? false);
    c.say({ title: `What was typed in ${listQuoted(keptTitles)} is kept in Versions, because it couldn't be saved.`, detail: p.detail, code: p.code });
  }
  return true;
}

export async function reopenPlaysFolder(c: WorkspaceController): Promise<void> {
  const root = c.st.vaultRoot;
  if (root === null) return;
  try {
    const opened = await c.vault.open(root, null);
    c.set({ root: opened.root, mode: 'picker', plays: await discoverPlays(c.vault) });
  } catch {
    // Said by the caller.
  }
}

export async function enterPlayNow(c: WorkspaceController, play: VaultPlay, focusScript?: string | null): Promise<void> {
  const root = c.st.vaultRoot;
  if (root === null) return;
  if (!(await c.teardownWorkspace())) return;
  try {
    const opened = await c.vault.open(joinPath(root, play.dir), play.id);
    c.set({ root: opened.root, conflictCopies: opened.conflicts, preserved: [] });
    // The listing only confirms the play file the Plays screen found, so that file is read beside
    // it, and so is the script it named: each waiting on the one before costs the launch a turn.
    const listed = resolvePlayFile(c.vault, play.dir);
    const readFirst = play.file ? readPlayFile(c.vault, play.file) : null;
    const early = earlyScript(c, play, focusScript ?? null);
    const found = (await listed) ?? play.file;
    const read = readFirst !== null && found === play.file ? await readFirst : await readPlayFile(c.vault, found);
    await enterRead(c, play, opened, found, read, focusScript ?? null, early);
  } catch (e) {
    await c.reopenPlaysFolder();
    c.say(errorText(e));
  }
}

/** A play's folder open and its play file read: the play shown, or what went wrong said. */
async function enterRead(
  c: WorkspaceController,
  play: VaultPlay,
  opened: OpenResult,
  found: string,
  read: PlayRead,
  focusScript: string | null,
  early: EarlyRead | null,
): Promise<void> {
  if (read.status !== 'valid' && read.status !== 'unsupported') {
    await c.reopenPlaysFolder();
    const message =
      read.status === 'malformed'
        ? read.message
        : read.status === 'absent'
          ? "This play's details are no longer in its folder."
          : "This play's details could not be read. Try again when the folder is available.";
    c.set({ rawPlay: { play: { ...play, file: found }, text: read.status === 'malformed' ? read.raw : null, message } });
    return;
  }
  c.set({ rawPlay: null });
  let loaded: Loaded<PlayFile> = { data: read.data, hash: read.hash };
  if (opened.moves.length > 0) {
    if (read.status === 'unsupported') throw 'This play needs a newer Vorlandine to finish its file move. Its move record has been kept.';
    loaded = await ops.recoverBinderMoves(c.vault, found, loaded, opened.moves);
  }
  let file = found;
  const wanted = playFileName(play.dir);
  if (found !== wanted && !(await c.vault.exists(wanted))) {
    try {
      await c.vault.rename(found, wanted);
      file = wanted;
    } catch {
      // The play still opens under the name it has.
    }
  }
  await c.loadPlay({ loaded, file, id: loaded.data.id, dir: play.dir }, read.status === 'unsupported', focusScript, early);
}

/** The script a play opens on as the Plays screen read it, asked for before the play file is back. */
function earlyScript(c: WorkspaceController, play: VaultPlay, focusScript: string | null): EarlyRead | null {
  const first = play.script?.startsWith(`${play.dir}/`) ? play.script.slice(play.dir.length + 1) : null;
  const path = focusScript ?? first;
  if (!path) return null;
  const read = c.vault.read(path);
  // Unused when the play file names another script; its failure is then no one's.
  read.catch(() => undefined);
  return { path, read };
}

export async function loadPlay(c: WorkspaceController, open: OpenPlay, readOnly: boolean, focusScript: string | null, early: EarlyRead | null = null): Promise<void> {
  rememberPlayLeft(c, open);
  c.session.useAutosave(autosaveOptionsFrom(open.loaded.data.settings));
  void c.versions.flush();
  c.set({ open, readOnly, binder: open.loaded.data.binder, mode: 'workspace', view: 'editor' });
  void c.outside.open(openChanges(open.id, c.client.playStore));
  const gen = c.generation;
  // Read beside the script's open, which it need not wait for.
  const noted = holdQuitNote(c, open.id, gen);
  const scripts = flatten(open.loaded.data.binder).filter((i) => i.type === 'script');
  const focus = focusScript ? scripts.find((i) => samePath(i.path, focusScript)) : undefined;
  const chosen = focus ?? scripts[0];
  if (chosen) {
    await c.openScriptItem(chosen, early !== null && early.path === chosen.path ? early.read : undefined);
    // Settled with the script in, drawn in the same frame: the quit note, a round trip of its own
    // that came back only after that frame, held the launch screen over the play for another.
    if (gen === c.generation) c.set({ playSettled: true });
    await noted;
    // A note that came after the script was in is said now.
    if (gen === c.generation && c.session.openPath !== null) c.session.sayQuitNote();
  } else {
    await noted;
    c.say('This play has no script yet.');
    if (gen === c.generation) c.set({ playSettled: true });
  }
  if (gen !== c.generation) return;
  void c.reconcileNow().then(async () => {
    if (focusScript && !focus && gen === c.generation) {
      const late = flatten(c.st.binder).find((i) => i.type === 'script' && samePath(i.path, focusScript));
      if (late) await c.openScriptItem(late);
    }
  });
  try {
    const files = await allPlayFiles(c.vault);
    if (gen === c.generation) c.set({ conflictCopies: [...new Set([...c.st.conflictCopies, ...files.filter((f) => f !== open.file)])] });
  } catch {
    // The listing is only for sync duplicates.
  }
}

/** Where the play entered lives, for the next launch that walks back into it. */
function rememberPlayLeft(c: WorkspaceController, open: OpenPlay): void {
  const vault = c.st.vaultRoot;
  if (vault === null || !practice.remembersFolder(c)) return;
  const script = flatten(open.loaded.data.binder).find((i) => i.type === 'script')?.path ?? null;
  writePlayLeft(c.deps.storage?.() ?? null, { vault, id: open.id, dir: open.dir, file: open.file, script, plays: c.st.plays });
}

/** What the last quit left to say about the play, held for its first script's open. */
async function holdQuitNote(c: WorkspaceController, playId: string, gen: number): Promise<void> {
  try {
    const raw = await c.client.playStore.read(playId, KEPT_AT_QUIT);
    if (gen === c.generation && raw !== null) {
      const kept = decodeKeptAtQuit(raw);
      const message = keptAtQuitMessage(kept, (r, s) => saveProblem(r, s, 'quitting', c.deps.pcWords?.() ?? false));
      // Said once the script has opened, and only then removed; a note with nothing to say goes now.
      if (message !== null) c.session.holdQuitNote({ playId, message });
      else await c.client.playStore.remove(playId, KEPT_AT_QUIT).catch(() => undefined);
    }
  } catch {
    // A note that cannot be read is not said.
  }
}

export async function listPlays(c: WorkspaceController): Promise<VaultPlay[]> {
  const plays = await discoverPlays(c.vault);
  c.set({ plays });
  return plays;
}

export async function makePlay(c: WorkspaceController, title: string, script?: string, keep?: KeptFile): Promise<boolean> {
  const root = c.st.vaultRoot;
  if (root === null) return false;
  if (c.st.open !== null && !(await c.openAny(root))) return false;
  let dir: string;
  try {
    const prefs = c.deps.settings?.();
    const status = prefs?.playStatuses?.[0];
    ({ dir } = await scaffoldPlayInVault(
      c.vault,
      title,
      new Date(c.now()).toISOString(),
      script,
      // The chosen format only while it is registered: a removed one would leave the play naming nothing.
      prefs?.defaultFormat && c.deps.formats?.().has(prefs.defaultFormat) !== false ? prefs.defaultFormat : undefined,
      status,
      keep,
    ));
  } catch (e) {
    c.say(errorText(e));
    return false;
  }
  try {
    const plays = await c.listPlays();
    const made = plays.find((p) => samePath(p.dir, dir));
    if (!made) {
      c.say(`${quoted(dir)} was made, but it isn't showing on the Plays screen yet.`);
      return true;
    }
    await c.enterPlayNow(made);
    if (c.st.open === null || !samePath(c.st.open.dir, dir)) {
      c.say(`${quoted(dir)} was created in your Plays folder but could not be opened. Open it from the Plays screen; importing again would create another copy.`);
    }
  } catch (e) {
    c.say(`${quoted(dir)} was created but could not be opened. Open it from your Plays folder rather than importing it again. ${errorText(e)}`);
  }
  return true;
}

export async function refusalFor(c: WorkspaceController, path: string, nesting: boolean): Promise<string | null> {
  try {
    const facts = await c.vault.folderFacts(path);
    const open = nesting && c.st.vaultRoot !== null ? { path: c.st.vaultRoot, plays: c.st.plays.length } : null;
    return playsFolderRefusal(facts, open);
  } catch {
    return null;
  }
}

export async function canListFolder(c: WorkspaceController, path: string): Promise<boolean> {
  try {
    return (await c.vault.folderFacts(path)).listable;
  } catch {
    return true;
  }
}

export async function adopt(c: WorkspaceController, path: string): Promise<boolean> {
  try {
    const refusal = await c.refusalFor(path, false);
    if (refusal !== null) {
      c.say(refusal);
      return false;
    }
    if (await c.canListFolder(path)) {
      try {
        return await c.openAny(path);
      } catch {
        // Falls through to the panel.
      }
    }
    const exists = await c.vault.folderFacts(path).then((f) => f.listable, () => false);
    const picked = await c.vault.pickFolder(exists ? path : null, null);
    if (picked === null) return false;
    const again = await c.refusalFor(picked, false);
    if (again !== null) {
      c.say(again);
      return false;
    }
    return await c.openAny(picked);
  } catch (e) {
    c.say(errorText(e));
    return false;
  }
}

export async function chooseFolder(c: WorkspaceController): Promise<void> {
  try {
    if (!c.st.canPickFolder) {
      await c.openAny(await c.vault.defaultRoot());
      return;
    }
    let refusal: string | null = null;
    for (let panel = 0; panel < MAX_FOLDER_PANELS; panel++) {
      const picked = await c.vault.pickFolder(c.st.vaultRoot, panel === 0 ? null : refusal);
      if (picked === null) return;
      const why = await c.refusalFor(picked, true);
      if (why === null) {
        await c.openAny(picked);
        return;
      }
      refusal = why;
      if (!c.st.pickerShowsMessage) break;
    }
    if (refusal !== null) c.say(refusal);
  } catch (e) {
    c.say(errorText(e));
  }
}

/** Settles every open document for a quit; tears nothing down. */
export async function settleForQuitNow(c: WorkspaceController): Promise<QuitSettled> {
  const kept: KeptAtQuit[] = [];
  const lost: string[] = [];
  let problem: SaveProblem | null = null;
  const pc = c.deps.pcWords?.() ?? false;
  const account = (key: string, subject: { kind: KeptAtQuit['kind']; name: string; folder: string }, inVersions: boolean) => {
    const recorded = c.refused.refusalOf(key);
    if (inVersions) kept.push({ ...(recorded?.subject ?? subject), refusal: recorded?.refusal ?? null });
    else {
      lost.push(subject.name);
      if (problem === null && recorded) problem = saveProblem(recorded.refusal, recorded.subject, 'quitting', pc);
    }
  };
  const docs = await settleQuitDocuments({ materials: c.sheets, outline: c.note });
  for (const d of docs) account(d.key, { kind: d.kind, name: d.title, folder: '' }, d.inVersions);
  await c.session.landOpenScript();
  const id = c.st.scriptId;
  if (c.session.captureUnsaved() !== null && id !== null) {
    let inSnapshot = false;
    for (let i = 0; i < 3 && !inSnapshot; i++) {
      const before = c.session.captureUnsaved();
      if (!(await c.recovery.writeNow())) break;
      inSnapshot = c.session.captureUnsaved() === before;
    }
    if (!inSnapshot) {
      const name = await c.session.snapshotBuffer('collision');
      if (name !== null) c.set({ preserved: [...c.st.preserved, name] });
      account(`script:${id}`, { kind: 'script', name: c.st.scriptTitle, folder: c.st.open?.dir ?? '' }, name !== null);
    }
  }
  await c.recovery.settle();
  const elsewhere = await c.deps.heldElsewhere?.settleForQuit();
  if (elsewhere) lost.push(...elsewhere.lost);
  const playId = c.st.open?.id ?? null;
  return {
    lost,
    problem: problem ?? elsewhere?.problem ?? null,
    leave: async () => {
      if (playId !== null && kept.length > 0) await c.client.playStore.write(playId, KEPT_AT_QUIT, encodeKeptAtQuit(kept)).catch(() => undefined);
    },
  };
}
