// The board's and the outline's gestures on the open script: each is written through the script's
// own line under its guard and shown only once it landed, so a gesture made while a save is out or
// a choice is up loses neither the gesture's words nor the typing.
import { addSceneToDoc, moveSceneInDoc, sameSceneOutline, setSceneSynopsis, type Doc, type MoveSide } from '../../fountain';
import { errorText } from '../../storage/error-text';
import type { RefusedSaves } from '../../storage/refused-saves';
import type { SaveProblem } from '../../storage/save-refusal';
import { commitPlay, scriptDataFor, withScriptData, type Card, type PlayFile } from '../../workspace/play-file';
import { reconcileCards, reorderSceneCards, toRecord, type SceneCard } from '../../workspace/scene-cards';
import type { VaultPort } from '../../workspace/vault-port';
import type { PlayFileCell } from './script-cards';
import type { Redo, ScriptSession } from './script-session';

export const CARD_NOT_SAVED = 'This play changed on disk \u2014 reopen it to see the change.';

export interface BoardChangesDeps {
  session: ScriptSession;
  vault: Pick<VaultPort, 'read' | 'write'>;
  playFile: PlayFileCell;
  refused: Pick<RefusedSaves, 'changeRefused'>;
  playId(): string | null;
  /** The cards as shown now, and showing new ones. */
  cards(): readonly SceneCard[];
  showCards(cards: SceneCard[]): void;
  say(message: string | SaveProblem): void;
  now(): number;
}

export class BoardChanges {
  constructor(private readonly deps: BoardChangesDeps) {}

  private get session(): ScriptSession {
    return this.deps.session;
  }

  private stamp(): string {
    return new Date(this.deps.now()).toISOString();
  }

  /** Moves the scene at `from` to `to` in the script on disk, joining `side`'s neighbour; true when it landed. */
  async reorderScene(from: number, to: number, side?: MoveSide): Promise<boolean> {
    const page = this.session.document;
    const base = this.deps.playFile.held();
    const rel = this.deps.playFile.path();
    const id = this.session.activeScriptId;
    const path = this.session.openPath;
    if (page === null || base === null || rel === null || id === null) return false;
    const moved = moveSceneInDoc(page, from, to, side);
    if (moved === page) return false;
    const redo: Redo = (now) => (sameSceneOutline(now, page) ? moveSceneInDoc(now, from, to, side) : null);
    let landed: string | null;
    try {
      landed = await this.session.writeBoardDoc(moved, redo);
    } catch (error) {
      this.deps.say(this.deps.refused.changeRefused(error, 'script', path));
      return false;
    }
    if (landed === null) return false;
    const playId = this.deps.playId();
    const sameScript = () => this.deps.playId() === playId && this.session.activeScriptId === id;
    try {
      // The cards travel with their scenes, so the next reconciliation infers nothing.
      const cards = reorderSceneCards(this.deps.cards(), from, to, moved);
      if (sameScript()) this.deps.showCards(cards);
      const answer = await commitPlay(
        this.deps.vault,
        rel,
        base,
        (prior) => {
          const play = prior ?? base.data;
          return withScriptData(play, id, { ...scriptDataFor(play, id), scenes: cards.map(toRecord) });
        },
        this.stamp(),
      );
      if (answer.status === 'ok' && this.deps.playId() === playId) this.session.cards.takeWritten(base, answer, false);
    } catch (error) {
      this.deps.say(errorText(error));
    }
    if (sameScript()) this.session.statusBySession();
    return true;
  }

  /** Sets the synopsis line of the scene at `ordinal`. */
  async editSynopsis(ordinal: number, text: string): Promise<boolean> {
    return this.scriptChange(
      (doc) => setSceneSynopsis(doc, ordinal, text),
      (page) => (now) => (sameSceneOutline(now, page) ? setSceneSynopsis(now, ordinal, text) : null),
    );
  }

  /** Appends an empty scene; its card arrives through the ordinary reconciliation. */
  async addScene(title?: string): Promise<boolean> {
    return this.scriptChange(
      (doc) => addSceneToDoc(doc, title ?? null),
      () => (now) => addSceneToDoc(now, title ?? null),
    );
  }

  private async scriptChange(change: (doc: Doc) => Doc, redoFor: (page: Doc) => Redo): Promise<boolean> {
    const page = this.session.document;
    const path = this.session.openPath;
    if (page === null || path === null) return false;
    const next = change(page);
    if (next === page) return false;
    try {
      const landed = await this.session.writeBoardDoc(next, redoFor(page));
      if (landed === null) return false;
      const shown = this.session.document;
      if (shown) await this.session.cards.refresh(shown);
      this.session.statusBySession();
      return true;
    } catch (error) {
      this.deps.say(this.deps.refused.changeRefused(error, 'script', path));
      return false;
    }
  }

  /** A card's colour or note, merged into whichever version of the play file the write meets. */
  async setCard(sceneId: string, partial: Partial<Card>): Promise<boolean> {
    const cell = this.deps.playFile;
    const base = cell.held();
    const rel = cell.path();
    const id = this.session.activeScriptId;
    if (base === null || rel === null || id === null) return false;
    const playId = this.deps.playId();
    const merge = (play: PlayFile): PlayFile => {
      const data = scriptDataFor(play, id);
      const scenes = data.scenes.map((r) => (r.id === sceneId ? { ...r, card: { ...r.card, ...partial } } : r));
      return withScriptData(play, id, { ...data, scenes });
    };
    try {
      const answer = await commitPlay(this.deps.vault, rel, base, (prior) => merge(prior ?? base.data), this.stamp());
      if (this.deps.playId() !== playId) return false;
      if (answer.status !== 'ok') {
        this.deps.say(CARD_NOT_SAVED);
        return false;
      }
      if (!this.session.cards.takeWritten(base, answer, false)) await cell.reread();
      const page = this.session.document;
      if (page && this.session.activeScriptId === id) {
        const held = cell.held()?.data ?? answer.data;
        this.deps.showCards(reconcileCards({ doc: page, prior: scriptDataFor(held, id) }).cards);
      }
      return true;
    } catch (error) {
      this.deps.say(errorText(error));
      return false;
    }
  }
}
