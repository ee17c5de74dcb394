// The one live editing surface of a script. It holds the editor, pushes what the script is laid
// out and completed with into it as that changes (the editor outlives a script switch, so nothing
// is rebuilt), and reports the document after every real edit. It never calls the host: the
// script session gives it the document and takes the edits.

import { logged } from '../work-log';
import { EditorState, TextSelection, type Plugin } from 'prosemirror-state';
import { EditorView } from 'prosemirror-view';
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState, type CSSProperties } from 'react';
import { createPortal } from 'react-dom';
import { commentJumpTarget } from '../../comments';
import type { MarginState } from '../../comments/margin';
import { CommentsFeed, CommentsMargin } from './comments';
import { SpellMenu } from './spell/SpellMenu';
import { useSpellcheck } from './spell/use-spellcheck';
import type { Lexicon } from '../../spell/speller';
import type { Doc, FrontMatter } from '../../fountain';
import { formatToCss } from '../../format/css';
import { marginRuleCss } from '../../review/margin-rule';
import type { FormatSpec } from '../../format/types';
import type { LayoutMeta, ScenePageMap } from '../../layout';
import { announce } from '../../ui/announce/announce';
import { cx } from '../../ui/controls/Button';
import { useKeys } from '../../ui/kit-context';
import { ensureNonEmpty, toEditorDoc } from '../../editor-model/bridge';
import { commentsKey, focusComment, recordOf } from '../comments';
import { setCharacterCast } from '../completion';
import { LOAD_META } from '../history';
import { isTailChunk, wholeModel } from '../load-tail';
import { setPagination } from '../pagination';
import { setLiveRedline, type RedlineTexts } from '../redline-live';
import { playSchema } from '../../editor-model/schema';
import { holdCaretInPlace, scrollPosIntoView } from '../scenes';
import { surfacePlugins } from '../surface-plugins';
import { editorUpdated } from './editor-state';
import { keepReactOutOfTheWords } from './words-apart';
import { ElementBar } from './ElementBar';
import { FindBar } from './FindBar';
import { FirstRunCard } from './FirstRunCard';
import { pageViewCss } from './page-view-css';
import { RunningTimeStrip, type StripCard } from './RunningTimeStrip';
import { scrollMargin } from './scroll-margin';
import { loadScriptFaces } from './script-faces';
import { skipsOffscreenBlocks } from './engine';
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
  /** A change to draw over the script as its before and after texts, or none. */
  redline?: RedlineTexts | null;
  /** A view transform of the sheet alone; breaks are the same at every level. */
  zoom?: number;
  commentsOpen?: boolean;
  onToggleComments?: (() => void) | null;
  /** A comment is being made or answered and the margin has no room for a card: show the feed. */
  onShowComments?: (() => void) | null;
  /** Where the comments feed is drawn (the shell's comments pane), or none. */
  feedHost?: HTMLElement | null;
  /** The feed's jump to a comment; without it the editor goes there itself. */
  onJumpToComment?: ((pos: number, onWords: boolean) => void) | null;
  /** The play's language: the surface's `lang` and the spelling dictionary. */
  language?: string;
  /** Spell check on or off; the writer's setting when not given. */
  spellcheck?: boolean;
  /** The writer's learned words; the setting's when not given. */
  learnedWords?: readonly string[];
  /** "Learn Spelling"; the settings store's learn operation when not given. */
  onLearnWord?: ((word: string) => void) | null;
  /** The dictionary loader; the built page's assets when not given. */
  loadDictionary?: (language: unknown) => Promise<Lexicon | null>;
  /** The page map: scene cards, the scenes' pages, the jump to a scene. */
  cards?: readonly StripCard[] | null;
  scenePages?: ScenePageMap | null;
  onJumpToScene?: ((ordinal: number) => void) | null;
  showRunningTime?: boolean;
  /** Plug-ins besides the editor's own, after them. */
  plugins?: readonly Plugin[];
}

const NO_CAST: readonly string[] = [];
const SKIPS_OFFSCREEN = skipsOffscreenBlocks();
const NO_MARGIN: MarginState = { show: false, reserve: 0 };

