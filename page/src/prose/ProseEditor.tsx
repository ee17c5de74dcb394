// The page a writer types Markdown materials on. Markdown stays what is on disk: the file becomes
// the editor's document on open and Markdown again on every change; the editor never saves, it
// reports the whole body to its owner, and only for something the writer did.
import { useLayoutEffect, useRef } from 'react';
import { EditorState, type Command } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { markdownToNode, nodeToMarkdown } from './bridge';
import { prosePlugins } from './plugins';
import { ProseSync } from './sync';
import './prose.css';

/** What the bar and the owner may do with one editor. */
export interface ProseHandle {
  readonly view: EditorView;
  run(command: Command): boolean;
  /** Called on every transaction and selection change. */
  subscribe(listener: () => void): () => void;
}

export interface ProseEditorProps {
  markdown: string;
  onChange(markdown: string): void;
  onBlur?(): void;
  editable?: boolean;
  onReady?(editor: ProseHandle): void;
  language?: string;
  mac?: boolean;
  /** Inside a modal sheet Tab moves on to the next control. */
  inSheet?: boolean;
  /** The guide's name for this page, when it points at it. */
  tutorial?: string;
}

const WRITER_ACTS = ['keydown', 'beforeinput', 'input', 'compositionstart', 'paste', 'cut', 'drop'] as const;

export function ProseEditor(props: ProseEditorProps) {
  const host = useRef<HTMLDivElement>(null);
  const latest = useRef(props);
  latest.current = props;
  const held = useRef<{ view: EditorView; sync: ProseSync; listeners: Set<() => void> } | null>(null);

  useLayoutEffect(() => {
    const mount = host.current!;
    const plugins = prosePlugins({ mac: latest.current.mac ?? false, inSheet: () => latest.current.inSheet ?? false });
    const doc = markdownToNode(latest.current.markdown);
    const sync = new ProseSync(latest.current.markdown, nodeToMarkdown(doc));
    const listeners = new Set<() => void>();
    const view: EditorView = new EditorView(mount, {
      state: EditorState.create({ doc, plugins }),
      editable: () => latest.current.editable ?? true,
      attributes: {
        class: 'prose',
        spellcheck: 'true',
        writingsuggestions: 'false',
        lang: latest.current.language ?? 'en-US',
      },
      dispatchTransaction(tr) {
        const next = view.state.apply(tr);
        view.updateState(next);
        if (tr.docChanged) {
          const emitted = sync.update(nodeToMarkdown(next.doc));
          if (emitted !== null) latest.current.onChange(emitted);
        }
        for (const l of [...listeners]) l();
      },
      handleDOMEvents: {
        blur: () => {
          latest.current.onBlur?.();
          return false;
        },
      },
    });
    // Noted before the framework handles the event, so the update it causes is the writer's.
    const claim = () => sync.claim();
    for (const name of WRITER_ACTS) view.dom.addEventListener(name, claim, true);
    held.current = { view, sync, listeners };
    sync.claim();
    latest.current.onReady?.({
      view,
      run: (command) => command(view.state, view.dispatch, view),
      subscribe: (l) => {
        listeners.add(l);
        return () => listeners.delete(l);
      },
    });
    return () => {
      for (const name of WRITER_ACTS) view.dom.removeEventListener(name, claim, true);
      view.destroy();
      held.current = null;
    };
  }, []);

  // Before the next paint, in the commit that rendered the new property.
  useLayoutEffect(() => {
    const h = held.current;
    if (!h) return;
    if (h.sync.incoming(props.markdown) !== 'replace') return;
    const state = EditorState.create({ doc: markdownToNode(props.markdown), plugins: h.view.state.plugins });
    h.view.updateState(state);
    h.sync.replaced(nodeToMarkdown(state.doc));
    for (const l of [...h.listeners]) l();
  }, [props.markdown]);

  useLayoutEffect(() => {
    const h = held.current;
    if (!h) return;
    // Switching it reports no change.
    h.view.setProps({});
    for (const l of [...h.listeners]) l();
  }, [props.editable]);

  return <div ref={host} className="prose-host" data-tutorial={props.tutorial} />;
}
