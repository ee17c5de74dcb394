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
    sink.ops.push(`/${element.tag} <</MCID ${mcid}>> BDC`);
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
    const made: [PDFRef, number, number][] = [];
    const ref = (r: PDFRef) => w.raw(String(r.objectNumber)).raw(' 0 R');
    const object = (r: PDFRef, write: () => void) => {
      const from = w.size;
      write();
      made.push([r, from, w.size]);
    };
    for (const el of this.elements) {
      object(el.ref, () => {
        w.raw('<</Type/StructElem/S/').raw(el.tag).raw('/P ');
        ref(el.parent ? el.parent.ref : this.rootRef);
        if (el.title !== undefined) w.raw('/T ').raw(PDFHexString.fromText(el.title).toString());
        w.raw('/K[');
        for (const kid of el.kids) {
          if (typeof kid === 'number') {
            const page = this.order[Math.floor(kid / MC_PAGE)]!;
            w.raw('<</Type/MCR').raw(page.pg).raw('/MCID ').raw(String(kid % MC_PAGE)).raw('>>');
          } else ref(kid.ref).byte(0x20);
        }
        w.raw(']>>');
      });
    }
    const parentRefs = this.order.map(() => ctx.nextRef());
    this.order.forEach((page, k) =>
      object(parentRefs[k]!, () => {
        w.byte(0x5b);
        for (const el of page.parents) ref(el.ref).byte(0x20);
        w.byte(0x5d);
      }),
    );
    object(this.treeRef, () => {
      w.raw('<</Nums[');
      this.order.forEach((page, k) => {
        w.raw(String(page.key)).byte(0x20);
        ref(parentRefs[k]!).byte(0x20);
      });
      w.raw(']>>');
    });
    object(this.rootRef, () => {
      w.raw('<</Type/StructTreeRoot/K ');
      ref(this.document.ref).raw('/ParentTree ');
      ref(this.treeRef).raw(`/ParentTreeNextKey ${this.order.length}`);
      w.raw('/RoleMap<</Speech/Div/Speaker/P/Dialogue/P/StageDirection/P>>>>');
    });
    const bytes = w.written();
    for (const [r, from, to] of made) ctx.assign(r, new RawPdfObject(bytes.subarray(from, to)));
  }
}
