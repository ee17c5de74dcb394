// The one record every import reader makes, whatever the source: paragraphs with the style the
// source gave them, the element when the source names one, and what does not carry across.

import type { BlockAttrs, BlockType, FrontMatter, InlineNode, TextNode } from '../fountain/document';
import { textContent } from '../fountain/document';

export type Element = BlockType;

export interface Paragraph {
  content: InlineNode[];
  /** The source's name for the style or element; "Unstyled" when it has none. */
  style: string;
  /** Set only when the source itself names the element. */
  kind?: Element;
  attrs?: BlockAttrs;
  /** Why `kind` is a guess; such a paragraph is always offered for review. */
  uncertainty?: string;
  /**
   * A blank paragraph stood before this one in the source. It ends a speech when unstyled text is
   * recognised, since typed drafts put a blank line between a speech and what follows.
   */
  afterBlank?: true;
}

export interface ImportDocument {
  name: string;
  format: string;
  paragraphs: Paragraph[];
  frontMatter: FrontMatter;
  notices: string[];
  /** A Fountain source's text exactly as decoded, kept until the writer changes anything. */
  fountain?: string;
  /**
   * The typed title block moved to `frontMatter`, as it was read: a binder document, which has
   * no title page, opens with it instead.
   */
  titleBlock?: Paragraph[];
}

export interface ReviewLine extends Paragraph {
  kind: Element;
  reason: string;
  review: boolean;
}

export type Reading = 'detect' | 'directions';

export interface Corrections {
  lines: Readonly<Record<number, Element>>;
  styles: Readonly<Record<string, Element>>;
}

export const EMPTY_CORRECTIONS: Corrections = Object.freeze({ lines: Object.freeze({}), styles: Object.freeze({}) });

/** The original kept beside what an import makes: text or Base64 bytes, never both. */
export type KeptFile = { name: string; content: string; base64?: never } | { name: string; base64: string; content?: never };

export const ELEMENTS: readonly { value: Element; label: string }[] = [
  { value: 'action', label: 'Stage Direction' },
  { value: 'character', label: 'Character' },
  { value: 'dialogue', label: 'Dialogue' },
  { value: 'parenthetical', label: 'Parenthetical' },
  { value: 'act', label: 'Act' },
  { value: 'scene', label: 'Scene' },
  { value: 'sceneHeading', label: 'Scene Heading' },
  { value: 'lyric', label: 'Lyric' },
  { value: 'transition', label: 'Transition' },
  { value: 'centered', label: 'Centered' },
  { value: 'synopsis', label: 'Synopsis' },
  { value: 'pageBreak', label: 'Page Break' },
  { value: 'boneyard', label: 'Omitted Text' },
];

export function elementLabel(kind: Element): string {
  return ELEMENTS.find((e) => e.value === kind)?.label ?? kind;
}

/** One unmarked text node, or none for empty text. */
export function plain(text: string): TextNode[] {
  return text ? [{ type: 'text', text }] : [];
}

export function paragraphText(p: Pick<Paragraph, 'content'>): string {
  return textContent(p.content);
}

/** Builds inline content piece by piece: adjacent pieces with the same marks join one node. */
export class Runs {
  readonly nodes: TextNode[] = [];
  private lastBits = -1;

  add(text: string, marks: ReadonlySet<'strong' | 'em' | 'underline'> | readonly ('strong' | 'em' | 'underline')[]): void {
    if (!text) return;
    // Called for every piece of a long draft: the marks are compared as bits, in the fixed order.
    let bits = 0;
    if (marks instanceof Set) {
      if (marks.size) for (let b = 0; b < 3; b++) if (marks.has(ORDER[b]!)) bits |= 1 << b;
    } else for (let b = 0; b < 3; b++) if ((marks as readonly string[]).includes(ORDER[b]!)) bits |= 1 << b;
    this.addBits(text, bits);
  }

  /** A piece whose marks are given as bits: 1 strong, 2 em, 4 underline. */
  addBits(text: string, bits: number): void {
    if (!text) return;
    const last = this.nodes[this.nodes.length - 1];
    if (last && bits === this.lastBits) {
      last.text += text;
      return;
    }
    this.lastBits = bits;
    if (bits === 0) this.nodes.push({ type: 'text', text });
    else {
      const list: { type: 'strong' | 'em' | 'underline' }[] = [];
      for (let b = 0; b < 3; b++) if (bits & (1 << b)) list.push({ type: ORDER[b]! });
      this.nodes.push({ type: 'text', text, marks: list });
    }
  }

  text(): string {
    let s = '';
    for (const n of this.nodes) s += n.text;
    return s;
  }
}

const ORDER = ['strong', 'em', 'underline'] as const;
