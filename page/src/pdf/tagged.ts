// The logical structure of a tagged PDF:
// the structure tree gives the reading order whatever the drawing order, and
// each page's marked-content identifiers and the parent tree tie every piece
// of drawn text back to its paragraph.
//
// A long play has tens of thousands of elements and marked-content references:
// they are kept as plain records and written as finished object text at the end.
import { ContentBytes } from './content';
import { ascii, pdfText, type PdfFile } from './file';

// A marked-content reference is held as one number: the page's key times this, and its identifier.
// A page holds a few hundred pieces at most; kept small, a long play's references stay small
// integers, not numbers boxed on the heap one by one.
const MC_PAGE = 2 ** 16;

const BDC_END = ascii('>> BDC');
const REF = ascii(' 0 R');
const REF_SPACE = ascii(' 0 R ');
const KIDS = ascii('/K[');
const KIDS_END = ascii(']>>');
const DICT_END = ascii('>>');

export interface PdfElement {
  /** Its object's number. */
  ref: number;
  tag: string;
  /** Kid elements, and marked-content references as numbers (`mcRef`). */
  kids: (PdfElement | number)[];
  parent: PdfElement | null;
  title?: string;
}

/** A page, its dictionary written whole once it is drawn, with the key of its marked content, if any. */
export interface WrittenPage {
  /** Its object's number. */
  ref: number;
  structParents?: number;
}

/** What one page's content stream is being written into. */
export interface PageSink {
  page: WrittenPage;
  ops: { push(line: string): unknown };
}

interface PageParents {
  key: number;
  /** The owner of each marked-content identifier, in order. */
  parents: PdfElement[];
  /** `/Pg n 0 R` of the page. */
  pg: string;
}

export class TaggedPdf {
  readonly document: PdfElement;
  /** The structure tree's root, for the catalog. */
  readonly root: number;
  private readonly treeRef: number;
  private readonly elements: PdfElement[] = [];
  private readonly pages = new Map<WrittenPage, PageParents>();
  private readonly order: PageParents[] = [];
  /** Each tag's opening of marked content, up to its identifier. */
  private readonly opens = new Map<string, Uint8Array>();
  /** How many marked-content references the elements hold. */
  private mcRefs = 0;

  constructor(private readonly file: PdfFile) {
    this.root = file.nextRef();
    this.treeRef = file.nextRef();
    this.document = { ref: file.nextRef(), tag: 'Document', kids: [], parent: null, title: undefined };
    this.elements.push(this.document);
  }

  /** What the catalog says of the structure. */
  get catalogEntries(): string {
    return `/StructTreeRoot ${this.root} 0 R/MarkInfo<</Marked true>>`;
  }

  element(tag: string, parent: PdfElement = this.document, title?: string): PdfElement {
    // Every element of one shape, a title or none: the tree is read through them all at once.
    const el: PdfElement = { ref: this.file.nextRef(), tag, kids: [], parent, title };
    parent.kids.push(el);
    this.elements.push(el);
    return el;
  }

  /** Puts an element first among its parent's kids. */
  moveFirst(element: PdfElement, parent: PdfElement): void {
    const i = parent.kids.indexOf(element);
    if (i < 0) return;
    parent.kids.splice(i, 1);
    parent.kids.unshift(element);
  }

  content(sink: PageSink, element: PdfElement, draw: () => void): void {
    let state = this.pages.get(sink.page);
    if (!state) {
      const key = this.order.length;
      sink.page.structParents = key;
      state = { key, parents: [], pg: `/Pg ${sink.page.ref} 0 R` };
      this.pages.set(sink.page, state);
      this.order.push(state);
    }
    const mcid = state.parents.length;
    if (mcid >= MC_PAGE) throw new Error('too much marked content on one page');
    state.parents.push(element);
    element.kids.push(state.key * MC_PAGE + mcid);
    this.mcRefs++;
    const ops = sink.ops;
    if (ops instanceof ContentBytes) {
      // A page's bytes take the operator as digits and kept syntax, with no text made for it.
      let open = this.opens.get(element.tag);
      if (!open) this.opens.set(element.tag, (open = ascii(`/${element.tag} <</MCID `)));
      ops.line().bytes(open).int(mcid).bytes(BDC_END);
    } else ops.push(`/${element.tag} <</MCID ${mcid}>> BDC`);
    try {
      draw();
    } finally {
      sink.ops.push('EMC');
    }
  }

  artifact(sink: PageSink, draw: () => void): void {
    sink.ops.push('/Artifact BMC');
    try {
      draw();
    } finally {
      sink.ops.push('EMC');
    }
  }

  /** Writes the tree: once every page is drawn, before the document is saved. */
  finish(): void {
    const file = this.file;
    // Every object's syntax into one run of bytes, written piece by piece with no text made for
    // it, then each object a view of its part: a long play's tree is tens of thousands of small
    // objects, and their texts were most of the collector's work in a first export.
    const elements = this.elements;
    // Every element but the document is one kid of its parent; each marked-content reference is
    // one kid and one entry of its page's parents.
    const w = new ContentBytes(104 * elements.length + 56 * this.mcRefs + 64 * this.order.length + 256);
    const refs: number[] = [];
    const ends: number[] = [];
    const made = (ref: number) => {
      refs.push(ref);
      ends.push(w.size);
    };
    // Each tag's and each page's syntax, kept as bytes: a few of each serve every element.
    const heads = new Map<string, Uint8Array>();
    const mcrs = this.order.map((page) => ascii(`<</Type/MCR${page.pg}/MCID `));
    const rootRef = this.root;
    // Indexed loops: this runs once an export, mostly before it is optimized, where an iterator a loop costs.
    for (let e = 0; e < elements.length; e++) {
      const el = elements[e]!;
      let head = heads.get(el.tag);
      if (!head) heads.set(el.tag, (head = ascii(`<</Type/StructElem/S/${el.tag}/P `)));
      w.bytes(head).int(el.parent ? el.parent.ref : rootRef).bytes(REF);
      if (el.title !== undefined) w.raw(`/T ${pdfText(el.title)}`);
      w.bytes(KIDS);
      const kids = el.kids;
      for (let k = 0; k < kids.length; k++) {
        const kid = kids[k]!;
        if (typeof kid === 'number') {
          const page = Math.floor(kid / MC_PAGE);
          w.bytes(mcrs[page]!).int(kid - page * MC_PAGE).bytes(DICT_END);
        } else w.int(kid.ref).bytes(REF_SPACE);
      }
      w.bytes(KIDS_END);
      made(el.ref);
    }
    const parentRefs = this.order.map(() => file.nextRef());
    this.order.forEach((page, k) => {
      w.byte(0x5b);
      const parents = page.parents;
      for (let i = 0; i < parents.length; i++) w.int(parents[i]!.ref).bytes(REF_SPACE);
      w.byte(0x5d);
      made(parentRefs[k]!);
    });
    w.raw('<</Nums[');
    this.order.forEach((page, k) => w.int(page.key).byte(0x20).int(parentRefs[k]!).bytes(REF_SPACE));
    w.raw(']>>');
    made(this.treeRef);
    w.raw(
      `<</Type/StructTreeRoot/K ${this.document.ref} 0 R/ParentTree ${this.treeRef} 0 R/ParentTreeNextKey ${this.order.length}` +
        '/RoleMap<</Speech/Div/Speaker/P/Dialogue/P/StageDirection/P>>>>',
    );
    made(this.root);
    const bytes = w.written();
    let from = 0;
    for (let i = 0; i < refs.length; i++) {
      file.setPart(refs[i]!, bytes, from, ends[i]!);
      from = ends[i]!;
    }
  }
}
