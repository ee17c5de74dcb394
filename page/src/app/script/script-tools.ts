// The rest of what the workspace does with the open script: jumps, the play's language and format,
// the title page and cast list (in the script's front matter, written by autosave), the speakers
// kept off the cast page, the page view preference, and the hand-off to the exporters.
import type { CharacterEntry, Doc, FrontMatter } from '../../fountain';
import type { FormatSpec } from '../../format';
import { layoutDoc, paginateDoc, relayoutDoc, relayoutGoesOn, scenePagesIn, type DocLayout, type LayoutResult, type ScenePageMap } from '../../layout';
import type { ExportFileType, TelemetryEvent } from '../../storage/records';
import type { TimerHost } from '../../storage/timers';
import { errorText } from '../../storage/error-text';
import { logged } from '../../editor/work-log';
import { canonicalLanguage, commitPlay, DEFAULT_PLAY_LANGUAGE, scriptDataFor, withScriptData, type PlayFile } from '../../workspace/play-file';
import { computeAppearances, computeWeights, detectNewSpeakers, type CharacterWeight, type SceneAppearance } from '../../workspace/cast';
import type { SceneCard } from '../../workspace/scene-cards';
import type { VaultPort } from '../../workspace/vault-port';
import { formatForReports } from '../../diagnostics';
import type { ExportArgs, ExportOptions, ExportRenderers } from '../export-engine/handoff';
import type { PlayFileCell, ScriptCards } from './script-cards';
import type { LayoutMeta, ScriptSession, ScriptView } from './script-session';

export const FORMAT_NOT_SAVED = 'This play changed on disk \u2014 the format choice wasn\'t saved.';
export const PLAY_CHANGED = 'This play changed on disk \u2014 reopen it to see the change.';
export const TITLE_PAGE_OTHER_SCRIPT = 'Another script opened before the title page was saved, so nothing was changed.';
export const PAGE_VIEW_KEY = 'vorlandine:pageView';

export interface ScriptToolsDeps {
  session: ScriptSession;
  cards: ScriptCards;
  vault: Pick<VaultPort, 'read' | 'write'>;
  playFile: PlayFileCell;
  generation(): number;
  readOnly(): boolean;
  format(): FormatSpec;
  formatId(): string;
  /** Shows a format at once, before it is saved. */
  showFormat(id: string): void;
  /** Everything derived from the play's language reads it again. */
  languageChanged?(): void;
  say(message: string | null): void;
  notice(text: string): void;
  timers: TimerHost;
  storage(): Storage | null;
  renderers?: () => Promise<ExportRenderers>;
  exporter: {
    saveFile(suggestedName: string, bytes: Uint8Array, type?: ExportFileType): Promise<string | null>;
    print(jobTitle: string, bytes: Uint8Array): Promise<void>;
  };
  record(event: TelemetryEvent): void;
  changed(): void;
}

export function readPageView(storage: Storage | null): boolean {
  try {
    return storage?.getItem(PAGE_VIEW_KEY) !== '0';
  } catch {
    return true;
  }
}

export class ScriptTools {
  private hidden: string[] = [];
  private weights = new Map<string, CharacterWeight>();
  /** The document the weights were counted in: the cast's look-up after a save reads them again. */
  private weightsOf: Doc | null = null;
  private pages: ScenePageMap | null = null;
  private layout: DocLayout | null = null;
  private paginated: boolean;
  private busyExporting = false;

  constructor(private readonly deps: ScriptToolsDeps) {
    this.paginated = readPageView(deps.storage());
    // The hidden list and the cast follow the cards, which change after every save.
    deps.cards.onChange(() =>
      logged('cards-derive', () => {
        this.recompute();
        this.followCastHidden();
        this.addNewSpeakers();
      }),
    );
  }

  /** The size of each part, recomputed when the cards change (after every save). */
  get castWeights(): ReadonlyMap<string, CharacterWeight> {
    return this.weights;
  }
  /** Where each scene sits in the paginated script; also recomputed when the format or the layout meta change. */
  get scenePages(): ScenePageMap | null {
    return this.pages;
  }
  /** For each upper-case cue, the scenes it speaks in. */
  castAppearances(cards: readonly SceneCard[] = []): Map<string, SceneAppearance[]> {
    return computeAppearances(this.deps.session.document, cards);
  }

