// The one store of every open sheet: what its file held when last read or written, the hash a save
// must assert, the choice raised when it changed elsewhere, the words editors left behind and the
// saves that never landed. A save lands only against the version it was written on, and a change
// from outside never replaces unsaved words.
import { matchingPath } from '../../storage/path-key';
import { errorText } from '../../storage/error-text';
import type { VersionEntry } from '../../storage/records';
import type { RecoveryBuffer } from '../../storage/recovery-snapshots';
import { sheetKey, type RefusedSaves } from '../../storage/refused-saves';
import { saveProblem, subjectOf, type SaveProblem } from '../../storage/save-refusal';
import { VaultWriteError } from '../../storage/vault-write-error';
import type { VersionReason } from '../../storage/writing-versions';
import { parseTags, setField, split, withFrontMatter } from '../../materials/header';
import { builtOn, rememberFailed, type FailedSaves } from '../../materials/save-chain';
import { titleOf, type BinderItem } from '../../workspace/binder-tree';
import type { DocumentScope, KeptDocument, MaterialSettlement, MaterialsSettler, OwnWriteGuard } from '../saving/scope';
import type { SaveStatus } from '../saving/settled';
import { quoted, unsavedTexts, type BufferLease, type MaterialBuffer, type ParkedWords } from './buffers';
import { oneAtATime } from '../saving/line';
import { OpenFile, type ExternalChangeDecision } from '../saving/open-file';

export interface MaterialRecord {
  path: string;
  hash: string;
  content: string;
  keepMine: boolean;
}

export interface OpenMaterial {
  item: BinderItem;
  content: string;
  reset: number;
}

export interface MaterialGate {
  path: string;
  theirs: string;
  hash: string;
}

/** What Versions shows and restores for one document. */
export interface VersionsTarget {
  title: string;
  list(): Promise<VersionEntry[]>;
  read(name: string): Promise<string>;
  current(): string;
  restore(name: string): Promise<boolean>;
}

/** What the workspace gives the sheets' store. */
export interface DocumentHost {
  /** The current document scope: reads and writes fail once the play is gone. */
  scope(): DocumentScope;
  bufferGeneration(): number;
  /** Runs the unsaved-work beacon. */
  beacon(): void;
  /** Asks for recovery copies now. */
  captureRecovery(): void;
  status(status: SaveStatus): void;
  say(message: string | SaveProblem | null): void;
  preserve(name: string): void;
  refused: RefusedSaves;
  /** Keeps a version of a document; throws when it cannot. */
  keepVersion(id: string, reason: VersionReason, content: string): Promise<string>;
  listVersions(id: string): Promise<VersionEntry[]>;
  readVersion(id: string, name: string): Promise<string>;
  keepWritingVersion(id: string, content: string, before: string | null): void;
  baseline?(path: string, content: string): void;
  playFolder(): string;
  /** Something the screens show changed. */
  changed(): void;
}

export interface MaterialHost extends DocumentHost {
  activeRow(id: string): void;
}

interface Sheet {
  /** The sheet's file under the one engine: its path, hash, the text that hash belongs to. */
  file: OpenFile | null;
  /** The writer chose their words over another version: the next save goes over it, once. */
  keepMine: boolean;
  open: OpenMaterial | null;
  buffers: Set<MaterialBuffer>;
  parked: ParkedWords[];
  failed: FailedSaves;
  gate: MaterialGate | null;
  pending: boolean;
  generation: number;
}

const bodyOf = (content: string) => split(content).body;
const recordOf = (s: Sheet | undefined): MaterialRecord | null =>
  s?.file ? { path: s.file.path, hash: s.file.hash ?? '', content: s.file.onDisk ?? '', keepMine: s.keepMine } : null;
const headerOf = (content: string) => split(content).header;

export class MaterialSessions implements MaterialsSettler {
  private readonly sheets = new Map<string, Sheet>();
  private readonly line = oneAtATime();
  private readonly listeners = new Set<() => void>();
  private readonly host: MaterialHost;

  constructor(host: MaterialHost) {
    this.host = {
      ...host,
      changed: () => {
        host.changed();
        for (const l of [...this.listeners]) l();
      },
    };
  }

  /** Called whenever what the sheets' panes show may have changed. */
  subscribe = (listener: () => void): (() => void) => {
    this.listeners.add(listener);
    return () => this.listeners.delete(listener);
  };

