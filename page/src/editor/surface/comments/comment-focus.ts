// Where focus goes after a comment step, once the surface has drawn again, and what is said:
// the named control on the comment asked for, else the surface's fallback, else the script.

import { useCallback, useEffect, useState, type RefObject } from 'react';
import type { EditorView } from 'prosemirror-view';
import { announce } from '../../../ui/announce/announce';
import { commentsKey } from '../../comments';
import type { CommentFocus } from './thread-editing';

export function remainingWords(action: string, count: boolean, n: number): string {
  if (!count) return `${action}.`;
  return `${action}. ${n} ${n === 1 ? 'comment' : 'comments'} remaining.`;
}

function withAttr(root: HTMLElement | null | undefined, name: string, value: string): HTMLElement | null {
  if (!root) return null;
  for (const el of root.querySelectorAll<HTMLElement>(`[${name}]`)) if (el.getAttribute(name) === value) return el;
  return null;
}

export function useCommentFocus(view: EditorView | null, container: RefObject<HTMLElement | null>, fallback?: RefObject<HTMLElement | null>) {
  const [pending, setPending] = useState<{ focus: CommentFocus; tick: number } | null>(null);

  useEffect(() => {
    if (!pending) return;
    const { focus } = pending;
    let target: HTMLElement | null = null;
    if (!focus.toScript && focus.id) {
      const holder = withAttr(container.current, 'data-message-id', focus.id);
      target = withAttr(holder, 'aria-label', focus.control ?? 'Edit comment');
    }
    if (!target && !focus.toScript) target = fallback?.current ?? null;
    if (target) target.focus();
    else view?.focus();
    const n = view ? (commentsKey.getState(view.state)?.threads.length ?? 0) : 0;
    announce(remainingWords(focus.action, focus.count !== false, n));
  }, [pending, container, fallback, view]);

  return useCallback((focus: CommentFocus) => setPending((p) => ({ focus, tick: (p?.tick ?? 0) + 1 })), []);
}
