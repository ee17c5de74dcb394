// What the shell gives the Changes surface beside the workspace's ledger and operations: the copies
// kept during a save and the recovered ones, the two page drawers, the version history, the
// request from Versions…, the way to draw the newest change on the script, and the count that
// badges the switcher.
import { useCallback, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import type { VersionEntry } from '../../storage/records';
import type { LedgerEntry } from '../../review/ledger';
import { buildTimeline, type HistoryDoc, type Joins, type Who } from '../../review/timeline';
import { announce } from '../../ui/announce/announce';
import { flatten, titleOf, type BinderItem } from '../../workspace/binder-tree';
import type { HistorySource } from '../changes';
import { editorCode } from './deferred-loader';
import { browserSignals, useRecoveryCopies, useSavedCopies, useSeenCopies } from '../changes/kept-copies';
import { useServices } from '../services/services';
import { OUTLINE_KEY } from '../../storage/refused-saves';
import type { Workspace } from '../workspace/types';

export interface ChangesFocus {
  who: Who;
  docId: string | null;
}

/** The switcher's badge: the timeline's entries among pending changes, and the copies not yet seen. */
export function pendingChangeCount(ledger: readonly LedgerEntry[], joins: Joins | undefined, copyIds: readonly string[], seen: (id: string) => boolean): number {
  const pending = ledger.filter((e) => e.status === 'pending');
  const bursts = pending.length ? buildTimeline([], pending, undefined, ledger, joins).length : 0;
  return bursts + new Set(copyIds.filter((id) => !seen(id))).size;
}

export interface InFront {
  /** The sheet the focused pane shows, if any. */
  material: string | null;
  outlineShown: boolean;
  /** Where focus last was inside the Outline: its notes or its rows. */
  outlineFocus: 'notes' | 'rows' | null;
  outlineNote: string | null;
  script: string | null;
}

/** The document Versions… asks about: the sheet in front, else the outline note being written, else the script. */
export function documentInFront(f: InFront): string | null {
  if (f.material !== null) return f.material;
  if (f.outlineShown && f.outlineFocus === 'notes' && f.outlineNote !== null) return f.outlineNote;
  return f.script;
}

/** The binder row of the script being edited, whatever row the binder has selected. */
export function scriptRowOf(ws: Pick<Workspace, 'binder' | 'scriptPath'>): string | null {
  if (ws.scriptPath === null) return null;
  return flatten(ws.binder).find((i) => i.type === 'script' && i.path === ws.scriptPath)?.id ?? null;
}

/** Remembers where focus last was inside the Outline; the menus on the way to Versions… take focus themselves. */
function useOutlineFocus(): () => 'notes' | 'rows' | null {
  const last = useRef<'notes' | 'rows' | null>(null);
  useEffect(() => {
    const seen = (e: FocusEvent) => {
      const at = e.target instanceof Element ? e.target : null;
      if (!at?.closest('.outliner')) return;
      last.current = at.closest('.outline-notes') ? 'notes' : 'rows';
    };
    document.addEventListener('focusin', seen);
    return () => document.removeEventListener('focusin', seen);
  }, []);
  return useCallback(() => last.current, []);
}

const HISTORY_KINDS: Readonly<Record<string, HistoryDoc['kind']>> = { script: 'script', outline: 'outline', character: 'sheet', document: 'sheet' };

export interface HistoryPort {
  binder(): readonly BinderItem[];
  playId(): string | null;
  list(playId: string, docId: string): Promise<VersionEntry[]>;
  read(playId: string, docId: string, name: string): Promise<string>;
  /** The open document's text as it stands and its restore, or none while it is not open. */
  target(item: BinderItem): { current: string; restore(name: string): Promise<boolean> } | null;
  open(item: BinderItem): void;
}

/** The documents of the open play with the versions kept of them, for the timeline. */
export function historySource(port: HistoryPort): HistorySource {
  const itemOf = (docId: string) => flatten(port.binder()).find((i) => i.id === docId) ?? null;
  // The outline's versions kept before its note existed stay under the outline's key.
  const keptUnder = new Map<string, string>();
  const listed = (playId: string, docId: string) => port.list(playId, docId).catch(() => [] as VersionEntry[]);
  return {
    async load() {
      const playId = port.playId();
      if (playId === null) return [];
      const items = flatten(port.binder()).filter((i) => i.type in HISTORY_KINDS);
      const docs = await Promise.all(
        items.map(async (i): Promise<HistoryDoc> => {
          // A list that fails counts as none.
          let versions = await listed(playId, i.id);
          if (i.type === 'outline' && i.id !== OUTLINE_KEY) {
            const own = new Set(versions.map((v) => v.name));
            const before = (await listed(playId, OUTLINE_KEY)).filter((v) => !own.has(v.name));
            for (const v of before) keptUnder.set(`${i.id}\n${v.name}`, OUTLINE_KEY);
            if (before.length > 0) versions = [...before, ...versions].sort((a, b) => Date.parse(a.ts) - Date.parse(b.ts));
          }
          return { id: i.id, title: titleOf(i), path: i.path || null, kind: HISTORY_KINDS[i.type]!, versions };
        }),
      );
      return docs.filter((d) => d.versions.length > 0);
    },
    read(docId, name) {
      const playId = port.playId();
      if (playId === null) return Promise.reject(new Error('no play open'));
      return port.read(playId, keptUnder.get(`${docId}\n${name}`) ?? docId, name);
    },
    target(docId) {
      const item = itemOf(docId);
      return item ? port.target(item) : null;
    },
    open(docId) {
      const item = itemOf(docId);
      if (item) port.open(item);
    },
  };
}

function storage(): Storage | null {
  try {
    return localStorage;
  } catch {
    return null;
  }
}

export interface ChangesSurfaceOptions {
  /** Brings the script to the front of the focused pane. */
  showScript(): void;
  /** Opens a document beside Changes. */
  openBeside(item: BinderItem): void;
}

/** The Changes surface as the shell mounts it, its pending count, and Versions… */
export function useChangesSurface(ws: Workspace, options: ChangesSurfaceOptions) {
  const { client } = useServices();
  const signals = useMemo(() => browserSignals(window), []);
  const saved = useSavedCopies(ws.root, { savedCopies: client.vault.savedCopies, onSavedCopies: client.vault.onSavedCopies, announce, signals });
  const binderScripts = useMemo(() => new Set(flatten(ws.binder).filter((i) => i.type === 'script').map((i) => i.id)), [ws.binder]);
  const recovery = useRecoveryCopies(ws.playId, ws.root, binderScripts, { list: (playId) => client.recovery.list(playId), announce, signals });
  const seen = useSeenCopies(ws.playId, storage());
  const [focus, setFocus] = useState<ChangesFocus | null>(null);

  const copyIds = [...saved.copies, ...recovery.copies].map((c) => c.id);
  const pendingChanges = pendingChangeCount(ws.ledger, ws.ledgerJoins, copyIds, seen.has);

  // The history reads the binder and the open documents as they are when it is asked.
  const cell = useRef({ ws, options });
  cell.current = { ws, options };
  const history = useMemo(
    () =>
      historySource({
        binder: () => cell.current.ws.binder,
        playId: () => cell.current.ws.playId,
        list: (playId, docId) => client.versions.list(playId, docId),
        read: (playId, docId, name) => client.versions.read(playId, docId, name),
        target: (item) => {
          const w = cell.current.ws;
          if (item.type === 'script') {
            if (item.id !== scriptRowOf(w)) return null;
            return { current: w.currentScriptText(), restore: (name) => (scriptRowOf(cell.current.ws) === item.id ? cell.current.ws.restoreScriptVersion(name) : Promise.resolve(false)) };
          }
          const t = item.type === 'outline' ? w.outlineNotes.versionsOf(item.id) : w.sheets.versionsOf(item.id);
          return t ? { current: t.current(), restore: (name) => t.restore(name) } : null;
        },
        open: (item) => cell.current.options.openBeside(item),
      }),
    // A new play reads its own documents.
    [client, cell, ws.root],
  );

  const outlineFocus = useOutlineFocus();
  const openHistory = (front: { material: string | null; outlineShown: boolean }) => {
    const w = cell.current.ws;
    const outlineNote = flatten(w.binder).find((i) => i.type === 'outline')?.id ?? null;
    setFocus({ who: 'mine', docId: documentInFront({ ...front, outlineFocus: outlineFocus(), outlineNote, script: scriptRowOf(w) }) });
  };
  // Taken once: a Changes made anew later opens on its own filters.
  const onFocusHandled = useCallback(() => setFocus(null), []);
  const onSeenCopies = seen.see;

  const format = ws.format;
  const drawers = useMemo(
    () => ({
      scriptPage: (before: string, after: string, label: string) => {
        const { RedlineScript } = editorCode()!;
        return <RedlineScript before={before} after={after} format={format} label={label} />;
      },
      documentPage: (before: string, after: string, label: string) => {
        const { RedlineDocument } = editorCode()!;
        return <RedlineDocument before={before} after={after} format={format} label={label} />;
      },
    }),
    [format],
  );

  const trackedKey = ws.trackedIds.join(' ');
  const inScript = useMemo(
    () =>
      trackedKey
        ? {
            ids: trackedKey.split(' '),
            show: () => {
              cell.current.ws.setShowTracked(true);
              cell.current.options.showScript();
            },
          }
        : null,
    [trackedKey, cell],
  );

  // Drawn again once its code has arrived.
  const render = (): ReactNode => {
    const code = editorCode();
    if (!code) return null;
    const { ChangesView } = code;
    return (
      // Made anew for another Plays folder.
      <ChangesView
        key={ws.root ?? ''}
        entries={ws.ledger}
        joins={ws.ledgerJoins}
        otherVersions={ws.conflictCopies}
        savedCopies={saved.copies}
        savedCopiesError={saved.error}
        readSavedCopy={client.vault.readSavedCopy}
        recoveryCopies={recovery}
        loadDiff={ws.changeDiff}
        onSeen={ws.markSeen}
        onSeenCopies={onSeenCopies}
        onRevert={ws.revertChange}
        canRevert={ws.canRevert}
        loadOther={ws.loadOther}
        onKeepOther={ws.keepOther}
        onTrashOther={ws.trashOther}
        history={history}
        focus={focus}
        onFocusHandled={onFocusHandled}
        scriptPage={drawers.scriptPage}
        documentPage={drawers.documentPage}
        inScript={inScript}
      />
    );
  };

  return { pendingChanges, openHistory, render };
}