  // --- reading the store ---------------------------------------------------------------------

  openMaterials(): OpenMaterial[] {
    return [...this.sheets.values()].flatMap((s) => (s.open ? [s.open] : []));
  }
  openMaterialOf(id: string): OpenMaterial | null {
    return this.sheets.get(id)?.open ?? null;
  }
  gateOf(id: string): MaterialGate | null {
    return this.sheets.get(id)?.gate ?? null;
  }
  record(id: string): MaterialRecord | null {
    return recordOf(this.sheets.get(id));
  }
  paths(): string[] {
    return [...this.sheets.values()].flatMap((s) => (s.file ? [s.file.path] : []));
  }
  hasGate(id: string): boolean {
    return this.gateOf(id) !== null;
  }
  idForMaterialPath(path: string): string | null {
    const byPath = new Map<string, string>();
    for (const [id, s] of this.sheets) if (s.file) byPath.set(s.file.path, id);
    const found = matchingPath(path, byPath.keys());
    return found === undefined ? null : byPath.get(found)!;
  }
  unsavedTextsOf(id: string): string[] {
    const s = this.sheets.get(id);
    return s ? unsavedTexts(s.buffers, s.parked, s.file?.onDisk ?? null) : [];
  }
  materialUnsaved(id: string): boolean {
    const s = this.sheets.get(id);
    return !!s && (s.parked.length > 0 || [...s.buffers].some((b) => b.unsaved() !== null));
  }
  unsafe(): boolean {
    for (const [id, s] of this.sheets) if (s.gate || this.materialUnsaved(id)) return true;
    return false;
  }

  private sheet(id: string): Sheet {
    let s = this.sheets.get(id);
    if (!s) {
      s = { file: null, keepMine: false, open: null, buffers: new Set(), parked: [], failed: new Map(), gate: null, pending: false, generation: this.host.bufferGeneration() };
      this.sheets.set(id, s);
    }
    return s;
  }

  private beacon(): void {
    this.host.beacon();
    this.host.changed();
  }

  private titleOf(id: string): string {
    const s = this.sheets.get(id);
    return s?.open ? titleOf(s.open.item) : s?.file ? titleOf({ path: s.file.path }) : '';
  }

  /** Editors without unsaved words take `content`; with `force`, every editor does. */
  private show(s: Sheet, content: string, force: boolean): void {
    // Each editor keeps its unsaved words over a new content unless the reset counter moves.
    if (s.open) s.open = { ...s.open, content, reset: s.open.reset + (force ? 1 : 0) };
  }

  // --- opening -------------------------------------------------------------------------------

  async openMaterial(item: BinderItem): Promise<void> {
    if (!item.path) return;
    const existing = this.sheets.get(item.id);
    // Two panes of one sheet share one record and one hash instead of racing each other's saves.
    if (existing?.open || existing?.pending) {
      if (existing.open) this.host.activeRow(item.id);
      return;
    }
    const scope = this.host.scope();
    const generation = this.host.bufferGeneration();
    const s = this.sheet(item.id);
    s.pending = true;
    try {
      const read = await scope.io.read(item.path);
      if (!scope.isCurrent() || generation !== this.host.bufferGeneration() || this.sheets.get(item.id) !== s) return;
      // Every sheet's writes share the store's one line; words in an editor or parked count as unsaved.
      s.file = this.openFile(item.id, item.path, read, scope);
      s.keepMine = false;
      this.host.baseline?.(item.path, read.content);
      s.open = { item, content: read.content, reset: s.open?.reset ?? 0 };
      this.host.activeRow(item.id);
      this.host.status('saved');
    } catch (e) {
      if (scope.isCurrent()) this.host.say(errorText(e));
      if (!s.file && !s.open) this.sheets.delete(item.id);
    } finally {
      s.pending = false;
      this.host.changed();
    }
  }

