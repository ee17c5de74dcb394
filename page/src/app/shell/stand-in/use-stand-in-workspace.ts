// A small workspace that fills the shell's seam until the workspace orchestrator lands: on the
// development host it lists the sample plays and opens one with its script in the editor; saves
// go through the guarded write, and unsaved words are held for a quit.
import { TextSelection } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { extractScenes, parse, serialize, type ParsedScript } from '../../../fountain';
import { builtinFormats, DEFAULT_FORMAT_ID } from '../../../format/builtins';
import { errorText } from '../../../storage/error-text';
import { discoverPlays, type VaultPlay } from '../../../workspace/discovery';
import { useServices } from '../../services';
import { wordsInHand } from '../../words-in-hand';
import type { SaveStatus, ScriptView, ShellBinderItem, ShellSceneCard, ShellWorkspace } from '../workspace-seam';
import { createStandInEditor, type StandInEditor } from './editor';

interface OpenPlay {
  play: VaultPlay;
  root: string;
  binder: ShellBinderItem[];
  parsed: ParsedScript | null;
  hash: string | null;
}

const titleOf = (name: string) => name.replace(/\.[^.]+$/, '');

export function useStandInWorkspace(): ShellWorkspace {
  const { client, system } = useServices();
  const { vault } = client;
  const made = useRef<StandInEditor | null>(null);
  made.current ??= createStandInEditor(system.keyStyle());
  const editor = made.current;

  const [booted, setBooted] = useState(false);
  const [vaultRoot, setVaultRoot] = useState<string | null>(null);
  const [plays, setPlays] = useState<VaultPlay[]>([]);
  const [open, setOpen] = useState<OpenPlay | null>(null);
  const [status, setStatus] = useState<SaveStatus>('idle');
  const [error, setError] = useState<string | null>(null);
  const [notice, setNotice] = useState<string | null>(null);
  const [view, setView] = useState<ScriptView>('editor');
  const [cards, setCards] = useState<ShellSceneCard[]>([]);
  const [materials, setMaterials] = useState<ReadonlyMap<string, { content: string }>>(new Map());
  const [paginated, setPaginated] = useState(true);
  const current = useRef<OpenPlay | null>(null);
  current.current = open;
  const release = useRef<(() => void) | null>(null);

  useEffect(() => {
    if (client.kind !== 'dev') {
      setBooted(true);
      return;
    }
    let live = true;
    (async () => {
      const root = await vault.defaultRoot();
      await vault.open(root);
      const found = await discoverPlays(vault);
      if (!live) return;
      setVaultRoot(root);
      setPlays(found);
    })()
      .catch((e: unknown) => live && setError(errorText(e)))
      .finally(() => live && setBooted(true));
    return () => {
      live = false;
    };
  }, [client.kind, vault]);

  const save = useCallback(async (): Promise<boolean> => {
    const o = current.current;
    if (!o?.play.script || !o.parsed || o.hash === null) return true;
    setStatus('saving');
    try {
      const text = serialize({ ...o.parsed, doc: editor.doc() });
      const out = await vault.write(o.play.script, text, o.hash);
      if (out.status !== 'ok') {
        setStatus('conflict');
        return false;
      }
      current.current = { ...o, hash: out.hash };
      setOpen(current.current);
      setStatus('saved');
      release.current?.();
      release.current = null;
      return true;
    } catch (e) {
      setStatus('unsaved');
      setError(errorText(e));
      return false;
    }
  }, [editor, vault]);

  useEffect(() => {
    editor.onChange(() => {
      setStatus('dirty');
      setCards(scenesOf(editor.doc()));
      const o = current.current;
      if (!release.current && o) release.current = wordsInHand.hold({ name: o.play.title, settle: save });
    });
  }, [editor, save]);

  // The editor surface's Ctrl+S, until it lands: save now.
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      const mod = system.keyStyle() === 'pc' ? e.ctrlKey && !e.metaKey : e.metaKey;
      if (!mod || e.shiftKey || e.altKey || e.key.toLowerCase() !== 's' || !current.current) return;
      e.preventDefault();
      void save();
    };
    window.addEventListener('keydown', onKey);
    return () => window.removeEventListener('keydown', onKey);
  }, [save, system]);

  const enterPlay = useCallback(
    (play: VaultPlay) => {
      void (async () => {
        try {
          const entries = await vault.list(play.dir);
          const binder: ShellBinderItem[] = entries
            .filter((e) => !e.isDir && !e.isSyncArtifact && /\.(fountain|md)$/i.test(e.name))
            .map((e) => ({ id: e.relPath, type: /\.fountain$/i.test(e.name) ? 'script' : 'document', path: e.relPath, title: titleOf(e.name) }));
          let parsed: ParsedScript | null = null;
          let hash: string | null = null;
          if (play.script) {
            const r = await vault.read(play.script);
            parsed = parse(r.content);
            hash = r.hash;
          }
          editor.load(parsed?.doc ?? { type: 'doc', content: [] });
          setCards(parsed ? scenesOf(parsed.doc) : []);
          setOpen({ play, root: `${vaultRoot ?? ''}/${play.dir}`, binder, parsed, hash });
          setStatus('idle');
          setView('editor');
        } catch (e) {
          setError(errorText(e));
        }
      })();
    },
    [editor, vault, vaultRoot],
  );

  const selectItem = useCallback(
    (item: ShellBinderItem) => {
      if (item.type === 'script' || materials.has(item.id)) return;
      vault.read(item.path).then(
        (r) => setMaterials((m) => new Map(m).set(item.id, { content: r.content })),
        (e: unknown) => setError(errorText(e)),
      );
    },
    [materials, vault],
  );

  const format = useMemo(() => builtinFormats().find((f) => f.id === DEFAULT_FORMAT_ID) ?? builtinFormats()[0]!, []);

  return {
    mode: open ? 'workspace' : 'picker',
    booted,
    vaultRoot,
    plays,
    enterPlay,
    backToVault: () => {
      setOpen(null);
      setView('editor');
    },
    openFolder: () => setNotice('Choosing another Plays folder arrives with the workspace.'),
    playSettled: !!open,
    root: open?.root ?? vaultRoot,
    playId: open?.play.id ?? null,
    playTitle: open?.play.title ?? '',
    binder: open?.binder ?? [],
    readOnly: false,
    conflictCopies: [],
    preserved: [],
    error,
    notice,
    dismissError: () => setError(null),
    dismissNotice: () => setNotice(null),
    scriptTitle: open?.parsed?.frontMatter.title ?? open?.play.title ?? '',
    scriptPath: open?.play.script ?? null,
    status,
    gate: false,
    editable: !!open?.play.script,
    recoveryOffer: null,
    discardOffer: () => undefined,
    loadTheirs: () => undefined,
    keepMine: () => undefined,
    selectItem,
    onSaveShortcut: () => void save(),
    editor: open?.parsed ? editor.editor : null,
    openFind: () => undefined,
    view,
    setView,
    cards,
    openScene: (ordinal) => {
      const span = extractScenes(editor.doc()).find((s) => s.ordinal === ordinal);
      if (!span) return;
      const v = editor.editor.view;
      let pos = 0;
      for (let i = 0; i < span.range.from && i < v.state.doc.childCount; i++) pos += v.state.doc.child(i).nodeSize;
      editor.editor.focus();
      v.dispatch(v.state.tr.setSelection(nearAt(v, pos + 1)).scrollIntoView());
    },
    // Read when asked, so a key's scene step starts from where the caret is now.
    get caretScene() {
      if (!current.current?.parsed) return null;
      const v = editor.editor.view;
      const block = v.state.doc.resolve(v.state.selection.from).index(0);
      const spans = extractScenes(editor.doc());
      return spans.find((sp) => block >= sp.range.from && block < sp.range.to)?.ordinal ?? null;
    },
    scenePages: new Map(),
    format,
    formatWarnings: [],
    paginated,
    setPaginated,
    exporting: false,
    openMaterials: materials,
    closeMaterial: (id) =>
      setMaterials((m) => {
        const next = new Map(m);
        next.delete(id);
        return next;
      }),
    settleForQuit: () => wordsInHand.settleForQuit(),
    editorHost: editor.host,
  };
}

function scenesOf(doc: ParsedScript['doc']): ShellSceneCard[] {
  return extractScenes(doc).map((s) => ({ id: `scene-${s.ordinal}`, ordinal: s.ordinal, heading: s.heading, synopsis: s.synopsis ?? null, act: s.act ?? null }));
}

function nearAt(view: EditorView, pos: number) {
  const at = Math.max(0, Math.min(pos, view.state.doc.content.size));
  return TextSelection.near(view.state.doc.resolve(at));
}
