// A guarded XML reader of our own: no document type, no entity beyond the five of XML itself,
// and the node and depth bounds kept while parsing, so a hostile part stops at the bound rather
// than after it has been built. Names are matched by local name; namespaces are ignored.

import { assertDocumentText, fail, MAX_XML_DEPTH, MAX_XML_NODES } from './limits';

export interface XElement {
  /** The qualified name as written. */
  name: string;
  /** The name without its prefix. */
  local: string;
  /** Each attribute as three entries: its qualified name, its local name and its value. */
  attrs: string[];
  children: XNode[];
}

export type XNode = XElement | string;

export const DECLARATIONS = 'This document uses XML declarations that cannot be imported. Export a fresh copy from its writing app.';
export const DAMAGED_XML = 'The document contains damaged XML. Export a fresh copy and try again.';
export const NO_CONTENT = 'This document has no readable content.';
export const TOO_COMPLEX = 'This document is too complex to import. Try exporting it as RTF or Fountain.';

const localOf = (name: string) => {
  const colon = name.indexOf(':');
  return colon < 0 ? name : name.slice(colon + 1);
};

// Shared by every element without attributes or children; a parsed tree is only read.
const NO_ATTRS: string[] = Object.freeze([]) as unknown as string[];
const NO_CHILDREN: XNode[] = Object.freeze([]) as unknown as XNode[];

/** Three entries an attribute: up to eight attributes are checked against one another in turn. */
const SCANNED_ATTRS = 24;

const INVALID_CHAR = /[\u0000-\u0008\u000B\u000C\u000E-\u001F\uFFFE\uFFFF]/;
/** `<!DOCTYPE` or `<!ENTITY` anywhere, in any case of its ASCII letters. */
function declares(s: string): boolean {
  const same = (at: number, word: string) => {
    for (let i = 0; i < word.length; i++) if ((s.charCodeAt(at + i) | 0x20) !== word.charCodeAt(i)) return false;
    return true;
  };
  for (let at = s.indexOf('<!'); at >= 0; at = s.indexOf('<!', at + 2)) if (same(at + 2, 'doctype') || same(at + 2, 'entity')) return true;
  return false;
}

const PREDEFINED: Record<string, string> = { amp: '&', lt: '<', gt: '>', quot: '"', apos: "'" };

function decodeEntities(s: string): string {
  if (s.indexOf('&') < 0) return s;
  return s.replace(/&([^;&]*);|&/g, (_whole, ref: string | undefined) => {
    if (ref === undefined) return fail(DAMAGED_XML);
    const named = PREDEFINED[ref];
    if (named !== undefined) return named;
    const m = /^#(?:x([0-9a-fA-F]{1,6})|([0-9]{1,7}))$/.exec(ref);
    if (!m) return fail(DAMAGED_XML);
    const code = m[1] !== undefined ? parseInt(m[1], 16) : parseInt(m[2]!, 10);
    const ok = code === 0x9 || code === 0xa || code === 0xd || (code >= 0x20 && code <= 0xd7ff) || (code >= 0xe000 && code <= 0xfffd) || (code >= 0x10000 && code <= 0x10ffff);
    return ok ? String.fromCodePoint(code) : fail(DAMAGED_XML);
  });
}

/** The root element of a guarded parse, or a refusal in the reader's words. */
export function xml(source: string): XElement {
  return xmlWithNames(source).root;
}

/**
 * What a guarded scan hands on, in document order. Depth counts from the root at 0; a text's depth
 * is its element's plus one. `attrs` holds each attribute as three entries (qualified name, local
 * name, value) and is the element's own, never reused.
 */
export interface XmlSink {
  open(name: string, local: string, attrs: string[], depth: number): void;
  /** Every element closes, one written empty right after it opens. */
  close(local: string, depth: number): void;
  /** Character data and CDATA, entities expanded. */
  text(text: string, depth: number): void;
}

const add = (parent: XElement, node: XNode) => {
  if (parent.children === NO_CHILDREN) parent.children = [node];
  else parent.children.push(node);
};

/** The root element, and the local name of every element the document holds. */
export function xmlWithNames(source: string): { root: XElement; names: ReadonlySet<string> } {
  const stack: XElement[] = [];
  let root: XElement | null = null;
  const names = scanXml(source, {
    open(name, local, attrs) {
      const el: XElement = { name, local, attrs, children: NO_CHILDREN };
      if (stack.length) add(stack[stack.length - 1]!, el);
      else root = el;
      stack.push(el);
    },
    close() {
      stack.pop();
    },
    text(text) {
      add(stack[stack.length - 1]!, text);
    },
  });
  return { root: root!, names };
}

/**
 * Scans a document under every bound and rule of the guarded parse, handing each node to `sink`
 * as it is read, and answers the local names of its elements. A refusal comes at the point of the
 * text where the tree reader would have refused.
 */
