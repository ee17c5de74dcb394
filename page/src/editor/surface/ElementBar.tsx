// The strip over the sheet: what this line is, emphasis, the breaks, comments and the page
// count. It never wraps: as the pane narrows it sheds its hint, then its words, then folds whole
// groups into More, richest fit first.

import type { EditorState } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { memo, useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import type { BlockType } from '../../fountain';
import { cx } from '../../ui/controls/Button';
import { PopupButton, type PopupOption } from '../../ui/controls/PopupButton';
import { CommentAddIcon, CommentIcon, EllipsisIcon, LineBreakIcon, PageBreakIcon } from '../../ui/icons/icons';
import { useKeys } from '../../ui/kit-context';
import { Menu, useMenu } from '../../ui/menu/Menu';
import type { MenuEntry } from '../../ui/menu/types';
import { addComment as commentOnSelection, commentsState } from '../comments';
import { insertLineBreak, insertNote, insertPageBreak, setElement, toggleEmphasis } from '../element-entry';
import { canEmphasize, canSoftBreak } from '../elements';
import { paginationStorage } from '../pagination';
import { shallowEqual, useSurfaceValue } from './editor-state';
import { elementLabel } from './labels';
import { dropKey } from './memory';
import { caretType } from './surface-extras';

// A key of the bar from when it could be hidden; nothing reads it now.
dropKey('vorlandine:elementBarOpen');

/** The line types of the menu, with their keys in a Mac's notation. */
const LINE_TYPES: readonly { type: BlockType; chord?: string; hint?: string }[] = [
  { type: 'act', chord: '⌘⌥1' },
  { type: 'scene', chord: '⌘⌥2' },
  { type: 'sceneHeading', chord: '⌘⌥S' },
  { type: 'action', chord: '⌘⌥A' },
  { type: 'character', chord: '⌘⌥C' },
  { type: 'parenthetical', chord: '⌘⌥P' },
  { type: 'dialogue', chord: '⌘⌥D' },
  { type: 'transition', chord: '⌘⌥T' },
  { type: 'lyric', chord: '⌘⌥L' },
  { type: 'centered', hint: '; >' },
  { type: 'synopsis', hint: '; =' },
];

export const FITS = [
  '',
  'terse',
  'terse icons',
  'terse icons fold-comments',
  'terse icons fold-comments fold-breaks',
  'terse icons fold-comments fold-breaks fold-marks',
] as const;

const MARKS = [
  { mark: 'strong', title: 'Bold', chord: '⌘B', glyph: 'B', tutorial: 'bold' },
  { mark: 'em', title: 'Italic', chord: '⌘I', glyph: 'I', tutorial: undefined },
  { mark: 'underline', title: 'Underline', chord: '⌘U', glyph: 'U', tutorial: undefined },
] as const;

type MarkName = (typeof MARKS)[number]['mark'];

interface BarState {
  type: string;
  strong: boolean;
  em: boolean;
  underline: boolean;
  current: number;
  total: number;
  comments: number;
}

function markActive(state: EditorState, name: MarkName): boolean {
  const type = state.schema.marks[name]!;
  const { from, to, empty, $from } = state.selection;
  if (empty) return !!type.isInSet(state.storedMarks ?? $from.marks());
  return state.doc.rangeHasMark(from, to, type);
}

function readBar(state: EditorState): BarState {
  const pages = paginationStorage(state);
  return {
    type: caretType(state),
    strong: markActive(state, 'strong'),
    em: markActive(state, 'em'),
    underline: markActive(state, 'underline'),
    current: pages.current,
    total: pages.total,
    comments: commentsState(state)?.storage.count ?? 0,
  };
}

const FALLBACK: BarState = { type: 'action', strong: false, em: false, underline: false, current: 0, total: 0, comments: 0 };

/** The first fit, richest first, under which nothing ends past the bar's content edge. */
export function chooseFit(bar: HTMLElement): string {
  const style = getComputedStyle(bar);
  const edge = bar.getBoundingClientRect().right - parseFloat(style.paddingRight || '0') + 0.5;
  for (const fit of FITS) {
    bar.dataset.fit = fit;
    let fits = true;
    for (const item of bar.querySelectorAll<HTMLElement>(':scope > *')) {
      if (item.offsetParent !== null && item.getBoundingClientRect().right > edge) {
        fits = false;
        break;
      }
    }
    if (fits) return fit;
  }
  return FITS[FITS.length - 1]!;
}

export interface ElementBarProps {
  view: EditorView;
  commentsOpen: boolean;
  onToggleComments: (() => void) | null;
}

// Drawn again only for its own inputs: its fit is measured after every drawing, and a surface
// drawn again for the margin made that measure lay out the whole freshly opened script.
export const ElementBar = memo(function ElementBar({ view, commentsOpen, onToggleComments }: ElementBarProps) {
  const keys = useKeys();
  const s = useSurfaceValue(view, readBar, FALLBACK, shallowEqual);
  const bar = useRef<HTMLDivElement>(null);
  const [fit, setFit] = useState('');
  const [revealing, setRevealing] = useState(false);
  const more = useMenu();
  const moreButton = useRef<HTMLButtonElement>(null);

  const label = elementLabel(s.type) ?? 'this element';
  const emphasis = canEmphasize(s.type);
  const breaks = canSoftBreak(s.type);
  const run = (command: (state: EditorState, dispatch: EditorView['dispatch'], view: EditorView) => boolean) => {
    command(view.state, view.dispatch, view);
    view.focus();
  };
  const commentCount = s.comments;
  // Without the comments plug-in a comment is put in at the caret.
  const addComment = () => run((state, dispatch, v) => commentOnSelection(state, dispatch, v) || insertNote(state, dispatch, v));
  const keep = (e: { preventDefault(): void }) => e.preventDefault();

  // Holding the command key shows every button's key.
  useEffect(() => {
    const modifier = keys.style === 'pc' ? 'Control' : 'Meta';
    const down = (e: KeyboardEvent) => e.key === modifier && setRevealing(true);
    const up = (e: KeyboardEvent) => e.key === modifier && setRevealing(false);
    const off = () => setRevealing(false);
    window.addEventListener('keydown', down);
    window.addEventListener('keyup', up);
    window.addEventListener('blur', off);
    return () => {
      window.removeEventListener('keydown', down);
      window.removeEventListener('keyup', up);
      window.removeEventListener('blur', off);
    };
  }, [keys.style]);

  // Measured at the frame, before it is drawn: the layout it reads is then the one the frame
  // makes anyway. Read at once, it laid out a freshly opened script's every sheet before the work
  // still due ahead of that frame, which then laid out again what that work changed.
  useLayoutEffect(() => {
    const el = bar.current;
    if (!el) return;
    const frame = requestAnimationFrame(() => {
      const next = chooseFit(el);
      el.dataset.fit = next;
      setFit(next);
    });
    return () => cancelAnimationFrame(frame);
  });
  useEffect(() => {
    const el = bar.current;
    if (!el) return;
    const refit = () => {
      const next = chooseFit(el);
      setFit((was) => {
        el.dataset.fit = was;
        return next;
      });
    };
    const observer = new ResizeObserver(refit);
    observer.observe(el);
    const count = el.querySelector('.elementbar__pages');
    if (count) observer.observe(count);
    void document.fonts?.ready.then(refit);
    return () => observer.disconnect();
  }, []);

  const options: PopupOption<string>[] = LINE_TYPES.map((t) => ({
    value: t.type,
    label: elementLabel(t.type)!,
    hint: t.chord ? keys.keys(t.chord) : t.hint,
  }));
  if (!LINE_TYPES.some((t) => t.type === s.type)) options.push({ value: s.type, label: elementLabel(s.type) ?? s.type, disabled: true });

  const moreEntries: MenuEntry[] = [
    ...MARKS.map((m) => ({ label: m.title, shortcut: m.chord, checked: s[m.mark], disabled: !emphasis, onSelect: () => run(toggleEmphasis(m.mark)) })),
    { kind: 'sep' as const },
    { label: 'Line Break', shortcut: '⇧⏎', disabled: !breaks, onSelect: () => run(insertLineBreak) },
    { label: 'Page Break', shortcut: '⌘⏎', onSelect: () => run(insertPageBreak) },
    { kind: 'sep' as const },
    { label: 'Comment', shortcut: '⌘⌥M', onSelect: addComment },
    { label: commentCount ? `Comments (${commentCount})` : 'Comments', checked: commentsOpen, disabled: !onToggleComments, onSelect: () => onToggleComments?.() },
  ];

  const button = (p: { key?: string; label: string; title: string; icon: ReactNode; text: string; onClick: () => void; disabled?: boolean; pressed?: boolean; chord?: string; tutorial?: string }) => (
    <button
      key={p.key}
      type="button"
      className={cx('elementbar__btn', p.pressed && 'is-on')}
      aria-label={p.label}
      title={p.title}
      aria-pressed={p.pressed === undefined ? undefined : p.pressed}
      disabled={p.disabled}
      data-tutorial={p.tutorial}
      onMouseDown={keep}
      onClick={p.onClick}
    >
      <span className="elementbar__icon" aria-hidden="true">
        {p.icon}
      </span>
      <span className="elementbar__text">{p.text}</span>
      {p.chord ? (
        <kbd className="elementbar__key" aria-hidden="true">
          {keys.keys(p.chord)}
        </kbd>
      ) : null}
    </button>
  );

  return (
    <div ref={bar} className={cx('elementbar', revealing && 'is-revealing')} data-fit={fit} role="toolbar" aria-label="Script elements">
      <span className="elementbar__linetype" data-tutorial="line-type" onMouseDown={keep}>
        <PopupButton options={options} value={s.type} onChange={(t) => run(setElement(t as BlockType))} label="What this line is" menuId="line-type" menuWidth={190} />
      </span>
      <span className="elementbar__hint">Tab cycles · ; menu</span>
      <span className="elementbar__group elementbar__group--marks" data-tutorial="emphasis">
        {MARKS.map((m) =>
          button({
            key: m.mark,
            label: m.title,
            title: emphasis ? `${m.title} · ${keys.keys(m.chord)}` : `${m.title} — not in ${label}; its weight comes from the format`,
            icon: <span className={`elementbar__glyph elementbar__glyph--${m.mark}`}>{m.glyph}</span>,
            text: '',
            pressed: s[m.mark],
            disabled: !emphasis,
            chord: m.chord,
            tutorial: m.tutorial,
            onClick: () => run(toggleEmphasis(m.mark)),
          }),
        )}
      </span>
      <span className="elementbar__group elementbar__group--breaks">
        {button({
          label: 'Line Break',
          title: breaks ? `Line Break — the next line, same element · ${keys.keys('⇧⏎')}` : `Line Break — ${label} is one line by construction`,
          icon: <LineBreakIcon size={14} />,
          text: 'Line Break',
          disabled: !breaks,
          chord: '⇧⏎',
          tutorial: 'line-break',
          onClick: () => run(insertLineBreak),
        })}
        {button({
          label: 'Page Break',
          title: `Page Break — force the next page here · ${keys.keys('⌘⏎')}`,
          icon: <PageBreakIcon size={14} />,
          text: 'Page Break',
          chord: '⌘⏎',
          tutorial: 'page-break',
          onClick: () => run(insertPageBreak),
        })}
      </span>
      <span className="elementbar__group elementbar__group--comments">
        {button({
          label: 'Comment',
          title: `Comment on the selection — a [[ ]] note after it · ${keys.keys('⌘⌥M')}`,
          icon: <CommentAddIcon size={14} />,
          text: '+ Comment',
          chord: '⌘⌥M',
          onClick: addComment,
        })}
        {button({
          label: commentCount ? `Comments (${commentCount})` : 'Comments',
          title: `The comment feed — every comment in the script, click one to go to it · ${keys.keys('⌘⇧C')}`,
          icon: <CommentIcon size={14} />,
          text: commentCount ? `Comments (${commentCount})` : 'Comments',
          pressed: commentsOpen,
          disabled: !onToggleComments,
          chord: '⌘⇧C',
          onClick: () => onToggleComments?.(),
        })}
      </span>
      <button
        ref={moreButton}
        type="button"
        className="elementbar__btn elementbar__more"
        aria-label="More"
        title="More — what this pane is too narrow to show"
        aria-haspopup="menu"
        data-tutorial-folded="bold line-break page-break"
        onMouseDown={keep}
        onClick={() => moreButton.current && more.openFrom(moreButton.current, 'end')}
        onKeyDown={(e) => {
          if (e.key === 'ArrowDown' && moreButton.current) {
            e.preventDefault();
            more.openFrom(moreButton.current, 'end');
          }
        }}
      >
        <EllipsisIcon size={14} />
      </button>
      {more.anchor ? <Menu anchor={more.anchor} entries={moreEntries} onClose={more.close} width={200} label="More" /> : null}
      <span className="elementbar__spacer" />
      {s.total > 0 ? (
        <span className="elementbar__pages" title={`Tab cycles · ; opens the element menu · hold ${keys.style === 'pc' ? 'Ctrl' : '⌘'} for keys`}>
          Page {s.current} of {s.total}
        </span>
      ) : null}
    </div>
  );
});