  /**
   * A sheet's file under the engine: its words are every editor's and every parked text, kept in the
   * sheet's Versions; its recovery copies are the store's, taken on the workspace's cadence and
   * asked for at once when a write could not land.
   */
  private openFile(id: string, path: string, read: { content: string; hash: string }, scope: DocumentScope): OpenFile {
    return new OpenFile(scope.io, path, read, {
      line: this.line,
      holds: () => this.materialUnsaved(id),
      unsaved: () => this.unsavedTextsOf(id),
      keeper: {
        version: (reason, content) => this.host.keepVersion(id, reason, content),
        preserved: (name) => this.host.preserve(name),
        recovery: {
          follow: () => undefined,
          now: async () => {
            this.host.captureRecovery();
            return false;
          },
          drop: () => this.host.captureRecovery(),
        },
      },
    });
  }

  // --- writing -------------------------------------------------------------------------------

  saveMaterial(id: string, fullContent: string, base?: string): Promise<boolean> {
    const scope = this.host.scope();
    return this.line(() => this.write(id, fullContent, base, scope));
  }

  private refuse(s: Sheet, sent: string, base: string | undefined): false {
    if (base !== undefined) rememberFailed(s.failed, sent, base);
    this.host.captureRecovery();
    return false;
  }

  private raise(s: Sheet, gate: MaterialGate): void {
    s.gate = gate;
    this.host.status('conflict');
    this.host.changed();
  }

  private async write(id: string, fullContent: string, base: string | undefined, scope: DocumentScope): Promise<boolean> {
    const s = this.sheets.get(id);
    const file = s?.file;
    if (!scope.isCurrent() || !s || !file) return false;
    const sent = fullContent;
    if (s.gate) return this.refuse(s, sent, base);
    const record = recordOf(s)!;
    if (fullContent === record.content) {
      // A save that landed while another editor took over its words.
      s.parked = s.parked.filter((p) => p.full !== sent);
      s.failed.delete(sent);
      this.beacon();
      return true;
    }
    let full = fullContent;
    if (base !== undefined && !record.keepMine) {
      const root = builtOn(base, record.content, s.failed);
      if (root !== record.content) {
        const onlyHeaderMoved = bodyOf(root) === bodyOf(record.content) && headerOf(fullContent) === headerOf(root);
        if (!onlyHeaderMoved) {
          this.raise(s, { path: record.path, theirs: record.content, hash: record.hash });
          return this.refuse(s, sent, base);
        }
        full = withFrontMatter(headerOf(record.content), bodyOf(fullContent));
      }
    }
    this.host.status('saving');
    let answer: { status: string; hash: string };
    try {
      // Already in the sheets' line: the write goes out now, under the engine's guard.
      answer = (await file.writeNow(() => full))!.outcome;
    } catch (e) {
      if (scope.isCurrent()) {
        if (e instanceof VaultWriteError) this.host.refused.saveRefused(sheetKey(id), e, subjectOf('document', record.path, this.host.playFolder()));
        else this.host.say(errorText(e));
        this.host.status('idle');
      }
      return this.refuse(s, sent, base);
    }
    if (!scope.isCurrent()) return false;
    if (answer.status === 'ok') {
      const before = record.content;
      s.keepMine = false;
      this.show(s, full, false);
      s.parked = s.parked.filter((p) => p.full !== sent && p.full !== full);
      s.failed.delete(sent);
      s.failed.delete(full);
      this.beacon();
      this.host.refused.saveLanded(sheetKey(id));
      this.host.keepWritingVersion(id, full, before);
      this.host.status('saved');
      // A change heard while the write was out is judged now that the page's own bytes are known.
      await this.takeUp(id, file, file.drain(), scope);
      return true;
    }
    // Someone wrote the file between the read and this write: the words stay in the buffer.
    this.refuse(s, sent, base);
    try {
      const now = await scope.io.read(record.path);
      const still = this.sheets.get(id);
      if (scope.isCurrent() && still?.open && still.file?.path === record.path) {
        this.raise(still, { path: record.path, theirs: now.content, hash: now.hash });
      }
    } catch {
      // Unreadable now: the next save meets the same answer.
    }
    return false;
  }

  /** One front-matter field, applied to the sheet as it is when the write's turn comes. */
  setMaterialField(id: string, key: string, value: string): Promise<boolean> {
    return this.editField(id, key, () => value);
  }

  editMaterialTags(id: string, edit: (tags: string[]) => string[]): Promise<boolean> {
    return this.editField(id, 'tags', (content) => {
      const tags = edit(parseTags(split(content).fields['tags'] ?? ''));
      return tags.length ? `[${tags.join(', ')}]` : '';
    });
  }

