// The steps every comment surface takes, shared by the margin and the feed so the two can never
// treat a comment differently: making, changing, answering and resolving, each an ordinary edit
// of the script, each ending with a request for where focus goes and what is said.

import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import type { EditorView } from 'prosemirror-view';
import {
  addReply,
  cleanCommentName,
  commentDraft,
  deleteComment,
  resolveThread,
  saveCommentText,
  signComment,
  takeCommentOut,
  type CommentThread,
  type PmCommentEntry,
} from '../../../comments';
import { commentsKey, focusComment, recordOf, runCommentEdits } from '../../comments';
import { subscribeView } from '../../view-updates';
import { useSettings, useSettingsStore } from '../../../ui/settings/settings-context';

export interface ThreadEditing {
  /** The comment or reply whose words are open in a field, by runtime identity. */
  editingId: string | null;
  /** That comment was just made: its first save signs it. */
  isNew: boolean;
  /** The conversation being answered, by its first comment's identity. */
  replyingId: string | null;
  draft: string;
  /** The name field of a new comment or a reply. */
  name: string;
}

export interface CommentFocus {
  /** What happened, as spoken. */
  action: string;
  /** The comment to return to. */
  id?: string | null;
  /** The accessible name of the control on it that takes focus; "Edit comment" when not given. */
  control?: string;
  /** False: do not say how many comments are left. */
  count?: boolean;
  /** Go back to the script. */
  toScript?: boolean;
}

export interface ThreadSteps extends ThreadEditing {
  setDraft(draft: string): void;
  setName(name: string): void;
  focusThread(rootId: string): void;
  beginReply(rootId: string): void;
  beginEdit(id: string): void;
  save(): void;
  cancel(): void;
  saveReply(): void;
  cancelReply(): void;
  deleteReply(id: string): void;
  resolve(rootId: string): void;
}

const CLOSED: ThreadEditing = { editingId: null, isNew: false, replyingId: null, draft: '', name: '' };

/** Whether a surface is in the middle of something on this conversation. */
export function threadIsBusy(thread: CommentThread, editing: ThreadEditing): boolean {
  if (editing.replyingId === thread.root.id) return true;
  return editing.editingId !== null && [thread.root, ...thread.replies].some((e) => e.id === editing.editingId);
}

function entries(view: EditorView): PmCommentEntry[] {
  return commentsKey.getState(view.state)?.entries ?? [];
}

function threads(view: EditorView): CommentThread[] {
  return commentsKey.getState(view.state)?.threads ?? [];
}

const byId = (view: EditorView, id: string | null) => (id === null ? undefined : entries(view).find((e) => e.id === id));
const threadById = (view: EditorView, rootId: string | null) => (rootId === null ? undefined : threads(view).find((t) => t.root.id === rootId));

/** Where a conversation's first comment is now. */
export const livePos = (view: EditorView, rootId: string): number | undefined => threadById(view, rootId)?.root.pos;

export interface ThreadEditingOptions {
  /** This surface takes the script's requests to type a comment (the margin with room, else the feed). */
  takesNew: boolean;
  request: (focus: CommentFocus) => void;
}

