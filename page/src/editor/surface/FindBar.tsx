// The find bar over the script, drawn while find is open and re-read after every transaction.
// The search and its state live in the find plug-in; the bar holds only the replacement text.

import type { EditorView } from 'prosemirror-view';
import { useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent } from 'react';
import { announce } from '../../ui/announce/announce';
import { cx } from '../../ui/controls/Button';
import { PopupButton, type PopupOption } from '../../ui/controls/PopupButton';
import { ArrowDownIcon, ArrowUpIcon, CloseIcon, WarnIcon } from '../../ui/icons/icons';
import { useKeys } from '../../ui/kit-context';
import { closeFind, findKey, findStorage, openFind, replaceAll, replaceableCount, replaceCurrent, setFindOptions, setFindQuery, stepFind, type FindStorage } from '../find';
import { FIND_SCOPES, leftAloneNote, scopeFromValue, type FindScope } from '../find-search';
import { scrollPosIntoView } from '../scenes';
import { useSurfaceValue } from './editor-state';

const CLOSED: FindStorage | null = null;

function sameStorage(a: FindStorage | null, b: FindStorage | null): boolean {
  if (a === b) return true;
  if (!a || !b) return false;
  return (
    a.open === b.open &&
    a.replaceOpen === b.replaceOpen &&
    a.query === b.query &&
    a.opts === b.opts &&
    a.total === b.total &&
    a.current === b.current &&
    a.cueMatches === b.cueMatches &&
    a.noteMatches === b.noteMatches &&
    a.currentHeldBack === b.currentHeldBack &&
    a.opened === b.opened &&
    a.speakers.join('\n') === b.speakers.join('\n')
  );
}

/** The scope menu's value for a scope; an unknown one reads as the whole script. */
export function scopeValue(scope: FindScope): string {
  if (scope.kind === 'speaker') return `speaker:${scope.name}`;
  if (scope.kind === 'all') return 'all';
  const entry = FIND_SCOPES.find((s) => s.types && s.types.length === scope.types.length && s.types.every((t) => scope.types.includes(t)));
  return entry?.value ?? 'all';
}

/** What the bar says to a screen reader while it has a query. */
export function findStatus(f: FindStorage): string {
  if (!f.open || !f.query) return '';
  return f.total ? `Match ${f.current} of ${f.total}.` : 'No matches in the script.';
}

/** What the bar says once Replace All has run. */
export function replacedNote(count: number): string {
  return count === 1 ? 'Replaced 1 match.' : `Replaced ${count} matches.`;
}