  private editField(id: string, key: string, value: (content: string) => string): Promise<boolean> {
    const scope = this.host.scope();
    return this.line(async () => {
      const s = this.sheets.get(id);
      const content = s?.file?.onDisk ?? null;
      if (content === null) return false;
      const { header, body } = split(content);
      const next = withFrontMatter(setField(header, key, value(content)), body);
      if (next === content) return true;
      if (await this.write(id, next, content, scope)) return true;
      const title = quoted(this.titleOf(id));
      try {
        this.host.preserve(await this.host.keepVersion(id, 'collision', next));
        this.host.say(`${quoted(key)} couldn't be saved to ${title}, so it is kept in Versions.`);
      } catch {
        this.host.say(`${quoted(key)} couldn't be saved to ${title} or kept.`);
      }
      return false;
    });
  }

  setMaterialDirty(_id: string, _dirty: boolean): void {
    this.beacon();
  }

  // --- buffers -------------------------------------------------------------------------------

  registerMaterialBuffer(id: string, buffer: MaterialBuffer): BufferLease {
    const s = this.sheet(id);
    s.buffers.add(buffer);
    const generation = this.host.bufferGeneration();
    let released = false;
    return {
      take: () => {
        const words = s.parked.pop() ?? null;
        if (words) this.beacon();
        return words;
      },
      release: (words) => {
        if (released) return;
        released = true;
        s.buffers.delete(buffer);
        const here = this.sheets.get(id);
        // Leaving the play already kept them.
        if (words && generation === this.host.bufferGeneration() && here === s && s.open && words.full !== s.file?.onDisk) s.parked.push(words);
        this.beacon();
      },
    };
  }

  async flushMaterial(id: string): Promise<void> {
    const s = this.sheets.get(id);
    if (s) await Promise.all([...s.buffers].map((b) => b.flush()));
  }

  async flushAllMaterials(): Promise<void> {
    await Promise.all([...this.sheets.keys()].map((id) => this.flushMaterial(id)));
  }

  // --- the choice ----------------------------------------------------------------------------

  async resolveMaterialGate(id: string, choice: 'mine' | 'theirs'): Promise<void> {
    const s = this.sheets.get(id);
    const gate = s?.gate;
    const file = s?.file;
    if (!s || !gate || !file || file.path !== gate.path) return;
    s.gate = null;
    if (choice === 'theirs') {
      if (!(await file.setMineAside())) {
        s.gate = gate;
        this.host.say("Your version couldn't be kept in Versions, so nothing was replaced.");
        this.host.changed();
        return;
      }
      file.took(gate.theirs, gate.hash);
      s.keepMine = false;
      s.parked = [];
      s.failed.clear();
      this.show(s, gate.theirs, true);
      this.host.status('saved');
      this.beacon();
      return;
    }
    if (!(await file.setTheirsAside(gate.theirs))) {
      s.gate = gate;
      this.host.say("The other version couldn't be kept in Versions, so nothing was replaced.");
      this.host.changed();
      return;
    }
    // The next save asserts theirs, so a further change collides rather than being lost.
    file.took(gate.theirs, gate.hash);
    s.keepMine = true;
    this.host.status('dirty');
    this.host.changed();
    const buffers = [...s.buffers];
    if (buffers.some((b) => b.unsaved() !== null)) await Promise.all(buffers.map((b) => b.flush()));
    else if (s.parked.length > 0) {
      const newest = s.parked[s.parked.length - 1]!;
      await this.saveMaterial(id, newest.full, newest.base);
    } else {
      const page = buffers[0]?.page() ?? null;
      if (page !== null && page !== gate.theirs) await this.saveMaterial(id, page);
      else {
        s.keepMine = false;
        this.host.status('saved');
      }
    }
    this.beacon();
  }

  // --- closing and settling ------------------------------------------------------------------

