// Full pagination of a generated 200-page play under "dg-modern", fresh and
// after a one-character edit in its middle: the live page view relays the
// whole script as the writer types, so both should fit in one 60 Hz frame.
import type { BlockNode, Doc } from '../src/fountain/document';
import { builtinFormats } from '../src/format/builtins';
import { paginateDoc } from '../src/layout/paginate';
import { fmt, medianMs } from './stats';

const WORDS = 'the tide is turning and she will not wait for him at the end of the pier where gulls wheel over the dark water'.split(' ');

function generatePlay(pages: number): Doc {
  const spec = builtinFormats()[0]!;
  let seed = 7;
  const rand = (n: number) => {
    seed = (seed * 1103515245 + 12345) % 2147483648;
    return seed % n;
  };
  const sentence = (words: number) => Array.from({ length: words }, () => WORDS[rand(WORDS.length)]).join(' ') + '.';
  const text = (t: string): BlockNode['content'] => [{ type: 'text', text: t }];
  const content: BlockNode[] = [];
  const cast = ['MARA', 'ARLO', 'NELL', 'JONAH'];
  let act = 0;
  for (;;) {
    if (content.length % 400 === 0) content.push({ type: 'act', content: text(`ACT ${++act}`) });
    content.push({ type: 'scene', content: text(`SCENE ${content.length}`) });
    content.push({ type: 'sceneHeading', content: text('A pier at dusk') });
    for (let beat = 0; beat < 12; beat++) {
      content.push({ type: 'action', content: text(sentence(10 + rand(40))) });
      for (let s = 0; s < 3; s++) {
        content.push({ type: 'character', content: text(cast[rand(cast.length)]!) });
        if (rand(4) === 0) content.push({ type: 'parenthetical', content: text('quietly') });
        content.push({ type: 'dialogue', content: text(sentence(5 + rand(60))) });
      }
    }
    if (paginateDoc({ type: 'doc', content }, spec).pages.length >= pages) break;
  }
  return { type: 'doc', content };
}

export function run(): void {
  const spec = builtinFormats()[0]!;
  const doc = generatePlay(200);
  const pages = paginateDoc(doc, spec).pages.length;
  const middle = Math.floor(doc.content.length / 2);
  const target = doc.content.findIndex((b, i) => i >= middle && b.type === 'dialogue');
  let flip = false;
  const edited = (): Doc => {
    // A fresh document each time, as an editor hands over after a keystroke.
    flip = !flip;
    const content = doc.content.slice();
    const block = content[target]!;
    const t = (block.content![0] as { text: string }).text;
    content[target] = { ...block, content: [{ type: 'text', text: flip ? `${t}x` : t }] };
    return { type: 'doc', content };
  };
  const full = medianMs(() => paginateDoc({ type: 'doc', content: doc.content.slice() }, spec), 60, 10);
  const afterEdit = medianMs(() => paginateDoc(edited(), spec), 60, 10);
  console.log(`pagination: ${pages} pages, ${doc.content.length} blocks, dg-modern`);
  console.log(`  full pagination        median ${fmt(full)}  (goal < 16 ms)`);
  console.log(`  after a one-char edit  median ${fmt(afterEdit)}  (goal < 16 ms)`);
}
