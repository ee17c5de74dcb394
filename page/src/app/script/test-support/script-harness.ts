// The script session over the development host, with an editor stand-in that holds its document.
import { parse, type Doc } from '../../../fountain';
import { createCommandClient } from '../../../storage/command-client';
import { createDevHost } from '../../../storage/dev-host/index';
import { MemoryStorage } from '../../../storage/dev-host/memory-storage';
import { createOwnWrites } from '../../../storage/own-writes';
import { RecoverySnapshots } from '../../../storage/recovery-snapshots';
import { createRefusedSaves } from '../../../storage/refused-saves';
import type { SaveProblem } from '../../../storage/save-refusal';
import { ScriptedClock, settled } from '../../../storage/test-support/scripted';
import { WritingVersions } from '../../../storage/writing-versions';
import type { ScriptEditor } from '../script-editor';
import { ScriptSession, type ScriptItem, type ScriptSessionDeps } from '../script-session';

export const PLAY = '01J0000000000000000000PLAY';
export const A: ScriptItem = { id: 'A1', path: 'The Weight of Water/The Weight of Water.fountain', title: 'The Weight of Water' };
export const B: ScriptItem = { id: 'B1', path: 'The Weight of Water/Act Two.fountain', title: 'Act Two' };

const blockText = (b: Doc['content'][number]) => (b.content ?? []).map((n) => ('text' in n ? n.text : '')).join('');

/** The words of the block the caret stands in, up to the caret. */
export function wordsAtCaret(doc: Doc, caret: number): string {
  let pos = 0;
  for (const b of doc.content) {
    const text = blockText(b);
    if (caret <= pos + text.length + 1) return text.slice(0, Math.max(0, caret - pos - 1));
    pos += text.length + 2;
  }
  return '';
}

/** An editor stand-in that holds the document it was given, with no undo past a load. */
export function standInEditor() {
  let doc: Doc = { type: 'doc', content: [] };
  let editable = true;
  let undo: Doc[] = [];
  const selection = { at: 0 };
  const listeners = new Set<(p: number) => void>();
  const editor: ScriptEditor = {
    load(next) {
      doc = next;
      undo = [];
      return doc;
    },
    document: () => doc,
    identity: () => doc,
    selection: () => selection,
    docSize: () => JSON.stringify(doc).length,
    setCaret: (pos) => {
      selection.at = pos;
      return true;
    },
    focusIfFree: () => undefined,
    scrollToCentre: () => undefined,
    layoutPending: () => false,
    caret: () => selection.at,
    onSelectionChange(l) {
      listeners.add(l);
      return () => listeners.delete(l);
    },
    setEditable(on) {
      editable = on;
    },
    // Positions as the editing framework counts them: each block opens and closes around its text.
    blocks: () => {
      let pos = 0;
      return doc.content.map((b) => {
        const at = pos;
        pos += blockText(b).length + 2;
        return { type: b.type, pos: at };
      });
    },
    focusAt: () => undefined,
    hasNodeAt: (pos) => pos >= 0 && pos < doc.content.length,
  };
  return {
    editor,
    get doc() {
      return doc;
    },
    get editable() {
      return editable;
    },
    /** A typed edit: what undo would take back. */
    edit(next: Doc) {
      undo.push(doc);
      doc = next;
    },
    undo(): Doc | null {
      const prev = undo.pop();
      if (prev) doc = prev;
      return prev ?? null;
    },
    moveCaret(at: number) {
      for (const l of listeners) l(at);
    },
    /** The writer's caret, as a click puts it: just after `words` in the block that holds them. */
    placeCaretAfter(words: string) {
      let pos = 0;
      for (const b of doc.content) {
        const text = blockText(b);
        const i = text.indexOf(words);
        if (i >= 0) {
          selection.at = pos + 1 + i + words.length;
          return;
        }
        pos += text.length + 2;
      }
      throw new Error(`no block holds ${words}`);
    },
    get caret() {
      return selection.at;
    },
  };
}

