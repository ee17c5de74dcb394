// The logical structure of a tagged PDF, built by hand on the writer's objects:
// the structure tree gives the reading order whatever the drawing order, and
// each page's marked-content identifiers and the parent tree tie every piece
// of drawn text back to its paragraph.
import { PDFArray, PDFDict, PDFName, PDFNumber, PDFString, type PDFDocument, type PDFPage, type PDFRef } from 'pdf-lib';

export interface PdfElement {
  ref: PDFRef;
  children: PDFArray;
  tag: string;
}

/** What one page's content stream is being written into. */
export interface PageSink {
  page: PDFPage;
  ops: string[];
}

interface PageParents {
  key: number;
  parents: PDFArray;
}

export class TaggedPdf {
  readonly document: PdfElement;
  private readonly nums: PDFArray;
  private readonly root: PDFDict;
  private readonly pages = new Map<PDFPage, PageParents>();
  private nextKey = 0;

  constructor(private readonly pdf: PDFDocument) {
    const ctx = pdf.context;
    this.nums = ctx.obj([]);
    const parentTree = ctx.obj({ Nums: this.nums });
    const roleMap = ctx.obj({ Speech: 'Div', Speaker: 'P', Dialogue: 'P', StageDirection: 'P' });
    this.root = ctx.obj({
      Type: 'StructTreeRoot',
      ParentTree: ctx.register(parentTree),
      ParentTreeNextKey: 0,
      RoleMap: roleMap,
    });
    const rootRef = ctx.register(this.root);
    const kids = ctx.obj([]);
    const doc = ctx.obj({ Type: 'StructElem', S: 'Document', P: rootRef, K: kids });
    const docRef = ctx.register(doc);
    this.root.set(PDFName.of('K'), docRef);
    this.document = { ref: docRef, children: kids, tag: 'Document' };
    pdf.catalog.set(PDFName.of('StructTreeRoot'), rootRef);
    pdf.catalog.set(PDFName.of('MarkInfo'), ctx.obj({ Marked: true }));
  }

  element(tag: string, parent: PdfElement = this.document, title?: string): PdfElement {
    const ctx = this.pdf.context;
    const kids = ctx.obj([]);
    const dict = ctx.obj({ Type: 'StructElem', S: tag, P: parent.ref, K: kids });
    if (title !== undefined) dict.set(PDFName.of('T'), PDFString.of(title));
    const ref = ctx.register(dict);
    parent.children.push(ref);
    return { ref, children: kids, tag };
  }

  /** Puts an element first among its parent's kids. */
  moveFirst(element: PdfElement, parent: PdfElement): void {
    const arr = parent.children;
    for (let i = 0; i < arr.size(); i++) {
      if (arr.get(i) === element.ref) {
        arr.remove(i);
        arr.insert(0, element.ref);
        return;
      }
    }
  }

  content(sink: PageSink, element: PdfElement, draw: () => void): void {
    const ctx = this.pdf.context;
    let state = this.pages.get(sink.page);
    if (!state) {
      const key = this.nextKey++;
      const parents = ctx.obj([]);
      this.nums.push(PDFNumber.of(key));
      this.nums.push(ctx.register(parents));
      sink.page.node.set(PDFName.of('StructParents'), PDFNumber.of(key));
      sink.page.node.set(PDFName.of('Tabs'), PDFName.of('S'));
      this.root.set(PDFName.of('ParentTreeNextKey'), PDFNumber.of(key + 1));
      state = { key, parents };
      this.pages.set(sink.page, state);
    }
    const mcid = state.parents.size();
    state.parents.push(element.ref);
    element.children.push(ctx.obj({ Type: 'MCR', Pg: sink.page.ref, MCID: mcid }));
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
}