export function scanXml(source: string, sink: XmlSink): ReadonlySet<string> {
  assertDocumentText(source);
  if (declares(source)) fail(DECLARATIONS);
  const text = source.indexOf('\r') < 0 ? source : source.replace(/\r\n?/g, '\n');
  // Looked for once in the whole text, so that a clean document is not searched node by node.
  const invalid = INVALID_CHAR.test(text);
  const cdataEnd = text.includes(']]>');
  const n = text.length;
  let at = text.charCodeAt(0) === 0xfeff ? 1 : 0;
  let nodes = 0;
  const count = (depth: number) => {
    if (++nodes > MAX_XML_NODES || depth > MAX_XML_DEPTH) fail(TOO_COMPLEX);
  };
  // The open elements' qualified names, to match their ends.
  const stack: string[] = [];
  let rooted = false;
  // A document repeats a few dozen names thousands of times: each is kept once, with its local name.
  const known = new Map<string, string>();
  const locals = new Map<string, string>();
  const localName = (name: string, table = locals) => {
    let local = table.get(name);
    if (local === undefined) table.set(name, (local = localOf(name)));
    return local;
  };
  // Kept apart, so that the element names alone are answered.
  const attrLocals = new Map<string, string>();

  // Names end at white space or at one of the characters that follow a name; a name does not
  // begin with "-", "." or a digit.
  const ends = (k: number) => k !== k /* past the end */ || k <= 0x20 || k === 0x2f || k === 0x3e || k === 0x3d || k === 0x3c || k === 0x22 || k === 0x27 || k === 0x26 || k === 0x21 || k === 0x3f;
  // The name last read where the same six characters began one, tried first: most names repeat,
  // and one found this way is neither scanned, cut out nor hashed again.
  const recent: (string | undefined)[] = new Array(4096);
  const readName = (): string => {
    const from = at;
    const key = (text.charCodeAt(from) * 961 + text.charCodeAt(from + 1) * 31 + text.charCodeAt(from + 2) + text.charCodeAt(from + 3) * 7 + text.charCodeAt(from + 4) * 17 + text.charCodeAt(from + 5) * 131) & 4095;
    const guess = recent[key];
    if (guess !== undefined && text.startsWith(guess, from) && ends(text.charCodeAt(from + guess.length))) {
      at = from + guess.length;
      return guess;
    }
    while (at < n && !ends(text.charCodeAt(at))) at++;
    if (at === from) return fail(DAMAGED_XML);
    const first = text.charCodeAt(from);
    if (first === 0x2d || first === 0x2e || (first >= 0x30 && first <= 0x39)) return fail(DAMAGED_XML);
    const cut = text.slice(from, at);
    let name = known.get(cut);
    if (name === undefined) known.set(cut, (name = cut));
    recent[key] = name;
    return name;
  };
  const skipSpace = (): boolean => {
    const from = at;
    for (; at < n; at++) {
      const k = text.charCodeAt(at);
      if (k !== 0x20 && k !== 0x0a && k !== 0x09 && k !== 0x0d) break;
    }
    return at > from;
  };

  while (at < n) {
    const lt = text.indexOf('<', at);
    const end = lt < 0 ? n : lt;
    if (end > at) {
      const raw = text.slice(at, end);
      if (stack.length === 0) {
        if (raw.trim() !== '') fail(DAMAGED_XML);
      } else {
        if ((invalid && INVALID_CHAR.test(raw)) || (cdataEnd && raw.includes(']]>'))) fail(DAMAGED_XML);
        count(stack.length);
        sink.text(decodeEntities(raw), stack.length);
      }
    }
    if (lt < 0) break;
    at = lt + 1;
    const c = text.charCodeAt(at);
    if (c === 0x21 /* ! */) {
      if (text.startsWith('!--', at)) {
        const close = text.indexOf('-->', at + 3);
        if (close < 0) fail(DAMAGED_XML);
        count(stack.length);
        at = close + 3;
      } else if (text.startsWith('![CDATA[', at)) {
        if (stack.length === 0) fail(DAMAGED_XML);
        const close = text.indexOf(']]>', at + 8);
        if (close < 0) fail(DAMAGED_XML);
        count(stack.length);
        sink.text(text.slice(at + 8, close), stack.length);
        at = close + 3;
      } else fail(DAMAGED_XML);
    } else if (c === 0x3f /* ? */) {
      const close = text.indexOf('?>', at + 1);
      if (close < 0) fail(DAMAGED_XML);
      // The declaration is not a node; any other instruction is.
      if (!(at === 1 || (at === 2 && text.charCodeAt(0) === 0xfeff)) || !/^\?xml[\s?]/.test(text.slice(at, at + 5))) count(stack.length);
      at = close + 2;
    } else if (c === 0x2f /* / */) {
      at++;
      const top = stack[stack.length - 1];
      if (top !== undefined && text.startsWith(top, at) && text.charCodeAt(at + top.length) === 0x3e) {
        // The end of the element that is open, as it nearly always is.
        at += top.length + 1;
        stack.pop();
        sink.close(localName(top), stack.length);
        continue;
      }
      const name = readName();
      skipSpace();
      if (text.charCodeAt(at) !== 0x3e) fail(DAMAGED_XML);
      at++;
      const open = stack.pop();
      if (open !== name) fail(DAMAGED_XML);
      sink.close(localName(name), stack.length);
    } else {
      const name = readName();
      if (stack.length === 0 && rooted) fail(DAMAGED_XML);
      count(stack.length);
      const local = localName(name);
      let attrs = NO_ATTRS;
      let seenAttrs: Set<string> | null = null;
      for (;;) {
        const spaced = skipSpace();
        const k = text.charCodeAt(at);
        if (k === 0x3e /* > */) {
          at++;
          rooted = true;
          sink.open(name, local, attrs, stack.length);
          stack.push(name);
          break;
        }
        if (k === 0x2f /* / */) {
          if (text.charCodeAt(at + 1) !== 0x3e) fail(DAMAGED_XML);
          at += 2;
          rooted = true;
          sink.open(name, local, attrs, stack.length);
          sink.close(local, stack.length);
          break;
        }
        if (!spaced || at >= n) fail(DAMAGED_XML);
        const attr = readName();
        skipSpace();
        if (text.charCodeAt(at) !== 0x3d /* = */) fail(DAMAGED_XML);
        at++;
        skipSpace();
        const q = text[at];
        if (q !== '"' && q !== "'") fail(DAMAGED_XML);
        const close = text.indexOf(q!, at + 1);
        if (close < 0) fail(DAMAGED_XML);
        const raw = text.slice(at + 1, close);
        if (raw.includes('<') || (invalid && INVALID_CHAR.test(raw))) fail(DAMAGED_XML);
        // An attribute is a node too, so one element holds no more than a part may.
        if (++nodes > MAX_XML_NODES) fail(TOO_COMPLEX);
        if (attrs === NO_ATTRS) attrs = [];
        else if (attrs.length < SCANNED_ATTRS) {
          for (let i = 0; i < attrs.length; i += 3) if (attrs[i] === attr) fail(DAMAGED_XML);
        } else {
          // Past a handful the names held so far are looked up, not scanned: a hostile element
          // of many thousands stays linear.
          if (!seenAttrs) {
            seenAttrs = new Set();
            for (let i = 0; i < attrs.length; i += 3) seenAttrs.add(attrs[i]!);
          }
          if (seenAttrs.has(attr)) fail(DAMAGED_XML);
          seenAttrs.add(attr);
        }
        const value = decodeEntities(raw);
        attrs.push(attr, localName(attr, attrLocals), value.indexOf('\t') < 0 && value.indexOf('\n') < 0 ? value : value.replace(/[\t\n]/g, ' '));
        at = close + 1;
      }
    }
  }
  if (stack.length) fail(DAMAGED_XML);
  if (!rooted) fail(NO_CONTENT);
  return new Set(locals.values());
}