export function useThreadEditing(view: EditorView | null, { takesNew, request }: ThreadEditingOptions): ThreadSteps {
  const [editing, setEditing] = useState<ThreadEditing>(CLOSED);
  const settings = useSettings();
  const store = useSettingsStore();
  const live = useRef(editing);
  live.current = editing;
  const defaultName = useRef(settings.commentName);
  defaultName.current = settings.commentName;

  const set = useCallback((next: ThreadEditing) => {
    live.current = next;
    setEditing(next);
  }, []);

  const keepName = useCallback(
    (typed: string): string => {
      const name = cleanCommentName(typed);
      if (name !== store.getSnapshot().commentName) store.update({ commentName: name });
      return name;
    },
    [store],
  );

  const focusThread = useCallback(
    (rootId: string) => {
      const t = view && threadById(view, rootId);
      if (view && t) focusComment(t.root.pos)(view.state, view.dispatch);
    },
    [view],
  );

  const beginReply = useCallback(
    (rootId: string) => {
      if (!view) return;
      set({ ...CLOSED, replyingId: rootId, name: defaultName.current });
      const t = threadById(view, rootId);
      // Focusing the conversation ends the script's request.
      if (t) {
        const s = commentsKey.getState(view.state)!.storage;
        if (s.focusPos !== t.root.pos || s.replying || s.composing) view.dispatch(view.state.tr.setMeta(commentsKey, { focusPos: t.root.pos, composing: false, replying: false }).setMeta('addToHistory', false));
      }
    },
    [view, set],
  );

  const beginEdit = useCallback(
    (id: string) => {
      if (!view) return;
      const e = byId(view, id);
      if (!e) return;
      focusComment(e.root)(view.state, view.dispatch);
      set({ ...CLOSED, editingId: id, draft: e.text });
    },
    [view, set],
  );

  // The script's request to type a comment, read from the editor itself: the surface's copy lags a frame.
  useEffect(() => {
    if (!view || !takesNew) return;
    const take = () => {
      const s = commentsKey.getState(view.state);
      if (!s || s.storage.focusPos === null || (!s.storage.composing && !s.storage.replying)) return;
      const t = s.threads.find((x) => x.root.pos === s.storage.focusPos);
      if (!t) return;
      const now = live.current;
      if (s.storage.replying) {
        if (now.replyingId !== t.root.id) beginReply(t.root.id);
      } else if (!(now.editingId === t.root.id && now.isNew)) {
        set({ ...CLOSED, editingId: t.root.id, isNew: true, name: defaultName.current });
      }
    };
    take();
    // Not inside the editor's own update: taking a reply is a transaction of its own.
    return subscribeView(view, () => queueMicrotask(() => !view.isDestroyed && take()));
  }, [view, takesNew, beginReply, set]);

  const cancel = useCallback(() => {
    if (!view) return;
    const now = live.current;
    const e = byId(view, now.editingId);
    set(CLOSED);
    if (now.isNew) {
      if (e) runCommentEdits(view, [takeCommentOut(recordOf(view.state.doc), e.pos, e.end)], { hoverPos: null, focusPos: null, composing: false, replying: false });
      request({ action: 'Comment discarded', toScript: true });
      return;
    }
    const reply = e ? e.root !== e.pos : false;
    request({ action: reply ? 'Reply edit cancelled' : 'Comment edit cancelled', id: now.editingId, control: reply ? 'Edit reply' : 'Edit comment', count: !reply });
  }, [view, set, request]);

  const deleteReply = useCallback(
    (id: string) => {
      if (!view) return;
      const e = byId(view, id);
      if (live.current.editingId === id) set(CLOSED);
      if (!e) return;
      const root = entries(view).find((x) => x.pos === e.root);
      runCommentEdits(view, [takeCommentOut(recordOf(view.state.doc), e.pos, e.end)]);
      request({ action: 'Reply deleted', id: root?.id ?? null, control: 'Reply to comment', count: false });
    },
    [view, set, request],
  );

  const resolve = useCallback(
    (rootId: string) => {
      if (!view) return;
      const all = threads(view);
      const i = all.findIndex((t) => t.root.id === rootId);
      if (i < 0) return;
      const now = live.current;
      if (threadIsBusy(all[i]!, now)) set(CLOSED);
      const next = all[i + 1] ?? all[i - 1] ?? null;
      runCommentEdits(view, resolveThread(recordOf(view.state.doc), all[i]!.root.pos), { doomedPos: null, hoverPos: null, focusPos: null, composing: false, replying: false });
      request({ action: 'Comment resolved', id: next?.root.id ?? null });
    },
    [view, set, request],
  );

  const save = useCallback(() => {
    if (!view) return;
    const now = live.current;
    const e = byId(view, now.editingId);
    if (!e) {
      set(CLOSED);
      request({ action: 'Comment is no longer here' });
      return;
    }
    const draft = commentDraft(now.draft);
    const reply = e.root !== e.pos;
    if (!draft) {
      if (now.isNew) return cancel();
      if (reply) return deleteReply(e.id);
      const t = threads(view).find((x) => x.root.id === e.id);
      if (!t || t.replies.length === 0) return resolve(e.id);
      // The first reply becomes the comment and inherits its stretch.
      const heir = t.replies[0]!.id;
      set(CLOSED);
      runCommentEdits(view, deleteComment(recordOf(view.state.doc), e.pos));
      request({ action: 'Comment deleted', id: heir });
      return;
    }
    const text = now.isNew ? signComment(draft, keepName(now.name)) : draft;
    set(CLOSED);
    runCommentEdits(view, saveCommentText(recordOf(view.state.doc), e.pos, text), now.isNew ? { focusPos: e.pos, composing: false, replying: false } : undefined);
    request({ action: reply ? 'Reply saved' : 'Comment saved', id: e.id, control: reply ? 'Edit reply' : 'Edit comment', count: !reply });
  }, [view, set, request, cancel, deleteReply, resolve, keepName]);

  const cancelReply = useCallback(() => {
    const rootId = live.current.replyingId;
    set(CLOSED);
    request({ action: 'Reply cancelled', id: rootId, control: 'Reply to comment', count: false });
  }, [set, request]);

  const saveReply = useCallback(() => {
    if (!view) return;
    const now = live.current;
    const t = threadById(view, now.replyingId);
    if (!t) {
      set(CLOSED);
      request({ action: 'Comment is no longer here' });
      return;
    }
    const draft = commentDraft(now.draft);
    if (!draft) return cancelReply();
    set(CLOSED);
    const r = addReply(recordOf(view.state.doc), t.root.pos, signComment(draft, keepName(now.name)));
    if (r) runCommentEdits(view, r.edits);
    request({ action: 'Reply added', id: t.root.id, control: 'Reply to comment', count: false });
  }, [view, set, request, cancelReply, keepName]);

  const setDraft = useCallback((draft: string) => set({ ...live.current, draft }), [set]);
  const setName = useCallback((name: string) => set({ ...live.current, name }), [set]);
  // One object while nothing is being edited: the cards drawn with it need not draw again.
  return useMemo(
    () => ({ ...editing, setDraft, setName, focusThread, beginReply, beginEdit, save, cancel, saveReply, cancelReply, deleteReply, resolve }),
    [editing, setDraft, setName, focusThread, beginReply, beginEdit, save, cancel, saveReply, cancelReply, deleteReply, resolve],
  );
}
