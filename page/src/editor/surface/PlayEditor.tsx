// The one live editing surface of a script. It holds the editor, pushes what the script is laid
// out and completed with into it as that changes (the editor outlives a script switch, so nothing
// is rebuilt), and reports the document after every real edit. It never calls the host: the
// script session gives it the document and takes the edits.

import { EditorState, type Plugin } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import type { Doc, FrontMatter } from '../../fountain';
import { formatToCss } from '../../format/css';
import type { FormatSpec } from '../../format/types';
import type { LayoutMeta, ScenePageMap } from '../../layout';
import { announce } from '../../ui/announce/announce';
import { useKeys } from '../../ui/kit-context';
import { ensureNonEmpty, toEditorDoc } from '../bridge';
import { setCharacterCast } from '../completion';
import { LOAD_META } from '../history';
import { modelDoc } from '../model-doc';
import { setPagination } from '../pagination';
import { playSchema } from '../schema';
import { surfacePlugins } from '../surface-plugins';
import { editorUpdated } from './editor-state';
import { ElementBar } from './ElementBar';
import { FindBar } from './FindBar';
import { FirstRunCard } from './FirstRunCard';
import { pageViewCss } from './page-view-css';
import { RunningTimeStrip, type StripCard } from './RunningTimeStrip';
import { elementAnnouncer, placeholder } from './surface-extras';
import { useVisibleScene } from './visible-scene';
import './editor.css';

export interface PlayEditorProps {
  /** A tutorial is running: the first-run card stays away. */
  tutorialActive?: boolean;
  /** The body to start with; later scripts are loaded into the editor given by `onReady`. */
  initialDoc?: Doc | null;
  editable?: boolean;
  /** The model document after every change of the words; never for a load or a change of view. */
  onChange?: (doc: Doc) => void;
  /** The editor, each time one is made: for loading, reloading and flushing. */
  onReady?: (view: EditorView) => void;
  onSaveShortcut?: () => void;
  /** The binder's cast names. */
  cast?: readonly string[];
  format?: FormatSpec | null;
  /** Page view. */
  paginated?: boolean;
  layoutMeta?: LayoutMeta;
  frontMatter?: FrontMatter | null;
  onEditTitlePage?: (() => void) | null;
  onEditCharactersPage?: ((paragraphId: string | null) => void) | null;
  /** A view transform of the sheet alone; breaks are the same at every level. */
  zoom?: number;
  commentsOpen?: boolean;
  onToggleComments?: (() => void) | null;
  /** The play's language, for the surface's `lang`. */
  language?: string;
  /** The page map: scene cards, the scenes' pages, the jump to a scene. */
  cards?: readonly StripCard[] | null;
  scenePages?: ScenePageMap | null;
  onJumpToScene?: ((ordinal: number) => void) | null;
  showRunningTime?: boolean;
  /** Plug-ins besides the editor's own, after them. */
  plugins?: readonly Plugin[];
}

const NO_CAST: readonly string[] = [];

const noEllipsis = (text: string) => text.replaceAll('…', '...');

export function PlayEditor(props: PlayEditorProps) {
  const { editable = true, zoom = 1, paginated = false, format = null, showRunningTime = true, language = 'en-US' } = props;
  const keys = useKeys();
  const mount = useRef<HTMLDivElement>(null);
  const [view, setView] = useState<EditorView | null>(null);
  const latest = useRef(props);
  latest.current = props;
  const editableRef = useRef(editable);
  editableRef.current = editable;

  useLayoutEffect(() => {
    const place = mount.current!;
    const plugins = [...surfacePlugins({ keyStyle: keys.style, announce, after: [...(latest.current.plugins ?? [])] }), placeholder(), elementAnnouncer(announce)];
    const state = EditorState.create({ schema: playSchema, doc: toEditorDoc(ensureNonEmpty(latest.current.initialDoc)), plugins });
    const v: EditorView = new EditorView(place, {
      state,
      editable: () => editableRef.current,
      attributes: {
        spellcheck: 'false',
        autocorrect: 'off',
        autocapitalize: 'off',
        writingsuggestions: 'false',
        role: 'textbox',
        'aria-multiline': 'true',
        'aria-label': 'Script',
        class: 'play-editor',
      },
      transformPastedText: noEllipsis,
      transformPastedHTML: noEllipsis,
      handleKeyDown(_view, event) {
        if (event.key.toLowerCase() === 's' && keys.commandKey(event) && !event.altKey && !event.shiftKey) {
          event.preventDefault();
          latest.current.onSaveShortcut?.();
          return true;
        }
        return false;
      },
      dispatchTransaction(tr) {
        const { state: next, transactions } = v.state.applyTransaction(tr);
        v.updateState(next);
        // A load puts a script in; only a change of the words is an edit.
        const edited = !tr.getMeta(LOAD_META) && transactions.some((t) => t.docChanged);
        editorUpdated(v, edited);
        if (edited) latest.current.onChange?.(modelDoc(next.doc));
      },
    });
    setView(v);
    latest.current.onReady?.(v);
    return () => {
      v.destroy();
      setView(null);
    };
    // The editor is made once; its inputs are pushed into it below.
  }, [keys]);

  useEffect(() => {
    view?.setProps({ editable: () => editableRef.current });
  }, [view, editable]);

  const cast = props.cast ?? NO_CAST;
  useEffect(() => {
    if (view) setCharacterCast(view, cast);
  }, [view, cast]);

  const hasTitleAction = !!props.onEditTitlePage;
  const hasCastAction = !!props.onEditCharactersPage;
  const { layoutMeta, frontMatter } = props;
  useEffect(() => {
    if (!view) return;
    setPagination({
      enabled: paginated,
      spec: format,
      meta: layoutMeta ?? {},
      frontMatter: frontMatter ?? null,
      onTitlePageClick: hasTitleAction ? () => latest.current.onEditTitlePage?.() : null,
      onCharactersPageOpen: hasCastAction ? (id) => latest.current.onEditCharactersPage?.(id) : null,
    })(view.state, view.dispatch);
  }, [view, paginated, format, layoutMeta, frontMatter, hasTitleAction, hasCastAction]);

  const css = useMemo(() => (format ? `${formatToCss(format)}\n${pageViewCss(format)}` : ''), [format]);
  const stripOn = showRunningTime && !!props.cards && !!props.scenePages && !!props.onJumpToScene;
  const visible = useVisibleScene(view, stripOn);
  const sheetStyle = { zoom, '--page-chrome-zoom': String(1 / zoom) } as CSSProperties;

  return (
    <div className="editor-surface" lang={language}>
      {css ? <style>{css}</style> : null}
      {view && editable ? <ElementBar view={view} commentsOpen={!!props.commentsOpen} onToggleComments={props.onToggleComments ?? null} /> : null}
      {view && editable && !props.tutorialActive ? <FirstRunCard view={view} /> : null}
      <div className="editor-surface__desk">
        <div className={paginated ? 'play-page is-paginated' : 'play-page'} style={sheetStyle} ref={mount} />
      </div>
      {stripOn ? <RunningTimeStrip cards={props.cards!} scenePages={props.scenePages!} here={visible} onJump={props.onJumpToScene!} /> : null}
      {view ? <FindBar view={view} /> : null}
    </div>
  );
}