  async closeMaterial(id: string): Promise<void> {
    const s = this.sheets.get(id);
    if (!s) return;
    const scope = this.host.scope();
    const texts = this.unsavedTextsOf(id);
    await this.flushMaterial(id);
    await this.line(() => undefined);
    let lost = false;
    let kept = 0;
    if (scope.isCurrent()) {
      for (const text of texts) {
        if (text === s.file?.onDisk) continue;
        try {
          this.host.preserve(await this.host.keepVersion(id, 'collision', text));
          kept++;
        } catch {
          lost = true;
        }
      }
    }
    const title = this.titleOf(id);
    if (lost) {
      this.host.say(`What was typed in ${quoted(title || 'that sheet')} couldn't be saved or kept in Versions. Its words stay in this window: open the sheet again to see them.`);
    } else {
      const refusal = this.host.refused.refusalOf(sheetKey(id));
      if (refusal && kept > 0) {
        const p = saveProblem(refusal.refusal, refusal.subject, 'saving', this.host.refused.pcWords());
        this.host.say({ title: `What was typed in ${quoted(title)} is kept in Versions, because it couldn't be saved.`, detail: p.title, code: p.code });
      }
    }
    s.gate = null;
    s.failed.clear();
    this.host.refused.forgetRefused((k) => k === sheetKey(id));
    s.open = null;
    if (!lost) this.sheets.delete(id);
    this.beacon();
  }

  /** Keeps every unsaved text of each sheet in Versions; answers the ids whose keep failed. */
  async keepUnsavedMaterials(ids: readonly string[]): Promise<string[]> {
    const scope = this.host.scope();
    await this.line(() => undefined);
    if (!scope.isCurrent()) return [...ids];
    const failed: string[] = [];
    for (const id of ids) {
      for (const text of this.unsavedTextsOf(id)) {
        try {
          this.host.preserve(await this.host.keepVersion(id, 'collision', text));
        } catch {
          if (!failed.includes(id)) failed.push(id);
        }
      }
    }
    return failed;
  }

  async settle(): Promise<MaterialSettlement> {
    await this.flushAllMaterials();
    const ids = [...this.sheets].filter(([, s]) => s.buffers.size > 0 || s.parked.length > 0).map(([id]) => id);
    const withWords = ids.filter((id) => this.unsavedTextsOf(id).length > 0);
    const unsavedKeys = withWords.map(sheetKey);
    const notKept = await this.keepUnsavedMaterials(withWords);
    const remaining: KeptDocument[] = withWords
      .filter((id) => this.materialUnsaved(id))
      .map((id) => ({ key: sheetKey(id), kind: 'document', title: this.titleOf(id), path: this.sheets.get(id)?.file?.path ?? null, inVersions: !notKept.includes(id) }));
    return { unsavedKeys, lostTitles: notKept.map((id) => this.titleOf(id) || 'A sheet'), remaining };
  }

  // --- outside changes and the binder ----------------------------------------------------------

  onExternal(path: string, hash: string | null, revalidated = false): boolean {
    const id = this.idForMaterialPath(path);
    if (id === null) return false;
    const file = this.sheets.get(id)!.file!;
    // Removals reach the store through the binder walk.
    if (hash === null) return true;
    // Held while a save of the sheet is out: its answer tells the page's own echo from another's edit.
    void this.takeUp(id, file, file.hear(hash, revalidated), this.host.scope());
    return true;
  }

  /** An outside change the engine judged: read what is there, then choose or take it up. */
  private async takeUp(id: string, file: OpenFile, decision: ExternalChangeDecision | null, scope: DocumentScope): Promise<void> {
    if (!decision || decision.kind === 'ignore') return;
    const at = file.path;
    let read: { content: string; hash: string };
    try {
      read = await scope.io.read(at);
    } catch {
      // An unreadable file leaves everything as it is.
      return;
    }
    const now = this.sheets.get(id);
    if (!scope.isCurrent() || now?.file !== file || file.path !== at || read.hash === file.hash) return;
    if (this.materialUnsaved(id)) this.raise(now, { path: at, theirs: read.content, hash: read.hash });
    else {
      file.took(read.content, read.hash);
      now.keepMine = false;
      this.show(now, read.content, false);
      this.host.changed();
      this.host.status('saved');
    }
  }

