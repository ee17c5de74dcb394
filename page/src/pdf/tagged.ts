// The logical structure of a tagged PDF, built by hand beside the writer's objects:
// the structure tree gives the reading order whatever the drawing order, and
// each page's marked-content identifiers and the parent tree tie every piece
// of drawn text back to its paragraph.
//
// A long play has tens of thousands of elements and marked-content references:
// they are kept as plain records and written as finished object text at the
// end, not as the writer's dictionaries, which cost many objects each.
import { PDFHexString, PDFName, PDFNumber, type PDFDocument, type PDFPage, type PDFRef } from 'pdf-lib';
import { ContentBytes } from './content';
import { RawPdfObject } from './raw';

// A marked-content reference is held as one number: the page's key times this, and its identifier.
const MC_PAGE = 2 ** 24;

const refText = (ref: PDFRef) => `${ref.objectNumber} ${ref.generationNumber} R`;

const ascii = (text: string) => Uint8Array.from(text, (c) => c.charCodeAt(0));
// The generation of every object this tree writes is 0.
const REF_END = ascii(' 0 R');
const KIDS = ascii('/K[');
const DICT_END = ascii('>>');
const ELEMENT_END = ascii(']>>');
const BDC_END = ascii('>> BDC');

export interface PdfElement {
  ref: PDFRef;
  tag: string;
  /** Kid elements, and marked-content references as numbers (`mcRef`). */
  kids: (PdfElement | number)[];
  parent: PdfElement | null;
  title?: string;
}

/**
 * A page that the writer does not keep as a dictionary of its own: its dictionary is written
 * whole once it is drawn, with the key of its marked content, if any.
 */
export interface WrittenPage {
  ref: PDFRef;
  structParents?: number;
}

/** What one page's content stream is being written into. */
export interface PageSink {
  page: PDFPage | WrittenPage;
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
  private readonly rootRef: PDFRef;
  private readonly treeRef: PDFRef;
  private readonly elements: PdfElement[] = [];
  private readonly pages = new Map<PDFPage | WrittenPage, PageParents>();
  private readonly order: PageParents[] = [];
  /** Each tag's opening of marked content, up to its identifier. */
  private readonly opens = new Map<string, Uint8Array>();

  constructor(private readonly pdf: PDFDocument) {
    const ctx = pdf.context;
    this.rootRef = ctx.nextRef();
    this.treeRef = ctx.nextRef();
    this.document = { ref: ctx.nextRef(), tag: 'Document', kids: [], parent: null };
    this.elements.push(this.document);
    pdf.catalog.set(PDFName.of('StructTreeRoot'), this.rootRef);
    pdf.catalog.set(PDFName.of('MarkInfo'), ctx.obj({ Marked: true }));
  }

  element(tag: string, parent: PdfElement = this.document, title?: string): PdfElement {
    const el: PdfElement = { ref: this.pdf.context.nextRef(), tag, kids: [], parent };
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
      const page = sink.page;
      if ('node' in page) {
        page.node.set(PDFName.of('StructParents'), PDFNumber.of(key));
        page.node.set(PDFName.of('Tabs'), PDFName.of('S'));
      } else page.structParents = key;
      state = { key, parents: [], pg: `/Pg ${refText(sink.page.ref)}` };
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
    const ctx = this.pdf.context;
    // Every object's syntax into one run of bytes, then each object a view of its part.
    const w = new ContentBytes();
    const refs: PDFRef[] = [];
    const ends: number[] = [];
    const made = (r: PDFRef) => {
      refs.push(r);
      ends.push(w.size);
    };
    const heads = new Map<string, Uint8Array>();
    const rootRef = this.rootRef.objectNumber;
    // Each page's marked-content references begin alike.
    const mcrs = this.order.map((page) => ascii(`<</Type/MCR${page.pg}/MCID `));
    for (const el of this.elements) {
      let head = heads.get(el.tag);
      if (!head) heads.set(el.tag, (head = ascii(`<</Type/StructElem/S/${el.tag}/P `)));
      w.bytes(head)
        .int(el.parent ? el.parent.ref.objectNumber : rootRef)
        .bytes(REF_END);
      if (el.title !== undefined) w.raw('/T ').raw(PDFHexString.fromText(el.title).toString());
      w.bytes(KIDS);
      for (const kid of el.kids) {
        if (typeof kid === 'number') {
          const page = Math.floor(kid / MC_PAGE);
          w.bytes(mcrs[page]!)
            .int(kid - page * MC_PAGE)
            .bytes(DICT_END);
        } else w.int(kid.ref.objectNumber).bytes(REF_END).byte(0x20);
      }
      w.bytes(ELEMENT_END);
      made(el.ref);
    }
    const parentRefs = this.order.map(() => ctx.nextRef());
    this.order.forEach((page, k) => {
      w.byte(0x5b);
      for (const el of page.parents) w.int(el.ref.objectNumber).bytes(REF_END).byte(0x20);
      w.byte(0x5d);
      made(parentRefs[k]!);
    });
    w.raw('<</Nums[');
    this.order.forEach((page, k) => w.int(page.key).byte(0x20).int(parentRefs[k]!.objectNumber).bytes(REF_END).byte(0x20));
    w.raw(']>>');
    made(this.treeRef);
    w.raw('<</Type/StructTreeRoot/K ').int(this.document.ref.objectNumber).bytes(REF_END);
    w.raw('/ParentTree ').int(this.treeRef.objectNumber).bytes(REF_END).raw(`/ParentTreeNextKey ${this.order.length}`);
    w.raw('/RoleMap<</Speech/Div/Speaker/P/Dialogue/P/StageDirection/P>>>>');
    made(this.rootRef);
    const bytes = w.written();
    let from = 0;
    for (let i = 0; i < refs.length; i++) {
      ctx.assign(refs[i]!, new RawPdfObject(bytes.subarray(from, ends[i])));
      from = ends[i]!;
    }
  }
}