  /** Derived, never stored. */
  recompute(): void {
    const doc = this.deps.session.document;
    this.weights = logged('cards-weights', () => computeWeights(doc));
    this.weightsOf = doc;
    try {
      // Recomputed at every save while the writer types: the layout goes on from the last one.
      const spec = this.deps.format();
      const meta = this.deps.session.layoutMeta;
      // The page view has most often laid these very words out at the last pause: go on from its layout.
      const shown = this.editor()?.pageLayout?.() ?? null;
      const from = shown && relayoutGoesOn(shown, spec, meta) ? shown : this.layout;
      this.layout = logged('cards-layout', () => (doc ? (from ? relayoutDoc(from, doc, spec, meta) : layoutDoc(doc, spec, meta)) : null));
      this.pages = logged('cards-pages', () => (doc && this.layout ? scenePagesIn(doc, this.layout.result) : null));
    } catch {
      this.layout = null;
      this.pages = null;
    }
    logged('cards-shell', () => this.deps.changed());
  }

  get castHidden(): readonly string[] {
    return this.hidden;
  }
  get pageView(): boolean {
    return this.paginated;
  }
  get exporting(): boolean {
    return this.busyExporting;
  }

  // Navigation shows the editor first and works a turn later, once the pane can measure.
  private inEditor(work: () => void): void {
    this.deps.session.setView('editor' satisfies ScriptView);
    this.deps.timers.set(work, 0);
  }

  openScene(ordinal: number): void {
    this.inEditor(() => {
      const editor = this.editor();
      if (!editor) return;
      const blocks = editor.blocks();
      const boundary = blocks.some((b) => b.type === 'scene') ? 'scene' : 'sceneHeading';
      const target = blocks.filter((b) => b.type === boundary)[ordinal];
      if (!target) return;
      editor.focusAt(target.pos, true);
      editor.scrollToCentre(target.pos + 1);
    });
  }

  openComment(pos: number, fromWords: boolean, feedSelection: () => boolean = () => false): void {
    this.inEditor(() => {
      const editor = this.editor();
      if (!editor || !editor.hasNodeAt(pos)) return;
      const target = editor.commentTarget?.(pos) ?? pos;
      // The second click of a double-click selects a word in the feed: leave it be.
      if (!(fromWords && feedSelection())) editor.focusAt(target);
      editor.scrollToCentre(target);
      editor.focusComment?.(pos);
    });
  }

  openFind(replace: boolean): void {
    this.inEditor(() => this.editor()?.openFind?.(replace));
  }

  private editor() {
    return this.deps.session.currentEditor;
  }

  private sameScript(forScript: string, generation: number): boolean {
    return generation === this.deps.generation() && this.deps.session.openScriptKey === forScript;
  }

  async savePlayLanguage(value: string, forScript: string): Promise<boolean> {
    const language = canonicalLanguage(value);
    const held = this.deps.playFile.held();
    const rel = this.deps.playFile.path();
    const generation = this.deps.generation();
    if (language === null || held === null || rel === null || !this.sameScript(forScript, generation)) return false;
    if (language === (canonicalLanguage(held.data.settings.language) ?? DEFAULT_PLAY_LANGUAGE)) return true;
    if (this.deps.readOnly()) return false;
    try {
      const answer = await commitPlay(this.deps.vault, rel, held, (prior) => withSettings(prior ?? held.data, { language }), this.nowIso());
      if (!this.sameScript(forScript, generation) || answer.status !== 'ok') return false;
      this.deps.cards.takeWritten(held, answer, false);
      this.deps.languageChanged?.();
      return true;
    } catch {
      return false;
    }
  }

  async setFormat(id: string): Promise<void> {
    this.deps.showFormat(id);
    const held = this.deps.playFile.held();
    const rel = this.deps.playFile.path();
    if (held === null || rel === null) return;
    const playId = held.data.id;
    try {
      const answer = await commitPlay(this.deps.vault, rel, held, (prior) => withSettings(prior ?? held.data, { format: id }), this.nowIso());
      if (this.deps.playFile.held()?.data.id !== playId) return;
      if (answer.status === 'ok') this.deps.cards.takeWritten(held, answer, false);
      else this.deps.say(FORMAT_NOT_SAVED);
    } catch (error) {
      this.deps.say(errorText(error));
    }
  }

  saveFrontMatter(frontMatter: FrontMatter, forScript?: string): boolean {
    if (forScript !== undefined && forScript !== this.deps.session.openScriptKey) {
      this.deps.say(TITLE_PAGE_OTHER_SCRIPT);
      return false;
    }
    this.deps.session.takeFrontMatter(frontMatter);
    return true;
  }