export function FindBar({ view }: { view: EditorView }) {
  const keys = useKeys();
  const f = useSurfaceValue(view, (s) => (findStorage(s).open ? findStorage(s) : CLOSED), CLOSED, sameStorage);
  const bar = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);
  const replaceField = useRef<HTMLInputElement>(null);
  const [replacement, setReplacement] = useState('');
  // The count of the last Replace All, said until the search changes.
  const [replaced, setReplaced] = useState<number | null>(null);
  const open = !!f?.open;

  // Mod+F (again) in the script puts the caret in the field with the query selected.
  useEffect(() => {
    const dom = view.dom;
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (!keys.pressed(e, '⌘F') && !keys.pressed(e, '⌘⌥F')) return;
      requestAnimationFrame(() => {
        field.current?.focus({ preventScroll: true });
        field.current?.select();
      });
    };
    dom.addEventListener('keydown', onKey);
    return () => dom.removeEventListener('keydown', onKey);
  }, [view, keys]);

  // Every ask to open puts the keyboard in the field, also when the bar is up already: the
  // window's own Find may have given the script the keyboard first.
  const opened = f?.opened ?? 0;
  useLayoutEffect(() => {
    if (!open) return;
    field.current?.focus({ preventScroll: true });
    field.current?.select();
  }, [open, opened]);

  // A new query or scope shows its first match, wherever the writer had scrolled to.
  const query = f?.query ?? '';
  const opts = f?.opts;
  useEffect(() => setReplaced(null), [open, query, opts]);
  useEffect(() => {
    if (!open || !query) return;
    const s = findKey.getState(view.state);
    const m = s && s.index >= 0 ? s.matches[s.index] : undefined;
    if (m) scrollPosIntoView(view, m.from, { centerIfHidden: true });
  }, [view, open, query, opts]);

  // The element bar sits clear of the find bar however many rows it takes.
  useLayoutEffect(() => {
    const el = bar.current;
    const parent = el?.closest<HTMLElement>('.editor-surface') ?? el?.parentElement;
    if (!el || !parent) return;
    const publish = () => parent.style.setProperty('--findbar-height', `${el.getBoundingClientRect().height}px`);
    publish();
    const observer = new ResizeObserver(publish);
    observer.observe(el);
    return () => {
      observer.disconnect();
      parent.style.removeProperty('--findbar-height');
    };
  }, [open]);

  const status = f ? findStatus(f) : '';
  useEffect(() => {
    if (!status) return;
    const timer = setTimeout(() => announce(status), 250);
    return () => clearTimeout(timer);
  }, [status]);

  if (!f) return null;

  const step = (delta: 1 | -1) => {
    if (stepFind(delta)(view.state, view.dispatch)) scrollPosIntoView(view, view.state.selection.from, { center: true });
  };
  const close = () => {
    closeFind(view.state, view.dispatch);
    view.focus();
  };
  const onFieldKey = (e: KeyboardEvent<HTMLInputElement>, replace: boolean) => {
    if (e.key === 'Enter') {
      e.preventDefault();
      if (replace && !e.shiftKey) {
        if (replaceCurrent(replacement)(view.state, view.dispatch)) scrollPosIntoView(view, view.state.selection.from, { centerIfHidden: true });
      } else step(e.shiftKey ? -1 : 1);
    } else if (e.key === 'Escape') {
      e.preventDefault();
      close();
    } else if (keys.pressed(e, '⌘F')) {
      e.preventDefault();
      e.currentTarget.select();
    } else if (keys.pressed(e, '⌘⌥F')) {
      e.preventDefault();
      openFind(true)(view.state, view.dispatch, view);
    }
  };

  const scopes: PopupOption<string>[] = FIND_SCOPES.map((s) => ({ value: s.value, label: s.label }));
  for (const name of f.speakers) {
    scopes.push({ value: `speaker:${name}`, label: <span className="findbar__speaker">{name}</span>, text: name, section: 'One character’s speeches' });
  }
  // A replace that used up what its button acts on disables the button under the focus, which
  // would drop the keyboard to the page, where Escape and Ctrl+Z reach nothing.
  const keepKeys = (all: boolean) => {
    const after = findStorage(view.state);
    const spent = after.total === 0 || (all ? after.cueMatches + after.noteMatches === after.total : !!after.currentHeldBack);
    if (spent) replaceField.current?.focus({ preventScroll: true });
  };
  const note = leftAloneNote(f.cueMatches, f.noteMatches);
  const none = f.total === 0;
  const held = f.currentHeldBack;
  const allHeld = none || f.cueMatches + f.noteMatches === f.total;
  const replaceTitle =
    held === 'cue'
      ? 'This match is a character cue — renaming a character is its own job'
      : held === 'note'
        ? 'This match is in a comment — Replace leaves comments alone'
        : 'Replace this match';

  return (
    <div
      ref={bar}
      className={cx('findbar', f.replaceOpen && 'findbar--replace')}
      role="search"
      onKeyDown={(e) => {
        // From a button or toggle too; an open menu takes its own Escape first.
        if (e.key !== 'Escape' || e.defaultPrevented) return;
        e.preventDefault();
        close();
      }}
    >
      <div className="findbar__row">
        <input
          ref={field}
          className="findbar__field"
          type="text"
          placeholder="Find in the script…"
          aria-label="Find"
          value={f.query}
          spellCheck={false}
          onChange={(e) => setFindQuery(e.target.value)(view.state, view.dispatch)}
          onKeyDown={(e) => onFieldKey(e, false)}
        />
        <span className={cx('findbar__count', f.query && none && 'is-empty')}>{!f.query ? '' : none ? 'No matches' : `${f.current} / ${f.total}`}</span>
        <span className="findbar__steps">
          <button type="button" className="findbar__btn" aria-label="Previous match" title={`Previous match (${keys.keys('⇧⏎')})`} disabled={none} onClick={() => step(-1)}>
            <ArrowUpIcon size={12} />
          </button>
          <button type="button" className="findbar__btn" aria-label="Next match" title={`Next match (${keys.keys('⏎')})`} disabled={none} onClick={() => step(1)}>
            <ArrowDownIcon size={12} />
          </button>
        </span>
        <PopupButton
          options={scopes}
          value={scopeValue(f.opts.scope)}
          onChange={(v) => setFindOptions({ scope: scopeFromValue(v) })(view.state, view.dispatch)}
          label="Where to search"
          menuWidth={224}
        />
        <button
          type="button"
          className={cx('findbar__toggle', f.opts.caseSensitive && 'is-on')}
          aria-pressed={f.opts.caseSensitive}
          title="Match case — cues are ALL CAPS, so this matters"
          onClick={() => setFindOptions({ caseSensitive: !f.opts.caseSensitive })(view.state, view.dispatch)}
        >
          Aa
        </button>
        <button
          type="button"
          className={cx('findbar__toggle', f.opts.wholeWord && 'is-on')}
          aria-pressed={f.opts.wholeWord}
          title="Whole word"
          onClick={() => setFindOptions({ wholeWord: !f.opts.wholeWord })(view.state, view.dispatch)}
        >
          ab|
        </button>
        <button
          type="button"
          className={cx('findbar__toggle', f.replaceOpen && 'is-on')}
          aria-pressed={f.replaceOpen}
          title={`Replace (${keys.keys('⌘⌥F')})`}
          onClick={() => {
            if (f.replaceOpen) {
              // Hiding the row: close and open again keeps the query and the options.
              closeFind(view.state, view.dispatch);
              openFind(false)(view.state, view.dispatch, view);
            } else openFind(true)(view.state, view.dispatch, view);
          }}
        >
          Replace…
        </button>
        {note ? (
          <span className="findbar__note">
            <WarnIcon size={12} /> {note}
          </span>
        ) : null}
        <span className="findbar__spacer" />
        <button type="button" className="findbar__btn" aria-label="Close" title="Close (esc)" onClick={close}>
          <CloseIcon size={12} />
        </button>
      </div>
      {f.replaceOpen ? (
        <div className="findbar__row">
          <input
            ref={replaceField}
            className="findbar__field"
            type="text"
            placeholder="Replace with…"
            aria-label="Replace with"
            value={replacement}
            spellCheck={false}
            onChange={(e) => setReplacement(e.target.value)}
            onKeyDown={(e) => onFieldKey(e, true)}
          />
          <button
            type="button"
            className="btn btn--small"
            disabled={none || !!held}
            title={replaceTitle}
            onClick={() => {
              if (replaceCurrent(replacement)(view.state, view.dispatch)) scrollPosIntoView(view, view.state.selection.from, { centerIfHidden: true });
              keepKeys(false);
            }}
          >
            Replace
          </button>
          <button
            type="button"
            className="btn btn--small"
            disabled={allHeld}
            title="Replace every match outside cues and comments, as one undo step"
            onClick={() => {
              const count = replaceableCount(view.state);
              if (replaceAll(replacement)(view.state, view.dispatch)) {
                setReplaced(count);
                announce(replacedNote(count));
              }
              keepKeys(true);
            }}
          >
            Replace All
          </button>
          {replaced !== null ? (
            <span className="findbar__done">
              {replacedNote(replaced)}
            </span>
          ) : null}
          <span className="findbar__hint">Cues and comments are left alone — renaming a character is its own command.</span>
        </div>
      ) : null}
    </div>
  );
}