  async applyBinder(binder: readonly BinderItem[], forgetRemoved: boolean): Promise<void> {
    const rows = new Map<string, BinderItem>();
    const walk = (items: readonly BinderItem[]) => {
      for (const i of items) {
        rows.set(i.id, i);
        if (i.children) walk(i.children);
      }
    };
    walk(binder);
    for (const [id, s] of [...this.sheets]) {
      const row = rows.get(id);
      if (row?.path) {
        s.file?.follow(row.path);
        if (s.gate) s.gate = { ...s.gate, path: row.path };
        if (s.open) s.open = { ...s.open, item: row };
        continue;
      }
      if (!forgetRemoved) continue;
      const title = this.titleOf(id);
      for (const text of this.unsavedTextsOf(id)) {
        try {
          this.host.preserve(await this.host.keepVersion(id, 'collision', text));
        } catch {
          this.host.say(`What was typed in ${quoted(title)} couldn't be kept.`);
        }
      }
      this.sheets.delete(id);
      this.beacon();
    }
    this.host.changed();
  }

  recoveryCopies(pathFor: (id: string) => string | null): RecoveryBuffer[] {
    const scope = this.host.scope();
    if (scope.playId === null) return [];
    const out: RecoveryBuffer[] = [];
    for (const [id, s] of this.sheets) {
      if (s.buffers.size === 0 && s.parked.length === 0 && s.failed.size === 0) continue;
      const path = s.file?.path ?? pathFor(id);
      if (!path) continue;
      let words = this.unsavedTextsOf(id);
      if (words.length === 0) words = [...s.failed.keys()];
      words
        .filter((w) => w !== s.file?.onDisk)
        .forEach((content, index) => out.push({ key: `material:${id}:${index}`, playId: scope.playId!, scriptId: id, path, content }));
    }
    return out;
  }

  versionsOf(id: string): VersionsTarget | null {
    const s = this.sheets.get(id);
    if (this.host.scope().playId === null || !s?.open) return null;
    return {
      title: titleOf(s.open.item),
      list: () => this.host.listVersions(id),
      read: (name) => this.host.readVersion(id, name),
      current: () => this.unsavedTextsOf(id)[0] ?? s.file?.onDisk ?? s.open?.content ?? '',
      restore: (name) => this.restore(id, name),
    };
  }

  private async restore(id: string, name: string): Promise<boolean> {
    const scope = this.host.scope();
    try {
      const text = await this.host.readVersion(id, name);
      if (!scope.isCurrent()) return false;
      const s = this.sheets.get(id);
      const keep = [...this.unsavedTextsOf(id), ...(s?.file?.onDisk != null ? [s.file.onDisk] : [])].filter((t, i, all) => t !== '' && all.indexOf(t) === i);
      for (const t of keep) await this.host.keepVersion(id, 'pre-restore', t);
      return await this.line(async () => {
        const now = this.sheets.get(id);
        if (!now?.file) return false;
        if (now.gate) {
          this.host.say('Choose between the two versions of this sheet first.');
          return false;
        }
        const landed = await this.write(id, text, now.file.onDisk ?? '', scope);
        if (landed) {
          now.parked = [];
          this.show(now, text, true);
          this.beacon();
        }
        return landed;
      });
    } catch (e) {
      this.host.say(errorText(e));
      return false;
    }
  }

  /** A workspace write to a sheet's file runs here, after the saves asked before it and before any asked after. */
  inLine<T>(job: () => Promise<T>): Promise<T> {
    return this.line(job);
  }

  async landAll(): Promise<void> {
    await this.flushAllMaterials();
    await this.line(() => undefined);
  }

  /** The program's own writes to sheets (the Appearances refresh): never into words not on disk. */
  ownWrites<T>(job: (guard: OwnWriteGuard) => Promise<T>): Promise<T> {
    return this.line(() =>
      job({
        skip: (path) => {
          const id = this.idForMaterialPath(path);
          return id !== null && (this.materialUnsaved(id) || this.hasGate(id) || !!this.sheets.get(id)?.file?.writing);
        },
        wrote: (path, content, hash) => {
          const id = this.idForMaterialPath(path);
          if (id !== null) this.adopt(id, content, hash);
        },
      }),
    );
  }

  /** The workspace's own writes to an open sheet: a revert, a kept conflict copy, the appearances. */
  adopt(id: string, content: string, hash: string): void {
    const s = this.sheets.get(id);
    if (!s?.file) return;
    s.file.adopted(content, hash);
    s.keepMine = false;
    this.show(s, content, false);
    this.host.changed();
  }

  /** The workspace's teardown. */
  reset(): void {
    this.sheets.clear();
    this.host.changed();
  }
}