/** The session over the development host, with an editor stand-in. */
export async function harness(options: { readOnly?: boolean; storage?: { local: MemoryStorage; session: MemoryStorage }; open?: boolean; extra?: Partial<ScriptSessionDeps>; pinnedNow?: { at: number | null }; beforeOpen?: (hooks: Record<string, (...a: unknown[]) => unknown>) => Promise<void> } = {}) {
  const readOnly = options.readOnly ?? false;
  const storage = options.storage ?? { local: new MemoryStorage(), session: new MemoryStorage() };
  const clock = new ScriptedClock(Date.parse('2026-07-01T09:00:00Z'));
  const pinned = options.pinnedNow ?? { at: null };
  const host = createDevHost({ ...storage, window: null, now: () => pinned.at ?? clock.now() });
  const ownWrites = createOwnWrites();
  const client = createCommandClient({ kind: 'dev', loadDevHost: async () => host, writes: ownWrites });
  await client.vault.open((await client.vault.pickFolder())!);
  if (!(await client.vault.exists(B.path))) await client.vault.create(B.path, 'Title: Act Two\n\nINT. ROOM - DAY\n\nQuiet.\n');
  const said: (string | SaveProblem | null)[] = [];
  const notices: string[] = [];
  const refused = createRefusedSaves({
    showProblem: (p) => said.push(p),
    showText: (t) => said.push(t),
    showNotice: (t) => notices.push(t),
    pcWords: () => false,
    playFolder: () => 'The Weight of Water',
  });
  const recovery = new RecoverySnapshots(client.recovery, clock);
  const versions = new WritingVersions((p, id, content, ext) => client.versions.snapshot(p, id, 'save', content, ext), 300_000, 120_000, () => clock.now(), clock);
  const binder = new Map([A, B].map((i) => [i.id, { ...i }]));
  const stand = standInEditor();
  const world = { generation: 1, closing: false };
  const carets = new Map<string, number>();
  const session = new ScriptSession({
    vault: client.vault,
    keepVersion: (p, id, reason, content) => client.versions.snapshot(p, id, reason, content),
    versions,
    recovery,
    refused,
    timers: clock,
    playId: () => PLAY,
    playFolder: () => 'The Weight of Water',
    readOnly: () => readOnly,
    generation: () => world.generation,
    closing: () => world.closing,
    lookup: (id) => binder.get(id) ?? null,
    say: (m) => said.push(m),
    notice: (t) => notices.push(t),
    changed: () => undefined,
    caretMemory: {
      rememberCaret: (k, p) => void carets.set(k, p),
      recallCaret: (k) => carets.get(k) ?? null,
      rememberScript: () => undefined,
      recallScript: () => null,
    },
    removeStoreFile: (p, rel) => client.playStore.remove(p, rel),
    recoveryFiles: client.recovery,
    ...options.extra,
  });
  session.onEditorReady(stand.editor);
  await options.beforeOpen?.(host.hooks as Record<string, (...a: unknown[]) => unknown>);
  if (options.open !== false) await session.openScript(A);
  said.length = 0;
  const hooks = host.hooks as Record<string, (...a: unknown[]) => unknown>;
  const type = (words: string) => {
    const now = session.currentScriptText();
    const next = parse(`${now.trimEnd()}\n\n${words}\n`);
    stand.edit(next.doc);
    session.onEditorChange(next.doc);
  };
  const disk = (rel = A.path) => hooks.mockPeek!(rel) as string;
  const writes = () => (hooks.mockHeld!('write') as number);
  const versionsOf = async (id = A.id) => (await client.versions.list(PLAY, id)).map((v) => v.reason);
  /** Autosave's flush runs on its own; wait for it to end. */
  const idle = async () => {
    await settled();
    while (session.flushing) await new Promise((r) => setTimeout(r, 1));
  };
  return { storage, ownWrites, idle, host, hooks, client, clock, said, notices, refused, recovery, session, binder, type, disk, writes, versionsOf, stand, world, carets };
}


/** Waits on real tasks (the development host answers on a later task) until the condition holds. */
export async function until(condition: () => boolean, tries = 500): Promise<void> {
  for (let i = 0; i < tries && !condition(); i++) await new Promise((r) => setTimeout(r, 1));
  if (!condition()) throw new Error('the condition never held');
}