/** The feed's jump when the surface's owner has none: caret at the comment's words, centred, read. */
function jumpToComment(view: EditorView, pos: number): void {
  const c = commentsKey.getState(view.state);
  if (!c || !c.entries.some((e) => e.pos === pos)) return;
  const target = commentJumpTarget(recordOf(view.state.doc), c.entries, pos) ?? pos;
  view.focus();
  view.dispatch(view.state.tr.setSelection(TextSelection.near(view.state.doc.resolve(target))));
  scrollPosIntoView(view, target, { center: true });
  focusComment(pos)(view.state, view.dispatch);
}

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
    loadScriptFaces();
    const place = mount.current!;
    const plugins = [...surfacePlugins({ keyStyle: keys.style, announce, after: [...(latest.current.plugins ?? [])] }), placeholder(), elementAnnouncer(announce), scrollMargin()];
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
      handleDOMEvents: {
        // Focus handed back (a dialog closing) can find the document's selection gone with the
        // dialog, and the engine finds no caret place of its own: the editor puts its own back,
        // once the engine and the framework (20 ms on) have placed theirs.
        focus(view) {
          setTimeout(() => {
            const at = document.getSelection()?.anchorNode ?? null;
            if (!view.isDestroyed && view.hasFocus() && !(at && view.dom.contains(at))) view.focus();
          }, 30);
          return false;
        },
        // A click beside a line's words while the document holds no selection at all (a dialog
        // took it away) gets no caret from the engine: the editor puts one where the click was.
        mouseup(view, event) {
          const point = { left: event.clientX, top: event.clientY };
          setTimeout(() => {
            const sel = document.getSelection();
            if (view.isDestroyed || !view.hasFocus() || (sel && sel.rangeCount > 0)) return;
            const at = view.posAtCoords(point)?.pos ?? view.state.selection.head;
            view.dispatch(view.state.tr.setSelection(TextSelection.near(view.state.doc.resolve(Math.min(at, view.state.doc.content.size)))));
            view.focus();
          }, 0);
          return false;
        },
      },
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
        logged('key-update', () => v.updateState(next));
        // A load puts a script in, and its rest after; only a change of the words is an edit.
        const edited = !tr.getMeta(LOAD_META) && !isTailChunk(tr) && transactions.some((t) => t.docChanged);
        editorUpdated(v, edited);
        if (edited) logged('key-change', () => latest.current.onChange?.(wholeModel(next)));
      },
    });
    keepReactOutOfTheWords(v.dom);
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
    // A title or characters sheet coming or going moves every line below it.
    const hold = holdCaretInPlace(view);
    setPagination({
      enabled: paginated,
      spec: format,
      meta: layoutMeta ?? {},
      frontMatter: frontMatter ?? null,
      onTitlePageClick: hasTitleAction ? () => latest.current.onEditTitlePage?.() : null,
      onCharactersPageOpen: hasCastAction ? (id) => latest.current.onEditCharactersPage?.(id) : null,
    })(view.state, view.dispatch);
    hold();
  }, [view, paginated, format, layoutMeta, frontMatter, hasTitleAction, hasCastAction]);

  // Followed by its texts, so an owner that hands in a new pair of the same words draws nothing anew.
  const drawnBefore = props.redline?.before ?? null;
  const drawnAfter = props.redline?.after ?? null;
  useEffect(() => {
    if (view) setLiveRedline(view, drawnBefore !== null && drawnAfter !== null ? { before: drawnBefore, after: drawnAfter } : null);
  }, [view, drawnBefore, drawnAfter]);

  const { learn, ignore } = useSpellcheck(view, {
    language,
    cast,
    enabled: props.spellcheck,
    learnedWords: props.learnedWords,
    onLearn: props.onLearnWord ?? undefined,
    load: props.loadDictionary,
  });

  // A new level moves every line; the caret is brought back in sight once the sheet has it.
  const zoomSeen = useRef(zoom);
  useLayoutEffect(() => {
    if (!view || zoomSeen.current === zoom) return;
    zoomSeen.current = zoom;
    scrollPosIntoView(view, view.state.selection.head, { centerIfHidden: true });
  }, [view, zoom]);

  // A right-click on a misspelling opens the correction menu (the spelling plug-in takes it);
  // anywhere else the window's own menu of Cut, Copy and Paste comes up, trimmed by the host.

  const [margin, setMargin] = useState<MarginState>(NO_MARGIN);
  const showFeed = useCallback(() => latest.current.onShowComments?.(), []);
  const sheet = useCallback(() => mount.current, []);
  const jump = useCallback(
    (pos: number, onWords: boolean) => {
      const own = latest.current.onJumpToComment;
      if (own) own(pos, onWords);
      else if (view) jumpToComment(view, pos);
    },
    [view],
  );

  const css = useMemo(() => (format ? `${formatToCss(format)}\n${pageViewCss(format)}\n${marginRuleCss(format)}` : ''), [format]);
  const stripOn = showRunningTime && !!props.cards && !!props.scenePages && !!props.onJumpToScene;
  const visible = useVisibleScene(view, stripOn);
  const sheetStyle = { zoom, '--page-chrome-zoom': String(1 / zoom) } as CSSProperties;

  // The sheet is centred: moving it left by half the reserve buys the cards that much desk.
  const shift = margin.reserve ? ({ transform: `translateX(${-margin.reserve / 2}px)` } as CSSProperties) : undefined;

  return (
    <div className={margin.show ? 'editor-surface has-comment-margin comments-shown' : 'editor-surface'} lang={language}>
      {css ? <style>{css}</style> : null}
      {view ? <FindBar view={view} /> : null}
      {view && editable && !props.tutorialActive ? <FirstRunCard view={view} /> : null}
      {view && editable ? <ElementBar view={view} commentsOpen={!!props.commentsOpen} onToggleComments={props.onToggleComments ?? null} /> : null}
      <div className="editor-surface__desk">
        <div className="editor-surface__sheet" style={shift}>
          <div className={cx('play-page', paginated && 'is-paginated', SKIPS_OFFSCREEN && 'skips-offscreen')} style={sheetStyle} ref={mount} />
          {view ? <CommentsMargin editor={view} onReport={setMargin} onWantFeed={showFeed} sheet={sheet} /> : null}
        </div>
      </div>
      {stripOn ? <RunningTimeStrip cards={props.cards!} scenePages={props.scenePages!} here={visible} onJump={props.onJumpToScene!} /> : null}
      {view && editable ? <SpellMenu editor={view} onLearn={learn} onIgnore={ignore} /> : null}
      {view && props.feedHost ? createPortal(<CommentsFeed editor={view} onJump={jump} />, props.feedHost) : null}
    </div>
  );
}
