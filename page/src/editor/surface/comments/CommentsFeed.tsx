// The feed: every conversation of the script in order, grouped under its scene, with filters;
// a click goes to the comment. A new comment is typed here when the margin has no room.

import { useEffect, useMemo, useRef, useState, type MouseEvent } from 'react';
import type { EditorView } from 'prosemirror-view';
import type { CommentThread, PmCommentEntry } from '../../../comments';
import { commentsKey, hoverComment } from '../../comments';
import { useEditorValue } from '../../use-editor';
import { Button } from '../../../ui/controls/Button';
import { useKeys } from '../../../ui/kit-context';
import { Menu, useMenu } from '../../../ui/menu/Menu';
import type { MenuEntry } from '../../../ui/menu/types';
import './comments.css';
import { groupByHeading } from '../../../comments/margin';
import { useCommentFocus } from './comment-focus';
import { ThreadView } from './ThreadView';
import { useThreadEditing } from './thread-editing';

export const FILTER_MENU_WIDTH = 186;

export type CommentFilter = { kind: 'all' } | { kind: 'todo' } | { kind: 'author'; name: string };

export interface CommentsFeedProps {
  editor: EditorView | null;
  /** Go to a comment: its position, and whether the click was on its words. */
  onJump: (pos: number, onWords: boolean) => void;
}

/** Every author of a comment or reply, sorted. */
export function feedAuthors(threads: readonly CommentThread[]): string[] {
  const names = new Set<string>();
  for (const t of threads) for (const e of [t.root, ...t.replies]) if (e.parsed.author) names.add(e.parsed.author);
  return [...names].sort((a, b) => a.localeCompare(b));
}

/** A conversation shows when any of its comments matches: a reply by Sam is found under Sam. */
export function matchesFilter(thread: CommentThread, filter: CommentFilter): boolean {
  const all = [thread.root, ...thread.replies];
  if (filter.kind === 'todo') return all.some((e) => e.parsed.todo);
  if (filter.kind === 'author') return all.some((e) => e.parsed.author === filter.name);
  return true;
}

export function CommentsFeed({ editor, onJump }: CommentsFeedProps) {
  if (!editor) return <div className="commentsfeed commentsfeed--empty">No script open.</div>;
  return <Feed editor={editor} onJump={onJump} />;
}

function Feed({ editor, onJump }: { editor: EditorView; onJump: CommentsFeedProps['onJump'] }) {
  const keys = useKeys();
  const list = useRef<HTMLDivElement>(null);
  const heading = useRef<HTMLHeadingElement>(null);
  const [filter, setFilter] = useState<CommentFilter>({ kind: 'all' });
  const menu = useMenu();
  const threads = useEditorValue(editor, (s) => commentsKey.getState(s)?.threads ?? [], (a, b) => a === b) ?? [];
  const storage = useEditorValue(editor, (s) => commentsKey.getState(s)?.storage, (a, b) => a === b);
  const request = useCommentFocus(editor, list, heading);
  const takesNew = storage ? !storage.marginRoom : false;
  const steps = useThreadEditing(editor, { takesNew, request });

  // A comment being made or answered here must be in view: back to all.
  const busyHere = takesNew && !!storage && (storage.composing || storage.replying);
  useEffect(() => {
    if (busyHere) setFilter({ kind: 'all' });
  }, [busyHere]);

  // The comment being read is scrolled into view.
  const focusPos = storage?.focusPos ?? null;
  useEffect(() => {
    if (focusPos === null) return;
    list.current?.querySelector('.commentsfeed__row.is-focused')?.scrollIntoView({ block: 'nearest' });
  }, [focusPos]);

  const authors = useMemo(() => feedAuthors(threads), [threads]);
  const shown = threads.filter((t) => matchesFilter(t, filter));
  const n = threads.length;
  const entries: MenuEntry[] = [
    { label: 'All Comments', checked: filter.kind === 'all', radio: true, onSelect: () => setFilter({ kind: 'all' }) },
    { label: 'To-dos', checked: filter.kind === 'todo', radio: true, onSelect: () => setFilter({ kind: 'todo' }) },
    ...(authors.length ? [{ kind: 'section', label: 'By author' } as const] : []),
    ...authors.map(
      (name): MenuEntry => ({
        label: name,
        checked: filter.kind === 'author' && filter.name === name,
        radio: true,
        onSelect: () => setFilter({ kind: 'author', name }),
      }),
    ),
  ];
  const jump = (e: PmCommentEntry, onWords: boolean) => onJump(e.pos, onWords);
  const wordsClick = (e: PmCommentEntry, ev: MouseEvent) => {
    const sel = window.getSelection();
    // A click that ended a selection of some of the words is a selection, not a jump.
    if (sel && !sel.isCollapsed && (ev.currentTarget as Node).contains(sel.anchorNode)) return;
    jump(e, true);
  };
  const saveChord = keys.keys('\u2318\u23ce');
  const addChord = keys.keys('\u2318\u2325M');

  return (
    <div className="commentsfeed" ref={list}>
      <div className="commentsfeed__header">
        <h2 className="commentsfeed__count" tabIndex={-1} ref={heading}>
          {n === 1 ? '1 comment' : `${n} comments`}
        </h2>
        <Button size="small" treatment="borderless" className="commentsfeed__filter" aria-label="Filter comments" aria-haspopup="menu" onClick={(e) => menu.openFrom(e.currentTarget, 'end')}>
          {filter.kind === 'all' ? 'All Comments' : filter.kind === 'todo' ? 'To-dos' : filter.name}
        </Button>
        {menu.anchor ? <Menu anchor={menu.anchor} entries={entries} onClose={menu.close} label="Filter comments" width={FILTER_MENU_WIDTH} /> : null}
      </div>
      {n === 0 ? (
        <p className="commentsfeed__empty">{`No comments yet. Select a line in the script and press ${addChord}, or type [[ where you want one.`}</p>
      ) : shown.length === 0 ? (
        <p className="commentsfeed__empty">Nothing matches this filter.</p>
      ) : (
        groupByHeading(shown).map((g, i) => (
          <section key={`${g.headingPos ?? 'front'}-${i}`} className="commentsfeed__group">
            <h3 className="commentsfeed__heading">{g.label}</h3>
            <ul className="commentsfeed__rows">
              {g.threads.map((t) => (
                <li
                  key={t.root.id}
                  className={`commentsfeed__row${storage?.focusPos === t.root.pos ? ' is-focused' : ''}`}
                  onMouseEnter={() => hoverComment(t.root.pos)(editor.state, editor.dispatch)}
                  onMouseLeave={() => hoverComment(null)(editor.state, editor.dispatch)}
                >
                  <ThreadView editor={editor} thread={t} steps={steps} saveChord={saveChord} onShow={(e) => jump(e, false)} onWordsClick={wordsClick} />
                </li>
              ))}
            </ul>
          </section>
        ))
      )}
    </div>
  );
}
