// The workspace record the screens render: the actions they call and the snapshot built from the
// live cells.
import { cueName, type CharacterEntry, type Doc, type FrontMatter, type MoveSide } from '../../fountain';
import { errorText } from '../../storage/error-text';
import { joinPath, samePath } from '../../storage/path-key';
import { isWindowEditor, type ScriptEditor } from '../script/script-editor';
import type { ExportOptions } from '../export-engine/handoff';
import * as ops from '../../workspace/binder-ops';
import { findItem, flatten, titleOf, type BinderItem } from '../../workspace/binder-tree';
import { computeAppearances, computeWeights } from '../../workspace/cast';
import { playsFolderHint, updatePlayMeta, wherePlaysLive, type KeptFile, type VaultPlay } from '../../workspace/discovery';
import { canonicalLanguage, DEFAULT_PLAY_LANGUAGE, playFileName, type Card } from '../../workspace/play-file';
import type { ScriptView, Workspace, WorkspaceError } from './types';
import type { WorkspaceController } from './controller';
import { quoted } from './live';
import * as practice from './practice';

export function workspaceActions(c: WorkspaceController) {
  return {
    enterPlay: (play: VaultPlay) =>
      c.scopeLine(async () => {
        await c.enterPlayNow(play);
        practice.enteredFromPracticeRoot(c, play.dir);
      }),
    startPractice: (title: string, script: string, resumeDir?: string, session?: string) =>
      c.scopeLine(() => practice.startPracticeNow(c, title, script, resumeDir, session ?? null)),
    stopPractice: () => c.scopeLine(() => practice.stopPracticeNow(c)),
    keepPractice: (title: string) => c.scopeLine(() => practice.keepPracticeNow(c, title)),
    openPracticeCopy: (copy: { dir: string; base: string }) => c.scopeLine(() => practice.openPracticeCopyNow(c, copy)),
    browsePractice: () => c.scopeLine(() => practice.openPracticeRoot(c, null, false)),
    isPractice: (playId: string | null) => practice.isPractice(c, playId),
    backToVault: () =>
      c.scopeLine(async () => {
        const root = c.st.vaultRoot;
        if (root === null) return;
        try {
          await c.openAny(root);
        } catch (e) {
          c.say(errorText(e));
        }
      }),
    createPlay: async (title: string, script?: string, keep?: KeptFile) => {
      await c.scopeLine(() => c.makePlay(title, script, keep));
    },
    createPlayFrom: (title: string, script?: string, keep?: KeptFile) => c.scopeLine(() => c.makePlay(title, script, keep)),
    openPlayByDir: (dirName: string, script: string | null, inFolder?: string) =>
      c.scopeLine(async () => {
        const root = c.st.vaultRoot;
        if (root === null) return false;
        if (inFolder !== undefined && !samePath(inFolder, root)) {
          c.say(`${quoted(dirName)} is in a folder that isn't your Plays folder now.`);
          return false;
        }
        // The script is play-relative; a path that names the play's folder first is taken too.
        const rel = script === null ? null : script.startsWith(`${dirName}/`) ? script.slice(dirName.length + 1) : script;
        const bringForward = async () => {
          if (rel === null) return;
          const item = flatten(c.st.binder).find((i) => i.type === 'script' && samePath(i.path, rel));
          if (item) await c.openScriptItem(item);
        };
        if (c.st.open && samePath(c.st.open.dir, dirName)) {
          await bringForward();
          return true;
        }
        try {
          if (c.st.open && !(await c.openAny(root))) return false;
          const play = (await c.listPlays()).find((p) => samePath(p.dir, dirName));
          if (!play) {
            c.say(`${quoted(dirName)} isn't in your Plays folder any more.`);
            return false;
          }
          await c.enterPlayNow(play, rel);
          return true;
        } catch (e) {
          c.say(errorText(e));
          return false;
        }
      }),
    adoptPlaysFolder: (path: string) => c.scopeLine(() => c.adopt(path)),
    openFolderBelow: (dir: string) => {
      const shownFor = c.st.below?.root ?? null;
      return c.scopeLine(async () => {
        if (shownFor === null || c.st.vaultRoot === null || !samePath(shownFor, c.st.vaultRoot)) return false;
        return c.adopt(joinPath(shownFor, dir));
      });
    },
    keepPlaysFolder: () => {
      if (c.st.vaultRoot !== null) c.set({ keptFolder: c.st.vaultRoot });
    },
    updatePlay: async (dir: string, patch: { status?: string; logline?: string }) => {
      const row = c.st.plays.find((p) => p.dir === dir);
      if (!row || c.st.mode !== 'picker') return;
      c.set({ plays: c.st.plays.map((p) => (p.dir === dir ? { ...p, ...patch } : p)) });
      const rel = `${dir}/${row.file || playFileName(dir)}`;
      let ok: boolean;
      let refusal: WorkspaceError = null;
      try {
        ok = await updatePlayMeta(c.vault, dir, row.file || playFileName(dir), patch, new Date(c.now()).toISOString());
      } catch (e) {
        // Refused by the disk: its own words, not a change on disk that never happened.
        ok = false;
        refusal = c.refused.changeRefused(e, 'document', rel);
      }
      if (!ok) {
        // The row shown at once must not outlive the write: it goes back to what the file holds.
        c.set({ plays: c.st.plays.map((p) => (p.dir === dir ? row : p)) });
        c.say(refusal ?? 'Couldn\u2019t save the change \u2014 the play changed on disk.');
        // A listing that fails too keeps the refusal said.
        if (c.st.mode === 'picker') await c.listPlays().catch(() => undefined);
        return;
      }
      if (c.st.mode === 'picker') await c.listPlays().catch((e: unknown) => c.say(errorText(e)));
    },
    closeRawPlay: () => c.scopeLine(async () => c.set({ rawPlay: null })),
    retryRawPlay: () =>
      c.scopeLine(async () => {
        const raw = c.st.rawPlay;
        c.set({ rawPlay: null });
        if (raw) await c.enterPlayNow(raw.play);
      }),
    revealRawPlay: async () => {
      const raw = c.st.rawPlay;
      if (!raw) return;
      await c.vault.reveal(`${raw.play.dir}/${raw.play.file}`).catch((e: unknown) => c.say(errorText(e)));
    },
    statusNow: () => c.shownStatus(),
    statusFor: (id: string | null) => c.statusFor(id),
    subscribeStatus: (listener: () => void) => c.subscribeStatus(listener),
    dismissError: () => c.set({ error: null }),
    dismissNotice: () => c.set({ notice: null }),
    acknowledgeFiled: () => c.set({ newlyFiled: new Set() }),
    selectItem: (item: BinderItem) => c.selectItem(item),
    onEditorReady: (editor: ScriptEditor) => c.session.onEditorReady(editor),
    onEditorChange: (doc: Doc) => c.session.onEditorChange(doc),
    onSaveShortcut: () => c.session.onSaveShortcut(),
    openFind: (replace = false) => c.tools.openFind(replace),
    recoverOffer: async () => (await c.session.offers?.recoverOffer()) ?? false,
    discardOffer: async () => {
      await c.session.offers?.discardOffer();
    },
    currentScriptText: () => c.session.currentScriptText(),
    restoreScriptVersion: (name: string) => c.restoreScriptVersion(name),
    loadTheirs: () => c.session.loadTheirs(),
    keepMine: () => c.session.keepMine(),
    openScene: (ordinal: number) => c.tools.openScene(ordinal),
    setFormat: (id: string) => c.tools.setFormat(id),
    setPaginated: (on: boolean) => c.tools.setPaginated(on),
    savePlayLanguage: (value: string, forScript: string | null) => (forScript === null ? Promise.resolve(false) : c.tools.savePlayLanguage(value, forScript)),
    layoutForExport: (sidesFor?: string | null, anonymous?: boolean) => c.tools.layoutForExport(sidesFor, anonymous),
    exportScript: (options: ExportOptions) => c.tools.exportScript(options),
    closeMaterial: (id: string) => void c.documents.materials.closeMaterial(id),
    setView: (view: ScriptView) => c.set({ view }),
    addScene: async (title?: string) => {
      if (!c.session.editable) return;
      await c.board.addScene(title);
    },
    reorderScene: async (from: number, to: number, side?: MoveSide) => {
      if (!c.session.editable) return false;
      return c.board.reorderScene(from, to, side);
    },
    editSynopsis: async (ordinal: number, text: string) => {
      if (!c.session.editable) return false;
      return c.board.editSynopsis(ordinal, text);
    },
    setCard: async (sceneId: string, partial: Partial<Card>) => {
      if (c.st.readOnly) return false;
      return c.board.setCard(sceneId, partial);
    },
    castAppearances: () => computeAppearances(c.session.document, c.st.cards),
    saveCharacters: (entries: CharacterEntry[]) => !c.st.readOnly && c.tools.saveCharacters(entries),
    hideFromCast: (name: string) => (c.st.readOnly ? Promise.resolve() : c.tools.hideFromCast(name)),
    unhideFromCast: (name: string) => (c.st.readOnly ? Promise.resolve() : c.tools.unhideFromCast(name)),
    patchFrontMatter: (patch: Partial<FrontMatter>, forScript: string) => !c.st.readOnly && c.tools.patchFrontMatter(patch, forScript),
    settleForQuit: () => c.scopeLine(() => c.settleForQuitNow()),
    // Resolves once the host has it, or rejects with its error: a restart waits on this.
    confirmSaveState: () => c.beacon.confirm(c.bufferFacts()),
    openFolder: () => c.scopeLine(() => c.chooseFolder()),
    openCloudFolder: () =>
      c.scopeLine(async () => {
        try {
          const cloud = await c.vault.cloudRoot();
          if (cloud === null) return c.say("iCloud Drive isn't available. Choose a folder instead.");
          await c.openAny(cloud);
        } catch (e) {
          c.say(errorText(e));
        }
      }),
    openDocumentsFolder: () =>
      c.scopeLine(async () => {
        try {
          await c.openAny(await c.vault.documentsRoot());
        } catch (e) {
          c.say(errorText(e));
        }
      }),
    reorder: async (id: string, toIndex: number) => {
      await c.runBinderOp((v, ctx) => ops.reorderItem(v, ctx, id, toIndex));
    },
    renameTo: async (id: string, title: string) => {
      await c.runBinderOp((v, ctx) => ops.renameItem(v, ctx, id, title), { id });
    },
    moveTo: async (id: string, parentId: string | null, atIndex: number) => {
      await c.runBinderOp((v, ctx) => ops.moveItem(v, ctx, id, parentId, atIndex), { id });
    },
    createFolder: async (parentId: string | null, title: string, atIndex?: number) => {
      c.created(await c.runBinderOp((v, ctx) => ops.newFolder(v, ctx, parentId, title, atIndex)), true, false);
    },
    createMaterial: async (parentId: string | null, type: string, title: string, atIndex?: number, opts: { name?: boolean; home?: boolean } = {}) => {
      const result = await c.runBinderOp((v, ctx) => ops.newMaterial(v, ctx, parentId, type, title, atIndex, { home: opts.home ?? false }));
      c.created(result, opts.name ?? false, true);
    },
    createScript: async (parentId: string | null, title: string, atIndex?: number) => {
      c.created(await c.runBinderOp((v, ctx) => ops.newScript(v, ctx, parentId, title, atIndex)), true, true);
    },
    addImport: async (kind: 'script' | 'document', title: string, content: string, keep: KeptFile, parentId: string | null = null) => {
      const result = await c.runBinderOp((v, ctx) => ops.importIntoPlay(v, ctx, kind, title, content, keep, parentId));
      if (result === null) {
        c.say('binder operation failed: the play is read-only or was closed, so nothing was added.');
        return false;
      }
      c.created(result, false, true);
      return result.ok;
    },
    duplicate: async (id: string) => {
      c.created(await c.runBinderOp((v, ctx) => ops.duplicateItem(v, ctx, id), { id }), false, true);
    },
    revealItem: async (id: string) => {
      const item = findItem(c.st.binder, id)?.item;
      if (!item || item.path === '') return;
      try {
        await c.vault.reveal(ops.checkInside(item.path));
      } catch (e) {
        c.say(errorText(e));
      }
    },
    consumeCreated: () => c.set({ justCreated: null }),
    remove: (id: string) => {
      const askedIn = c.st.open?.id ?? null;
      return c.scopeLine(() => c.removeNow(id, askedIn));
    },
    reconcileNow: () => c.reconcileNow(),
  };
}

