// The outline notes' words between the page and the store: born on the first real keystroke, saved
// after a pause, never replaced by a version that arrives while the writer types or a save is out.
import { AutosaveScheduler, DEFAULT_AUTOSAVE } from '../../storage/autosave';
import type { TimerHost } from '../../storage/timers';
import type { ParkedWords } from '../materials/buffers';

/** What the store may ask of an editor's buffer. */
export interface NotesBuffer {
  flush(): Promise<void>;
  unsaved(): string | null;
  words(): ParkedWords | null;
  page(): string;
}

export interface NotesPadDeps {
  timers: TimerHost;
  /** Saves `body` written on `base`; false when nothing was written. */
  save(body: string, base: string): Promise<boolean> | boolean;
  dirty(dirty: boolean): void;
  /** The words on the page were replaced. */
  show(text: string): void;
}

interface Sending {
  text: string;
  builtOn: string;
  done: Promise<void>;
}

export class NotesPad {
  latest: string;
  saved: string;
  base: string;
  sending: Sending | null = null;
  private readonly autosave: AutosaveScheduler;

  constructor(
    private readonly deps: NotesPadDeps,
    notes: string,
  ) {
    this.latest = this.saved = this.base = notes;
    this.autosave = new AutosaveScheduler(DEFAULT_AUTOSAVE, () => void this.save(), deps.timers);
  }

  get isDirty(): boolean {
    return this.latest !== this.saved;
  }

  type(text: string): void {
    this.latest = text;
    this.deps.dirty(this.isDirty);
    this.autosave.schedule();
  }

  save(): Promise<void> {
    this.autosave.cancel();
    // A look is never a write: the note is born on the first real keystroke.
    if (this.latest === this.saved) return this.sending?.done ?? Promise.resolve();
    const text = this.latest;
    const prevSaved = this.saved;
    const prevBase = this.base;
    this.saved = text;
    this.base = text;
    const done = (async () => {
      let landed: boolean;
      try {
        landed = (await this.deps.save(text, prevBase)) !== false;
      } catch {
        landed = false;
      }
      if (this.sending?.text === text) this.sending = null;
      if (!landed) {
        // Still unsaved, and still written on what they were.
        if (this.saved === text) this.saved = prevSaved;
        if (this.base === text) this.base = prevBase;
      }
      this.deps.dirty(this.isDirty);
    })();
    this.sending = { text, builtOn: prevBase, done };
    return done;
  }

  /** A version of the note from the store; `forced` when it must be taken whatever the page holds. */
  take(notes: string, forced: boolean): void {
    if (forced) return this.put(notes);
    if (this.sending === null && this.isDirty && notes === this.latest) {
      // The store confirming these words (a save landing late).
      this.saved = this.base = notes;
      this.deps.dirty(false);
      return;
    }
    if (notes === this.base) return;
    // Never over words being typed or sent: a version the writer did not write meets the choice instead.
    if (this.isDirty || this.sending !== null) return;
    this.put(notes);
  }

  private put(notes: string): void {
    this.autosave.cancel();
    this.latest = this.saved = this.base = notes;
    this.deps.show(notes);
    this.deps.dirty(false);
  }

  /** Words a scratchpad that went away left behind, on top of the store's `notes`. */
  adopt(parked: ParkedWords, notes: string): void {
    this.latest = parked.full;
    this.saved = notes;
    this.base = parked.base;
    this.deps.show(parked.full);
    this.deps.dirty(this.isDirty);
    if (this.isDirty) this.autosave.schedule();
  }

  buffer(): NotesBuffer {
    return {
      flush: () => this.save(),
      unsaved: () => (this.isDirty ? this.latest : null),
      words: () => this.words(),
      page: () => this.latest,
    };
  }

  words(): ParkedWords | null {
    if (this.isDirty) return { full: this.latest, base: this.base };
    // A save on its way counts as the version the words are written on.
    if (this.sending) return { full: this.sending.text, base: this.sending.text };
    return null;
  }

  /** Going away: what is unsaved is sent now, and the words are handed back for the next scratchpad. */
  leave(): ParkedWords | null {
    this.autosave.cancel();
    void this.save();
    return this.words();
  }
}

/** The collapsed section's one line: the first non-blank line, its "#" marks gone, cut at 89 characters. */
export function notesPeek(body: string): string {
  const line = body.split(/\r?\n/).find((l) => l.trim() !== '') ?? '';
  const text = line.replace(/^\s*#+\s*/, '').trim();
  return text.length > 90 ? `${text.slice(0, 89)}\u2026` : text;
}
