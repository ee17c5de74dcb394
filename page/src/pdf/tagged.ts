// The logical structure of a tagged PDF, built by hand on the writer's objects:
// the structure tree gives the reading order whatever the drawing order, and
// each page's marked-content identifiers and the parent tree tie every piece
// of drawn text back to its paragraph.
import { PDFArray, PDFDict, PDFName, PDFNumber, PDFString, type PDFContext, type PDFDocument, type PDFObject, type PDFPage, type PDFRef } from 'pdf-lib';

// Names made once: a long play makes tens of thousands of these dictionaries.
const N = {
  Type: PDFName.of('Type'),
  StructElem: PDFName.of('StructElem'),
  S: PDFName.of('S'),
  P: PDFName.of('P'),
  K: PDFName.of('K'),
  T: PDFName.of('T'),
  MCR: PDFName.of('MCR'),
  Pg: PDFName.of('Pg'),
  MCID: PDFName.of('MCID'),
};
const tags = new Map<string, PDFName>();
const tagName = (tag: string) => {
  let name = tags.get(tag);
  if (!name) tags.set(tag, (name = PDFName.of(tag)));
  return name;
};

function dict(ctx: PDFContext, entries: [PDFName, PDFObject][]): PDFDict {
  return PDFDict.fromMapWithContext(new Map(entries), ctx);
}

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
    const kids = PDFArray.withContext(ctx);
    const entries: [PDFName, PDFObject][] = [
      [N.Type, N.StructElem],
      [N.S, tagName(tag)],
      [N.P, parent.ref],
      [N.K, kids],
    ];
    if (title !== undefined) entries.push([N.T, PDFString.of(title)]);
    const ref = ctx.register(dict(ctx, entries));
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
    element.children.push(
      dict(ctx, [
        [N.Type, N.MCR],
        [N.Pg, sink.page.ref],
        [N.MCID, PDFNumber.of(mcid)],
      ]),
    );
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