export const isElement = (node: XNode | undefined): node is XElement => typeof node === 'object';

/** The element children, in order. */
export function children(node: XElement): XElement[] {
  return node.children.filter(isElement);
}

/** The first element child with that local name. */
export function child(node: XElement | undefined, local: string): XElement | undefined {
  if (!node) return undefined;
  for (const c of node.children) if (typeof c === 'object' && c.local === local) return c;
  return undefined;
}

/** Every descendant element with that local name, depth first in document order. */
export function descendants(node: XElement, local: string): XElement[] {
  const out: XElement[] = [];
  const stack: XElement[] = [];
  const push = (e: XElement) => {
    for (let i = e.children.length - 1; i >= 0; i--) {
      const c = e.children[i]!;
      if (typeof c === 'object') stack.push(c);
    }
  };
  push(node);
  while (stack.length) {
    const c = stack.pop()!;
    if (c.local === local) out.push(c);
    push(c);
  }
  return out;
}

/** The local names of every element below `node`. */
export function namesIn(node: XElement): Set<string> {
  const names = new Set<string>();
  const stack: XElement[] = [node];
  while (stack.length) {
    const e = stack.pop()!;
    for (const c of e.children)
      if (typeof c === 'object') {
        names.add(c.local);
        stack.push(c);
      }
  }
  return names;
}

/** The value of the first attribute with that local name, or empty text. */
export function attr(el: XElement | undefined, local: string): string {
  if (!el) return '';
  const a = el.attrs;
  for (let i = 0; i < a.length; i += 3) if (a[i + 1] === local) return a[i + 2]!;
  return '';
}

export function hasAttr(el: XElement, local: string): boolean {
  const a = el.attrs;
  for (let i = 0; i < a.length; i += 3) if (a[i + 1] === local) return true;
  return false;
}

/** All the text below an element, in order. */
export function textOf(node: XElement): string {
  let out = '';
  const stack: XNode[] = [node];
  while (stack.length) {
    const c = stack.pop()!;
    if (typeof c === 'string') out += c;
    else for (let i = c.children.length - 1; i >= 0; i--) stack.push(c.children[i]!);
  }
  return out;
}