export function weightsOf(c: WorkspaceController, doc: Doc | null): ReturnType<typeof computeWeights> {
  if (c.weighed?.doc !== doc) c.weighed = { doc, weights: computeWeights(doc) };
  return c.weighed.weights;
}

export function build(c: WorkspaceController): Workspace {
  const st = c.st;
  const registry = c.registry();
  const resolved = c.resolvedFormat();
  const doc = c.session.document;
  const playsHere = st.plays.length;
  const below = st.below && st.vaultRoot !== null && samePath(st.below.root, st.vaultRoot) ? st.below : null;
  const kept = st.keptFolder !== null && st.vaultRoot !== null && samePath(st.keptFolder, st.vaultRoot);
  const names = [
    ...new Set(
      flatten(st.binder)
        .filter((i) => i.type === 'character')
        .map((i) => cueName(titleOf(i)))
        .filter((n) => n !== ''),
    ),
  ].sort();
  const castNames = names.length === c.castNames.length && names.every((n, i) => n === c.castNames[i]) ? c.castNames : (c.castNames = names);
  const record: Workspace = {
    ...c.actions,
    ...c.outside.members(),
    materialsTick: c.materialsTick,
    mode: st.mode,
    vaultRoot: st.vaultRoot,
    practicing: st.practicing,
    canKeepPractice: practice.canKeepPractice(c),
    plays: st.plays,
    booted: st.booted,
    launchWalk: st.launchWalk,
    playSettled: st.playSettled,
    playsFolderHint: below && !kept ? playsFolderHint(playsHere, below.folders) : null,
    lookingBelow: st.vaultRoot !== null && below === null,
    wherePlaysLive: st.vaultRoot !== null ? wherePlaysLive(st.providers, c.deps.machine?.() ?? 'Mac') : '',
    playsProvider: st.providers[0] ?? 'local',
    root: st.root,
    playId: st.mode === 'workspace' ? (st.open?.id ?? null) : null,
    playTitle: st.open?.dir ?? '',
    binder: st.binder,
    missingItems: st.missingItems,
    newlyFiled: st.newlyFiled,
    cast: castNames,
    activeId: st.activeId,
    readOnly: st.readOnly,
    rawPlay: st.rawPlay,
    conflictCopies: st.conflictCopies,
    preserved: [...st.preserved, ...c.session.preserved],
    error: st.error,
    notice: st.notice,
    scriptTitle: st.scriptTitle,
    scriptPath: c.session.openPath,
    // A sheet's pane sets the one status line while it is the active row.
    status: c.shownStatus(),
    gate: c.session.gate,
    editable: c.session.openPath !== null && st.root !== null && !st.readOnly,
    openScriptKey: st.open && st.scriptId ? `${st.open.id}:${st.scriptId}` : null,
    document: doc,
    view: st.view,
    cards: st.cards,
    sceneCount: st.cards.length,
    castWeights: c.weightsOf(doc),
    castHidden: c.tools.castHidden,
    cloudRoot: st.cloudRoot,
    suggestedFolder: st.suggestedFolder,
    canReveal: st.canReveal,
    justCreated: st.justCreated,
    editor: isWindowEditor(c.session.currentEditor) ? c.session.currentEditor : null,
    recoveryOffer: c.session.offers?.offer ?? null,
    caretScene: null,
    format: resolved.spec,
    playFormat: st.mode === 'workspace' ? (st.open?.loaded.data.settings.format ?? null) : null,
    formatWarnings: [...registry.warnings.map((w) => `${w.source}: ${w.message}`), ...(resolved.warning ? [resolved.warning] : [])],
    paginated: c.tools.pageView,
    layoutMeta: c.session.layoutMeta,
    frontMatter: c.session.openPath !== null ? c.session.frontMatter : null,
    playLanguage: st.open ? (canonicalLanguage(st.open.loaded.data.settings.language) ?? DEFAULT_PLAY_LANGUAGE) : null,
    scenePages: c.tools.scenePages,
    exporting: c.tools.exporting,
    openMaterials: new Map(c.documents.materials.openMaterials().map((m) => [m.item.id, { content: m.content }])),
    sheets: c.documents.materials,
    outlineNotes: c.documents.outline,
    editorHost: c.deps.editorHost ?? null,
  };
  // Read when asked, so a scene step starts from where the caret is now.
  Object.defineProperty(record, 'caretScene', { get: () => c.caretScene(), enumerable: true });
  return record;
}
