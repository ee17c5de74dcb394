// The Outline's notes section over the play's outline session: the scratchpad drawn from the
// session's state, its words typed on the prose editor, every save and choice handed back to it.
import { useSyncExternalStore } from 'react';
import { ProseEditor } from '../../prose/ProseEditor';
import { useKit } from '../../ui/kit-context';
import { OutlineNotes, type NotesEditorProps } from './OutlineNotes';
import type { OutlineSession } from '../materials/outline-session';

export interface OutlineNotesSectionProps {
  session: OutlineSession;
  /** A read-only play shows its notes and takes no words. */
  readOnly?: boolean;
  language?: string;
}

// A new string each time would never settle: the session's own counters say when anything moved.
function snapshotOf(session: OutlineSession): string {
  return [session.outlineBody, session.outlineNotePath ?? '', session.outlineLoading, session.outlineReset, session.outlineGate?.theirs ?? '\u0000'].join('\u0001');
}

export function OutlineNotesSection({ session, readOnly = false, language = 'en-US' }: OutlineNotesSectionProps) {
  const { keys } = useKit();
  useSyncExternalStore(
    session.subscribe,
    () => snapshotOf(session),
    () => snapshotOf(session),
  );
  const renderEditor = (p: NotesEditorProps) => (
    <div className="outline-notes__page">
      <ProseEditor markdown={p.value} onChange={p.onChange} onBlur={p.onLeave} editable={p.editable} language={language} mac={keys.style !== 'pc'} />
    </div>
  );
  return (
    <OutlineNotes
      notes={session.outlineBody}
      notesPath={session.outlineNotePath}
      onEditNotes={(body, base) => session.saveOutlineNote(body, base)}
      onNotesDirty={(dirty) => session.setOutlineDirty(dirty)}
      notesReset={session.outlineReset}
      notesReady={!session.outlineLoading && !readOnly}
      notesGate={session.outlineGate}
      onResolveNotesGate={(choice) => void session.resolveOutlineGate(choice)}
      onRegisterNotesBuffer={(buffer) => session.registerOutlineBuffer(buffer)}
      renderEditor={renderEditor}
    />
  );
}