  patchFrontMatter(patch: Partial<FrontMatter>, forScript: string): boolean {
    return this.saveFrontMatter({ ...this.deps.session.frontMatter, ...patch }, forScript);
  }

  saveCharacters(entries: CharacterEntry[]): boolean {
    const { characters: _old, ...rest } = this.deps.session.frontMatter;
    return this.saveFrontMatter(entries.length ? { ...rest, characters: entries } : rest);
  }

  /** The hidden list follows the play file's record whenever the cards change. */
  followCastHidden(): boolean {
    const held = this.deps.playFile.held();
    const id = this.deps.session.activeScriptId;
    const next = held && id ? [...(scriptDataFor(held.data, id).castHidden ?? [])] : [];
    if (next.join('\n') === this.hidden.join('\n')) return false;
    this.hidden = next;
    this.deps.changed();
    return true;
  }

  hideFromCast(name: string): Promise<void> {
    const key = name.trim().toUpperCase();
    if (!key) return Promise.resolve();
    return this.commitHidden((list) => (list.includes(key) ? list : [...list, key]).sort());
  }

  unhideFromCast(name: string): Promise<void> {
    const key = name.trim().toUpperCase();
    return this.commitHidden((list) => list.filter((n) => n !== key));
  }

  private async commitHidden(change: (list: string[]) => string[]): Promise<void> {
    const held = this.deps.playFile.held();
    const rel = this.deps.playFile.path();
    const id = this.deps.session.activeScriptId;
    if (held === null || rel === null || id === null) return;
    const playId = held.data.id;
    try {
      const answer = await commitPlay(
        this.deps.vault,
        rel,
        held,
        (prior) => {
          const play = prior ?? held.data;
          const data = scriptDataFor(play, id);
          return withScriptData(play, id, { ...data, castHidden: change([...(data.castHidden ?? [])]) });
        },
        this.nowIso(),
      );
      if (this.deps.playFile.held()?.data.id !== playId) return;
      if (answer.status !== 'ok') {
        this.deps.say(PLAY_CHANGED);
        return;
      }
      if (this.deps.cards.takeWritten(held, answer, false) && this.deps.session.activeScriptId === id) this.followCastHidden();
    } catch (error) {
      this.deps.say(errorText(error));
    }
  }

  /**
   * A speaker who says something and is not listed joins the cast, and a name the program listed
   * leaves it once no cue speaks it. Run when the weights, the hidden list or read-only change. The
   * program's names are shown and printed but never written: the file changes only for the writer.
   */
  addNewSpeakers(): void {
    const { session, playFile } = this.deps;
    const doc = session.document;
    const id = session.activeScriptId;
    if (!doc || !session.documentSession || this.deps.readOnly() || id === null) return;
    const listed = session.frontMatter.characters ?? [];
    // The file as it is now: the rendered list lags and would bring back a speaker just hidden.
    const held = playFile.held();
    const hidden = held ? (scriptDataFor(held.data, id).castHidden ?? []) : [];
    const weights = this.weightsOf === doc ? this.weights : computeWeights(doc);
    const speaks = (name: string) => (weights.get(name.trim().toUpperCase())?.lines ?? 0) > 0 && !hidden.includes(name.trim().toUpperCase());
    const ours = session.listedByProgram;
    const kept = listed.filter((c) => c.description !== undefined || !ours.has(c.name) || speaks(c.name));
    const fresh = detectNewSpeakers(
      kept.map((c) => c.name),
      weights,
      hidden,
    ).filter((name) => (weights.get(name)?.lines ?? 0) > 0);
    if (fresh.length === 0 && kept.length === listed.length) return;
    session.takeProgramCast([...kept, ...fresh.map((name) => ({ name }))], fresh);
  }

  setPaginated(on: boolean): void {
    this.paginated = on;
    try {
      this.deps.storage()?.setItem(PAGE_VIEW_KEY, on ? '1' : '0');
    } catch {
      // A chrome preference that cannot be stored is not worth a word.
    }
    this.deps.changed();
  }

  /** The same call the export makes, on the buffer as it is, so the preview never lags the script. */
  async layoutForExport(sidesFor?: string | null, anonymous = false): Promise<LayoutResult | null> {
    const doc = this.deps.session.document;
    if (!doc || this.deps.session.openPath === null) return null;
    const args = await this.exportArgs({ sidesFor: sidesFor ?? null, anonymous });
    if (!args) return null;
    return paginateDoc(args.doc, args.format, args.meta);
  }

