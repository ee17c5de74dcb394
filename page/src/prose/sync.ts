// Tells the editor's own words coming back from its owner from a new document: never write
// without an edit, never reload over the writer's own words.

export const MAX_PENDING = 64;

export type Incoming = 'same' | 'echo' | 'replace';

export class ProseSync {
  /** The `markdown` property as last seen. */
  seeded: string;
  /** The editor's newest Markdown: its last emission, or the document as loaded. */
  last: string;
  /** Emissions the owner has not yet rendered back, oldest first. */
  pending: string[] = [];
  private own = false;

  /** `parsed` is the editor's own serialisation of `markdown`, which may differ from the file. */
  constructor(markdown: string, parsed: string) {
    this.seeded = markdown;
    this.last = parsed;
  }

  /** The writer acted on the editor (a key, an input, a paste...), or its creation completed. */
  claim(): void {
    this.own = true;
  }

  get claimed(): boolean {
    return this.own;
  }

  /** An update serialised; the Markdown to report, or null. */
  update(serialised: string): string | null {
    if (!this.own) {
      this.last = serialised;
      this.pending = [];
      return null;
    }
    if (serialised === this.last) return null;
    this.pending.push(serialised);
    if (this.pending.length > MAX_PENDING) this.pending.shift();
    this.last = serialised;
    return serialised;
  }

  /** The property changed: its own echo, or a document to put in place of the page. */
  incoming(markdown: string): Incoming {
    if (markdown === this.seeded) return 'same';
    this.seeded = markdown;
    const at = this.pending.indexOf(markdown);
    if (at >= 0) {
      this.pending.splice(0, at + 1);
      return 'echo';
    }
    if (markdown === this.last) {
      this.pending = [];
      return 'echo';
    }
    return 'replace';
  }

  /** The content was replaced by a new document, serialised as the editor holds it. */
  replaced(serialised: string): void {
    this.last = serialised;
    this.pending = [];
  }
}
