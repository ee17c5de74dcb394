// The scratchpad above the outline: the play's outline note, written freely, saved after a pause
// and on leaving, with its own choice when another version of the note arrives.
import { useEffect, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { WINDOW_TIMERS, type TimerHost } from '../../storage/timers';
import { Button } from '../../ui/controls/Button';
import { NotesPad, notesPeek, type NotesBuffer } from './notes-pad';
import type { BufferLease } from '../materials/buffers';

export const NOTES_OPEN_KEY = 'vorlandine:outlineNotesOpen';

export interface NotesEditorProps {
  value: string;
  editable: boolean;
  onChange(text: string): void;
  onLeave(): void;
}

export interface OutlineNotesProps {
  notes: string;
  notesPath: string | null;
  onEditNotes(body: string, base: string): Promise<boolean> | boolean;
  onNotesDirty(dirty: boolean): void;
  notesReset: number;
  notesReady: boolean;
  notesGate: { theirs: string } | null;
  onResolveNotesGate(choice: 'mine' | 'theirs'): void;
  onRegisterNotesBuffer?(buffer: NotesBuffer): BufferLease;
  /** The Markdown page editor; a plain text box without it. */
  renderEditor?(props: NotesEditorProps): ReactNode;
  timers?: TimerHost;
}

function readOpen(): boolean {
  try {
    return localStorage.getItem(NOTES_OPEN_KEY) !== '0';
  } catch {
    return true;
  }
}

function writeOpen(open: boolean): void {
  try {
    localStorage.setItem(NOTES_OPEN_KEY, open ? '1' : '0');
  } catch {
    // Only a preference.
  }
}

export function OutlineNotes(props: OutlineNotesProps) {
  const live = useRef(props);
  live.current = props;
  const [text, setText] = useState(props.notes);
  const [open, setOpen] = useState(readOpen);
  const [pad] = useState(
    () =>
      new NotesPad(
        {
          timers: props.timers ?? WINDOW_TIMERS,
          save: (body, base) => live.current.onEditNotes(body, base),
          dirty: (d) => live.current.onNotesDirty(d),
          show: setText,
        },
        props.notes,
      ),
  );

  // The lease: parked words are taken before the first paint, and handed back on the way out.
  useLayoutEffect(() => {
    const lease = live.current.onRegisterNotesBuffer?.(pad.buffer()) ?? null;
    const parked = lease?.take() ?? null;
    if (parked) pad.adopt(parked, live.current.notes);
    return () => {
      const words = pad.leave();
      lease?.release(words);
    };
  }, [pad]);

  const firstReset = useRef(props.notesReset);
  useEffect(() => {
    const forced = props.notesReset !== firstReset.current;
    firstReset.current = props.notesReset;
    pad.take(props.notes, forced);
  }, [pad, props.notes, props.notesReset]);

  const toggle = () => {
    setOpen((o) => {
      writeOpen(!o);
      return !o;
    });
  };
  const peek = notesPeek(text);
  const editorProps: NotesEditorProps = {
    value: text,
    editable: props.notesReady,
    onChange: (next) => {
      setText(next);
      pad.type(next);
    },
    onLeave: () => void pad.save(),
  };
  return (
    <section className="outline-notes" aria-label="Outline notes" data-testid="outline-notes">
      <div className="outline-notes__head">
        <button type="button" className="outline-notes__toggle" aria-expanded={open} title={open ? 'Collapse notes' : 'Expand notes'} onClick={toggle}>
          <span className="outline-notes__chevron" aria-hidden="true">
            {open ? '\u25be' : '\u25b8'}
          </span>
          Outline notes
        </button>
        {props.notesPath ? <span className="outline-notes__path">{props.notesPath}</span> : null}
        {!open && peek !== '' ? <span className="outline-notes__peek">{peek}</span> : null}
      </div>
      {props.notesGate ? (
        <div className="outline-notes__gate" role="status">
          <span>These notes changed somewhere else while you were writing. Nothing has been overwritten.</span>
          <Button size="small" onClick={() => props.onResolveNotesGate('theirs')}>
            Use the other
          </Button>
          <Button size="small" treatment="primary" onClick={() => props.onResolveNotesGate('mine')}>
            Keep this one
          </Button>
        </div>
      ) : null}
      {open ? (
        <div className="outline-notes__body">
          {props.renderEditor ? (
            props.renderEditor(editorProps)
          ) : (
            <textarea
              className="board-field outline-notes__text"
              aria-label="Outline notes"
              placeholder="What might this play be? Write anything here."
              value={text}
              readOnly={!props.notesReady}
              onChange={(e) => editorProps.onChange(e.target.value)}
              onBlur={editorProps.onLeave}
            />
          )}
        </div>
      ) : null}
    </section>
  );
}