  async exportScript(options: ExportOptions): Promise<void> {
    const printing = options.to === 'print';
    const type: ExportFileType = printing ? 'pdf' : (options.type ?? 'pdf');
    const session = this.deps.session;
    const path = session.openPath;
    if (!session.document || path === null) {
      this.deps.say(printing ? 'No script open to print.' : 'No script open to export.');
      return;
    }
    this.busyExporting = true;
    this.deps.changed();
    try {
      await session.landOpenScript();
      const renderers = await this.renderers();
      const sidesFor = options.sidesFor?.trim() ? options.sidesFor.trim().toUpperCase() : null;
      const pages = options.pages ?? null;
      const file = path.slice(path.lastIndexOf('/') + 1);
      // The play's folder before the name: the save dialog opens there.
      const folder = path.lastIndexOf('/') > 0 ? `${path.slice(0, path.lastIndexOf('/'))}/` : '';
      const name = renderers.fileName({
        scriptName: file.replace(/\.fountain$/i, ''),
        scriptTitle: session.scriptTitle,
        meta: { ...session.layoutMeta, frontMatter: session.frontMatter },
        sidesFor,
        pages,
        anonymous: options.anonymous === true,
      });
      const args = await this.exportArgs({ sidesFor, anonymous: options.anonymous === true, front: options.front ?? [], pages }, renderers);
      if (!args) return;
      if (type === 'docx' || type === 'odt') {
        const saved = await this.deps.exporter.saveFile(`${folder}${name}.${type}`, await renderers.wordProcessor(type, args), type);
        if (saved) this.deps.notice(`Exported ${saved}`);
      } else if (printing) {
        await this.deps.exporter.print(name, await renderers.pdf(args));
      } else {
        const saved = await this.deps.exporter.saveFile(`${folder}${name}.pdf`, await renderers.pdf(args), 'pdf');
        if (saved) {
          this.deps.notice(`Exported ${saved}`);
          this.deps.record({ name: 'pdf_exported', kind: sidesFor ? 'sides' : pages && pages.length ? 'range' : 'whole', format: formatForReports(this.deps.formatId()) });
        }
      }
    } catch (error) {
      const text = errorText(error);
      this.deps.say(printing ? `Printing failed: ${text}` : type === 'docx' ? `.docx export failed: ${text}` : type === 'odt' ? `.odt export failed: ${text}` : `PDF export failed: ${text}`);
    } finally {
      this.busyExporting = false;
      this.deps.changed();
    }
  }

  private async renderers(): Promise<ExportRenderers> {
    if (!this.deps.renderers) throw new Error('Exporting is not available in this window.');
    return this.deps.renderers();
  }

  private async exportArgs(
    o: { sidesFor: string | null; anonymous: boolean; front?: ExportArgs['front']; pages?: number[] | null },
    given?: ExportRenderers,
  ): Promise<ExportArgs | null> {
    const session = this.deps.session;
    const doc = session.document;
    if (!doc) return null;
    const needs = o.sidesFor !== null || o.anonymous;
    const renderers = given ?? (needs ? await this.renderers() : null);
    const fallbackTitle = session.layoutMeta.title || session.scriptTitle;
    const meta: LayoutMeta = o.anonymous && renderers ? renderers.anonymousMeta(session.layoutMeta, fallbackTitle) : session.layoutMeta;
    const base: FrontMatter = { ...session.frontMatter, title: session.frontMatter.title || fallbackTitle };
    const frontMatter = o.anonymous && renderers ? (renderers.anonymousFrontMatter(base, fallbackTitle) ?? {}) : base;
    const held = this.deps.playFile.held();
    return {
      doc: o.sidesFor !== null && renderers ? renderers.sides(doc, o.sidesFor) : doc,
      format: this.deps.format(),
      meta,
      language: canonicalLanguage(held?.data.settings.language) ?? DEFAULT_PLAY_LANGUAGE,
      frontMatter,
      front: o.front ?? [],
      pages: o.pages ?? null,
      // Searched for in the finished copy, whatever the reading of the play.
      ...(o.anonymous && renderers ? { withhold: renderers.identityOf(session.frontMatter, session.layoutMeta.author) } : {}),
    };
  }

  private nowIso(): string {
    return new Date(this.deps.timers.now()).toISOString();
  }
}

function withSettings(play: PlayFile, patch: Partial<PlayFile['settings']>): PlayFile {
  return { ...play, settings: { ...play.settings, ...patch } };
}
