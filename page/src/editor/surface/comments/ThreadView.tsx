// One conversation, drawn the same on a margin card and a feed row: each comment's author, its
// actions and its words, and the field that makes, changes or answers one. Every word here is
// the script's, drawn as text.

import { useEffect, useRef, type KeyboardEvent, type MouseEvent } from 'react';
import type { EditorView } from 'prosemirror-view';
import { commentNameInput, type CommentThread, type PmCommentEntry } from '../../../comments';
import { doomComment } from '../../comments';
import { Button } from '../../../ui/controls/Button';
import { IconButton } from '../../../ui/controls/IconButton';
import { CheckIcon, PencilIcon, ReplyIcon, ShowInScriptIcon, TrashIcon } from '../../../ui/icons/icons';
import { livePos, type ThreadSteps } from './thread-editing';

export interface ThreadViewProps {
  editor: EditorView;
  thread: CommentThread;
  steps: ThreadSteps;
  /** The feed's: show the comment in the script. */
  onShow?: (entry: PmCommentEntry) => void;
  /** A click on a comment's words. */
  onWordsClick?: (entry: PmCommentEntry, event: MouseEvent) => void;
  /** The chord that saves, as this system writes it. */
  saveChord?: string;
}

const stopPress = (e: MouseEvent) => e.stopPropagation();

function Composer({ steps, reply, isNew, label, saveChord }: { steps: ThreadSteps; reply: boolean; isNew: boolean; label: string; saveChord?: string }) {
  const text = useRef<HTMLTextAreaElement>(null);
  const withName = isNew || reply;
  // The writer's own act opened the field: it takes the focus.
  useEffect(() => {
    text.current?.focus();
  }, []);
  const save = reply ? steps.saveReply : steps.save;
  const cancel = reply ? steps.cancelReply : steps.cancel;
  const onTextKey = (e: KeyboardEvent) => {
    if (e.key === 'Enter' && (e.ctrlKey || e.metaKey)) {
      e.preventDefault();
      save();
    } else if (e.key === 'Escape') {
      e.preventDefault();
      e.stopPropagation();
      cancel();
    }
  };
  return (
    <div className="cthread__composer" onMouseDown={stopPress}>
      {withName ? (
        <input
          className="cthread__name"
          aria-label="Your name"
          placeholder="Your name"
          title="Signs your comments and replies. Leave it empty to add them unsigned."
          autoComplete="off"
          autoCorrect="off"
          spellCheck={false}
          value={steps.name}
          onChange={(e) => steps.setName(commentNameInput(e.target.value))}
          onKeyDown={(e) => {
            if (e.key === 'Enter') {
              e.preventDefault();
              text.current?.focus();
            } else if (e.key === 'Escape') {
              e.preventDefault();
              e.stopPropagation();
              cancel();
            }
          }}
        />
      ) : null}
      <textarea
        ref={text}
        className="cthread__field"
        rows={3}
        aria-label={label}
        placeholder={reply ? 'Reply\u2026' : 'Comment\u2026'}
        value={steps.draft}
        onChange={(e) => steps.setDraft(e.target.value)}
        onKeyDown={onTextKey}
      />
      <div className="cthread__buttons">
        <Button size="small" treatment="primary" title={saveChord} onClick={save}>
          {reply ? 'Reply' : 'Save'}
        </Button>
        <Button size="small" title="Esc" onClick={cancel}>
          Cancel
        </Button>
      </div>
    </div>
  );
}

function Message({ props, entry, first }: { props: ThreadViewProps; entry: PmCommentEntry; first: boolean }) {
  const { editor, thread, steps, onShow, onWordsClick, saveChord } = props;
  const open = steps.editingId === entry.id;
  const making = open && steps.isNew;
  const reply = !first;
  const p = entry.parsed;
  const author = p.author ?? (p.todo ? '' : reply ? 'Reply' : 'Comment');
  const resolveTip = thread.replies.length ? 'Resolve this comment and its replies. History keeps them.' : 'Resolve. History keeps it.';
  // Read at the event: a card kept while text above it moved holds the positions it was drawn with.
  const doom = (on: boolean) => doomComment(on ? (livePos(editor, thread.root.id) ?? null) : null)(editor.state, editor.dispatch);
  return (
    <div className={reply ? 'cthread__msg is-reply' : 'cthread__msg'} data-message-id={entry.id}>
      {making ? null : (
        <div className="cthread__head">
          <span className="cthread__author">{author}</span>
          {p.todo ? <span className="cthread__chip">todo</span> : null}
          {open ? null : (
            <span className="cthread__actions" onMouseDown={stopPress}>
              {first && onShow ? (
                <IconButton size="small" label="Show comment in the script" title="Show in the script" onClick={() => onShow(entry)}>
                  <ShowInScriptIcon />
                </IconButton>
              ) : null}
              {first ? (
                <IconButton size="small" label="Reply to comment" title="Reply" onClick={() => steps.beginReply(entry.id)}>
                  <ReplyIcon />
                </IconButton>
              ) : null}
              <IconButton size="small" label={reply ? 'Edit reply' : 'Edit comment'} title="Edit" onClick={() => steps.beginEdit(entry.id)}>
                <PencilIcon />
              </IconButton>
              {reply ? (
                <IconButton size="small" label="Delete reply" title="Delete this reply. History keeps it." onClick={() => steps.deleteReply(entry.id)}>
                  <TrashIcon />
                </IconButton>
              ) : (
                <IconButton
                  size="small"
                  label="Resolve comment"
                  title={resolveTip}
                  onClick={() => steps.resolve(entry.id)}
                  onMouseEnter={() => doom(true)}
                  onMouseLeave={() => doom(false)}
                  onFocus={() => doom(true)}
                  onBlur={() => doom(false)}
                >
                  <CheckIcon />
                </IconButton>
              )}
            </span>
          )}
        </div>
      )}
      {open ? (
        <Composer steps={steps} reply={false} isNew={steps.isNew} label={steps.isNew ? 'New comment' : reply ? 'Edit reply' : 'Edit comment'} saveChord={saveChord} />
      ) : p.body ? (
        <p className="cthread__body" onClick={onWordsClick ? (e) => onWordsClick(entry, e) : undefined}>
          {p.body}
        </p>
      ) : (
        <p className="cthread__body">
          <em>(empty)</em>
        </p>
      )}
    </div>
  );
}

export function ThreadView(props: ThreadViewProps) {
  const { thread, steps, saveChord } = props;
  return (
    <>
      <Message props={props} entry={thread.root} first />
      {thread.replies.map((r) => (
        <Message key={r.id} props={props} entry={r} first={false} />
      ))}
      {steps.replyingId === thread.root.id ? <Composer steps={steps} reply isNew={false} label="Reply" saveChord={saveChord} /> : null}
    </>
  );
}
