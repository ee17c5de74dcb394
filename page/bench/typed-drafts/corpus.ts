// The typed-draft corpus: each draft typed three ways (tabs, spaces, plain paragraphs) as a flat
// OpenDocument text, then saved by LibreOffice as .docx, .odt and .rtf, as a writer's word
// processor would save it. Made afresh at each run, so only the drafts' words live here.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import type { Element } from '../../src/import/model';
import { DRAFTS, type Shape } from './scripts';

export type Typing = 'tabs' | 'spaces' | 'plain';
export const TYPINGS: readonly Typing[] = ['tabs', 'spaces', 'plain'];
export const FORMATS = ['docx', 'odt', 'rtf'] as const;

/** What a paragraph must come in as: an element, or a line of the title page. */
export type Expected = Element | 'title';
export interface Line {
  kind: Expected;
  text: string;
}
export interface CorpusFile {
  draft: string;
  typing: Typing;
  format: (typeof FORMATS)[number];
  name: string;
  bytes: Uint8Array;
  /** The paragraphs with words, in order. */
  lines: Line[];
}

const KINDS: Record<string, Expected> = {
  T: 'title', H: 'sceneHeading', A: 'action', C: 'character', D: 'dialogue', P: 'parenthetical', X: 'transition', Z: 'centered', K: 'act', S: 'scene',
};

/** Where a typist sets each kind of line, in tabs or in spaces; "centre" is worked out from its length. */
type At = number | 'centre' | 'right';
const SCREEN: Record<string, [tabs: At, spaces: At]> = {
  T: ['centre', 'centre'], H: [0, 0], A: [0, 0], C: [4, 22], D: [2, 10], P: [3, 15], X: [9, 'right'], Z: ['centre', 'centre'], K: ['centre', 'centre'], S: ['centre', 'centre'],
};
// A stage play: names set in, speeches at the margin, directions set in further than the names.
const STAGE: Record<string, [tabs: At, spaces: At]> = { ...SCREEN, C: [4, 22], D: [0, 0], P: [3, 15], A: [6, 30] };

const LINE = 60;
const TAB = 5;

function lead(at: At, text: string, typing: Typing): string {
  if (typing === 'plain' || at === 0) return '';
  const columns = at === 'centre' ? Math.max(0, Math.floor((LINE - text.length) / 2)) : at === 'right' ? Math.max(0, LINE - text.length) : typing === 'tabs' ? at * TAB : at;
  if (typing === 'tabs') return '<text:tab/>'.repeat(at === 'centre' || at === 'right' ? Math.round(columns / TAB) : (at as number));
  return columns === 1 ? '<text:s/>' : `<text:s text:c="${columns}"/>`;
}

const escape = (s: string) => s.replace(/&/g, '&amp;').replace(/</g, '&lt;').replace(/>/g, '&gt;');

function fodt(source: string, shape: Shape, typing: Typing): { xml: string; lines: Line[] } {
  const table = shape === 'stage' ? STAGE : SCREEN;
  const lines: Line[] = [];
  const paragraphs = source.split('\n').map((row) => {
    if (row === '') return '<text:p text:style-name="Standard"/>';
    const [code, text] = [row.slice(0, 1), row.slice(2)];
    const at = table[code]![typing === 'tabs' ? 0 : 1];
    // Typed at the margin, a centred line is just a line.
    const kind = KINDS[code]! === 'centered' && typing === 'plain' ? 'action' : KINDS[code]!;
    lines.push({ kind, text });
    return `<text:p text:style-name="Standard">${lead(at, text, typing)}${escape(text)}</text:p>`;
  });
  const xml = `<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:font-face-decls><style:font-face style:name="Courier New" svg:font-family="'Courier New'" style:font-family-generic="modern" style:font-pitch="fixed"/></office:font-face-decls>
<office:styles>
<style:default-style style:family="paragraph"><style:paragraph-properties style:tab-stop-distance="0.5in"/><style:text-properties style:font-name="Courier New" fo:font-size="12pt"/></style:default-style>
<style:style style:name="Standard" style:family="paragraph" style:class="text"/>
</office:styles>
<office:automatic-styles><style:page-layout style:name="pm1"><style:page-layout-properties fo:page-width="8.5in" fo:page-height="11in" fo:margin-left="1.5in" fo:margin-right="1in" fo:margin-top="1in" fo:margin-bottom="1in"/></style:page-layout></office:automatic-styles>
<office:master-styles><style:master-page style:name="Standard" style:page-layout-name="pm1"/></office:master-styles>
<office:body><office:text>
${paragraphs.join('\n')}
</office:text></office:body>
</office:document>
`;
  return { xml, lines };
}

/** Writes the corpus under `dir` and reads it back, or answers why it could not be made. */
export function makeCorpus(dir: string): CorpusFile[] | string {
  const sources = join(dir, 'sources');
  mkdirSync(sources, { recursive: true });
  const made: Omit<CorpusFile, 'format' | 'name' | 'bytes'>[] = [];
  const names: string[] = [];
  for (const draft of DRAFTS)
    for (const typing of TYPINGS) {
      const { xml, lines } = fodt(draft.source, draft.shape, typing);
      const base = `${draft.name}-${typing}`;
      writeFileSync(join(sources, `${base}.fodt`), xml);
      names.push(join(sources, `${base}.fodt`));
      made.push({ draft: draft.name, typing, lines });
    }
  // A profile of its own, so that another LibreOffice running on the machine is not disturbed.
  const profile = `file://${join(dir, 'profile')}`;
  for (const format of FORMATS) {
    try {
      execFileSync('soffice', [`-env:UserInstallation=${profile}`, '--headless', '--convert-to', format, '--outdir', join(dir, format), ...names], { stdio: 'ignore', timeout: 180_000 });
    } catch (e) {
      return `LibreOffice could not convert the drafts to .${format}: ${e instanceof Error ? e.message : String(e)}`;
    }
  }
  const out: CorpusFile[] = [];
  for (const format of FORMATS)
    for (const m of made) {
      const name = `${m.draft}-${m.typing}.${format}`;
      const file = join(dir, format, name);
      if (!existsSync(file)) return `LibreOffice wrote no ${name}`;
      out.push({ ...m, format, name, bytes: new Uint8Array(readFileSync(file)) });
    }
  return out;
}
