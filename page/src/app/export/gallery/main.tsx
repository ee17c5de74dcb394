// The export dialog on a fixture play, as a writer meets it. Served by the
// development server only, never built into the release page.
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { builtinFormats } from '../../../format';
import { parse } from '../../../fountain';
import { paginateDoc } from '../../../layout';
import { anonymousMeta, sidesDoc } from '../../../pdf/sides';
import { PC_WORDS } from '../../../ui/keys/system-words';
import { KitProvider } from '../../../ui/kit-context';
import '../../../ui/styles/kit.css';
import '../../boot/boot.css';
import { ExportDialog, type ExportWorkspace } from '../ExportDialog';

const params = new URLSearchParams(location.search);
const format = builtinFormats().find((f) => f.id === 'dg-modern')!;
const scenes = Array.from(
  { length: 24 },
  (_, i) => `## SCENE ${i + 1}

The harbour wall at dusk. The tide is **coming in**, slow and grey.

MARA
I told you the road would be washed out by now, and nobody listened to me at all, not one of you.

TOMAS
(quietly)
Then we _walk_ along the salt road, the long way round.
`,
).join('\n');
const { doc, frontMatter } = parse(`Title: The Salt Road\nCredit: by\nAuthor: Jane Quill\nContact: jane.quill@example.org\n\n# ACT ONE\n\n${scenes}`);
const meta = { title: frontMatter.title, author: 'Jane Quill', frontMatter };
const exported: unknown[] = [];
(window as unknown as { __exported: unknown[] }).__exported = exported;

const ws: ExportWorkspace = {
  castWeights: new Map([
    ['MARA', { lines: 48 }],
    ['TOMAS', { lines: 24 }],
  ]),
  frontMatter,
  format,
  scriptTitle: 'The Salt Road',
  playLanguage: 'en-US',
  exporting: false,
  savePlayLanguage: async () => true,
  openScriptKey: 'salt.fountain',
  exportScript: (o) => void exported.push(o),
  layoutForExport: (sidesFor, anonymous) => paginateDoc(sidesFor ? sidesDoc(doc, sidesFor) : doc, format, anonymous ? anonymousMeta(meta, 'The Salt Road') : meta),
  layoutMeta: meta,
};

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <KitProvider keyStyle="pc" words={PC_WORDS}>
      <div data-export-gallery>
        <ExportDialog ws={ws} action={params.get('action') === 'print' ? 'print' : 'export'} onClose={() => exported.push('closed')} />
      </div>
    </KitProvider>
  </StrictMode>,
);
