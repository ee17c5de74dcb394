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
const MC_PAGE = 2 ** 24;

// The generation of every object this tree writes is 0.
const REF_END = ascii(' 0 R');
const KIDS = ascii('/K[');
const DICT_END = ascii('>>');
const ELEMENT_END = ascii(']>>');
const BDC_END = ascii('>> BDC');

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

  constructor(private readonly file: PdfFile) {
    this.root = file.nextRef();
    this.treeRef = file.nextRef();
    this.document = { ref: file.nextRef(), tag: 'Document', kids: [], parent: null };
    this.elements.push(this.document);
  }

  /** What the catalog says of the structure. */
  get catalogEntries(): string {
    return `/StructTreeRoot ${this.root} 0 R/MarkInfo<</Marked true>>`;
  }

  element(tag: string, parent: PdfElement = this.document, title?: string): PdfElement {
    const el: PdfElement = { ref: this.file.nextRef(), tag, kids: [], parent };
    if (title !== undefined) el.title = title;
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
    // Every object's syntax into one run of bytes, then each object a view of its part.
    const w = new ContentBytes();
    const refs: number[] = [];
    const ends: number[] = [];
    const made = (r: number) => {
      refs.push(r);
      ends.push(w.size);
    };
    const heads = new Map<string, Uint8Array>();
    const rootRef = this.root;
    // Each page's marked-content references begin alike.
    const mcrs = this.order.map((page) => ascii(`<</Type/MCR${page.pg}/MCID `));
    for (const el of this.elements) {
      let head = heads.get(el.tag);
      if (!head) heads.set(el.tag, (head = ascii(`<</Type/StructElem/S/${el.tag}/P `)));
      w.bytes(head)
        .int(el.parent ? el.parent.ref : rootRef)
        .bytes(REF_END);
      if (el.title !== undefined) w.raw('/T ').raw(pdfText(el.title));
      w.bytes(KIDS);
      for (const kid of el.kids) {
        if (typeof kid === 'number') {
          const page = Math.floor(kid / MC_PAGE);
          w.bytes(mcrs[page]!)
            .int(kid - page * MC_PAGE)
            .bytes(DICT_END);
        } else w.int(kid.ref).bytes(REF_END).byte(0x20);
      }
      w.bytes(ELEMENT_END);
      made(el.ref);
    }
    const parentRefs = this.order.map(() => file.nextRef());
    this.order.forEach((page, k) => {
      w.byte(0x5b);
      for (const el of page.parents) w.int(el.ref).bytes(REF_END).byte(0x20);
      w.byte(0x5d);
      made(parentRefs[k]!);
    });
    w.raw('<</Nums[');
    this.order.forEach((page, k) => w.int(page.key).byte(0x20).int(parentRefs[k]!).bytes(REF_END).byte(0x20));
    w.raw(']>>');
    made(this.treeRef);
    w.raw('<</Type/StructTreeRoot/K ').int(this.document.ref).bytes(REF_END);
    w.raw('/ParentTree ').int(this.treeRef).bytes(REF_END).raw(`/ParentTreeNextKey ${this.order.length}`);
    w.raw('/RoleMap<</Speech/Div/Speaker/P/Dialogue/P/StageDirection/P>>>>');
    made(this.root);
    const bytes = w.written();
    let from = 0;
    for (let i = 0; i < refs.length; i++) {
      file.set(refs[i]!, bytes.subarray(from, ends[i]));
      from = ends[i]!;
    }
  }
}
