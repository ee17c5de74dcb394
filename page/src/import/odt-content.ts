// An OpenDocument content part read in one pass over its text, with no tree: the styles it
// defines and the body's paragraphs, each with its pieces and the style names they stand under.
// The styles may come anywhere in the part, so the marks are settled only once the scan is over.

import { scanXml, type XmlSink } from './xml';

/** A style as the part defines it. */
export interface OdtStyle {
  name: string;
  display: string;
  base: string;
  marks: ('strong' | 'em' | 'underline')[];
}

/** An element inside a paragraph that names a style, and the one it stands in. */
export interface Frame {
  up: Frame | null;
  style: string;
}

export interface OdtParagraph {
  style: string;
  texts: string[];
  /** Each piece's innermost frame; `false` for a tab, line break or spaces, which take no marks. */
  frames: (Frame | null | false)[];
  /** Every frame, in document order, with a piece or not: styles are looked up in this order. */
  all: Frame[];
}

export interface OdtContent {
  /** The root is itself the text body, or holds one. */
  body: boolean;
  /** In document order; a later one of the same name replaces an earlier one. */
  styles: OdtStyle[];
  paragraphs: OdtParagraph[];
}

const MAX_SPACES = 1000;

const valueOf = (attrs: string[], local: string): string => {
  for (let i = 0; i < attrs.length; i += 3) if (attrs[i + 1] === local) return attrs[i + 2]!;
  return '';
};
const hasValue = (attrs: string[], local: string): boolean => {
  for (let i = 0; i < attrs.length; i += 3) if (attrs[i + 1] === local) return true;
  return false;
};

// Per element, what its end undoes.
const STYLE = 1;
const BODY = 2;
const SKIPPED = 4;
const PARAGRAPH = 8;
const BLOCK = 16;
const FRAME = 32;

export function readOdtContent(source: string): OdtContent {
  const styles: OdtStyle[] = [];
  const paragraphs: OdtParagraph[] = [];
  const flags: number[] = [];
  const styleAt: (OdtStyle | null)[] = [];
  const propsSeen: boolean[] = [];
  let bodySeen = false;
  let inBody = false;
  let skipped = 0;
  let open: OdtParagraph | null = null;
  let blocked = 0;
  let frame: Frame | null = null;

  const sink: XmlSink = {
    open(_name, local, attrs, depth) {
      let f = 0;
      styleAt[depth] = null;
      if (depth === 0) {
        if (local === 'text') bodySeen = inBody = true;
      } else {
        if (local === 'style') {
          const s: OdtStyle = { name: valueOf(attrs, 'name'), display: valueOf(attrs, 'display-name'), base: valueOf(attrs, 'parent-style-name'), marks: [] };
          styles.push(s);
          styleAt[depth] = s;
          propsSeen[depth] = false;
          f |= STYLE;
        } else if (local === 'text-properties') {
          const s = styleAt[depth - 1];
          if (s && !propsSeen[depth - 1]) {
            propsSeen[depth - 1] = true;
            if (valueOf(attrs, 'font-weight') === 'bold') s.marks.push('strong');
            if (valueOf(attrs, 'font-style') === 'italic') s.marks.push('em');
            if (hasValue(attrs, 'text-underline-style') && valueOf(attrs, 'text-underline-style') !== 'none') s.marks.push('underline');
          }
        }
        if (!bodySeen && local === 'text') {
          bodySeen = inBody = true;
          f |= BODY;
        } else if (open) {
          if (blocked > 0) {
            blocked++;
            f |= BLOCK;
          } else if (local === 'tab' || local === 'line-break' || local === 's') {
            let piece = local === 'tab' ? '\t' : '\n';
            if (local === 's') {
              const c = Number(valueOf(attrs, 'c'));
              piece = ' '.repeat(Number.isFinite(c) && c >= 1 ? Math.min(Math.floor(c), MAX_SPACES) : 1);
            }
            open.texts.push(piece);
            open.frames.push(false);
            // What these hold is not read.
            blocked++;
            f |= BLOCK;
          } else {
            frame = { up: frame, style: valueOf(attrs, 'style-name') };
            open.all.push(frame);
            f |= FRAME;
          }
        } else if (inBody) {
          if (skipped > 0 || local === 'tracked-changes') {
            skipped++;
            f |= SKIPPED;
          } else if (local === 'p' || local === 'h') {
            open = { style: valueOf(attrs, 'style-name'), texts: [], frames: [], all: [] };
            paragraphs.push(open);
            frame = null;
            f |= PARAGRAPH;
          }
        }
      }
      flags[depth] = f;
    },
    close(_local, depth) {
      const f = flags[depth]!;
      if (f === 0) return;
      if (f & BLOCK) blocked--;
      if (f & FRAME) frame = frame!.up;
      if (f & PARAGRAPH) open = null;
      if (f & SKIPPED) skipped--;
      if (f & BODY) inBody = false;
    },
    text(text) {
      if (open && blocked === 0) {
        open.texts.push(text);
        open.frames.push(frame);
      }
    },
  };
  scanXml(source, sink);
  return { body: bodySeen, styles, paragraphs };
}
