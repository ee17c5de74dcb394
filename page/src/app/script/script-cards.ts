// The play file's scene records of the open script, brought in line with its document after every
// save. Best effort: a card that cannot be written never blocks an open or a save.
import type { Doc } from '../../fountain';
import { commitPlay, scriptDataFor, withScriptData, type BinderItem, type Loaded, type PlayFile, type ScriptData } from '../../workspace/play-file';
import { reconcileCards, type SceneCard } from '../../workspace/scene-cards';
import type { VaultPort } from '../../workspace/vault-port';

/** Where the cards are shown; binding them to the scenes is the binder's own rule (scene-cards). */
export interface CardsPort {
  show(cards: SceneCard[]): void;
}

const reconcile = (doc: Doc, prior: ScriptData) => reconcileCards({ doc, prior });

/** The play file the workspace holds. */
export interface PlayFileCell {
  held(): Loaded<PlayFile> | null;
  /** Play-relative path of the play file. */
  path(): string | null;
  hold(loaded: Loaded<PlayFile>): void;
  /** Reads the play file from disk again and takes it up whole. */
  reread(): Promise<void>;
  showBinder?(binder: BinderItem[]): void;
  markReadOnly(): void;
}

export interface ScriptCardsDeps {
  vault: Pick<VaultPort, 'read' | 'write'>;
  cards?: CardsPort | undefined;
  playFile?: PlayFileCell | undefined;
  playId(): string | null;
  activeId(): string | null;
  readOnly(): boolean;
  now(): number;
}

export interface WrittenPlay {
  data: PlayFile;
  hash: string;
  over: string;
}

export class ScriptCards {
  private readonly listeners = new Set<() => void>();

  constructor(private readonly deps: ScriptCardsDeps) {}

  /** Told whenever the cards were shown anew: what is derived from them is recomputed. */
  onChange(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  }

  private shown(cards: SceneCard[]): void {
    this.deps.cards?.show(cards);
    for (const l of [...this.listeners]) l();
  }

  async refresh(doc: Doc): Promise<void> {
    const { playFile } = this.deps;
    const id = this.deps.activeId();
    const rel = playFile?.path() ?? null;
    const base = playFile?.held() ?? null;
    if (!playFile || id === null || rel === null || base === null) return;
    const playId = this.deps.playId();
    const samePlay = () => this.deps.playId() === playId;
    const sameScript = () => samePlay() && this.deps.activeId() === id;
    try {
      const first = reconcile(doc, scriptDataFor(base.data, id));
      this.shown(first.cards);
      if (!first.changed || this.deps.readOnly()) return;
      const answer = await commitPlay(
        this.deps.vault,
        rel,
        base,
        (prior) => {
          const play = prior ?? base.data;
          return withScriptData(play, id, reconcile(doc, scriptDataFor(play, id)).data);
        },
        new Date(this.deps.now()).toISOString(),
      );
      if (!samePlay()) return;
      if (answer.status === 'ok') {
        if (this.takeWritten(base, answer, false) && sameScript()) {
          this.shown(reconcile(doc, scriptDataFor(answer.data, id)).cards);
        }
      } else if (answer.status === 'read-only') playFile.markReadOnly();
      // Contended: never keep the failed expectation.
      else if (answer.data !== null) await playFile.reread();
    } catch {
      // Best effort.
    }
  }

  /** Guards against an older answer overtaking a newer outside version of the play file. */
  takeWritten(base: Loaded<PlayFile>, written: WrittenPlay, ownsBinder: boolean): boolean {
    const cell = this.deps.playFile;
    if (!cell) return false;
    const heldHash = cell.held()?.hash;
    const newest = heldHash === written.over || heldHash === written.hash;
    const rebased = !ownsBinder && written.over !== base.hash;
    if (!newest || rebased) {
      void cell.reread().catch(() => undefined);
      return false;
    }
    cell.hold({ data: written.data, hash: written.hash });
    if (ownsBinder) cell.showBinder?.(written.data.binder);
    return true;
  }
}
