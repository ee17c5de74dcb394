// The structure tree of a PDF read back, as nested tags (the file's own names, before any role map).
import { PDFArray, PDFDict, PDFDocument, PDFName, PDFNumber, PDFRef, type PDFObject } from 'pdf-lib';

export interface StructNode {
  tag: string;
  kids: StructNode[];
  mcids: { page: number; mcid: number }[];
}

export async function structureOf(bytes: Uint8Array): Promise<{ root: StructNode; pdf: PDFDocument }> {
  const pdf = await PDFDocument.load(bytes, { updateMetadata: false });
  const ctx = pdf.context;
  const look = (o: PDFObject | undefined) => (o instanceof PDFRef ? ctx.lookup(o) : o);
  const pageIndex = new Map(pdf.getPages().map((p, i) => [p.ref.toString(), i]));
  const walk = (dict: PDFDict): StructNode => {
    const node: StructNode = { tag: (dict.get(PDFName.of('S')) as PDFName).decodeText(), kids: [], mcids: [] };
    const k = look(dict.get(PDFName.of('K')));
    const items = k instanceof PDFArray ? k.asArray() : k ? [k] : [];
    for (const item of items) {
      const kid = look(item);
      if (kid instanceof PDFDict && kid.get(PDFName.of('Type'))?.toString() === '/MCR') {
        const pg = kid.get(PDFName.of('Pg')) as PDFRef;
        node.mcids.push({ page: pageIndex.get(pg.toString())!, mcid: (kid.get(PDFName.of('MCID')) as PDFNumber).asNumber() });
      } else if (kid instanceof PDFDict) node.kids.push(walk(kid));
    }
    return node;
  };
  const treeRoot = look(pdf.catalog.get(PDFName.of('StructTreeRoot'))) as PDFDict;
  return { root: walk(look(treeRoot.get(PDFName.of('K'))) as PDFDict), pdf };
}

/** The tags as an indented outline, for reading a failure. */
export function outline(node: StructNode, depth = 0): string[] {
  return [`${'  '.repeat(depth)}${node.tag}`, ...node.kids.flatMap((k) => outline(k, depth + 1))];
}
