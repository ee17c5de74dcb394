// What the import takes: the kinds it reads, the kinds it only explains, and the guides.

export const DIRECT_EXTENSIONS = ['docx', 'pages', 'odt', 'rtf', 'txt', 'md', 'fountain', 'spmd', 'fdx'] as const;
export const GUIDED_EXTENSIONS = ['doc', 'gdoc', 'scriv', 'scrivx', 'wdz', 'wdx', 'pdf', 'zip'] as const;
export const IMPORT_ACCEPT = [...DIRECT_EXTENSIONS, ...GUIDED_EXTENSIONS].map((e) => `.${e}`).join(',');

export function extension(name: string): string {
  const dot = name.lastIndexOf('.');
  return (dot < 0 ? name : name.slice(dot + 1)).toLowerCase();
}

export function isImportFile(name: string): boolean {
  const ext = extension(name);
  return (DIRECT_EXTENSIONS as readonly string[]).includes(ext) || (GUIDED_EXTENSIONS as readonly string[]).includes(ext);
}

export function isPagesName(name: string): boolean {
  return /\.pages(\.zip)?$/i.test(name);
}

export interface SourceGuide {
  name: string;
  file: string;
  text: string;
}

export const SOURCE_GUIDES: readonly SourceGuide[] = [
  { name: 'Word', file: '.docx', text: 'Save a copy as Word Document (.docx). Older .doc files need Save As first.' },
  {
    name: 'Pages',
    file: '.pages',
    text: 'Choose your .pages document. Its paragraph styles, emphasis, tables and text boxes carry across, and it stays as it is. If it has a password or tracked changes, choose File › Export To › Word in Pages and bring the .docx here.',
  },
  { name: 'Google Docs', file: 'Download as Word', text: 'Choose File › Download › Microsoft Word (.docx). A .gdoc file is only a link to the online document.' },
  { name: 'Final Draft', file: '.fdx', text: 'Choose your .fdx script. Its named elements carry across without guessing.' },
  {
    name: 'WriterDuet / WriterSolo',
    file: 'Export as Final Draft',
    text: 'Choose File › Export › Final Draft (.fdx), or Fountain. Include the documents you want, in script order. A .wdz project needs this export first.',
  },
  {
    name: 'Scrivener',
    file: 'Compile or export',
    text: 'Use File › Compile for the whole draft, in Binder order. Choose Final Draft or Fountain for a script, or Word (.docx) or RTF for other drafts. To bring one document, use File › Export › Files. A .scriv project needs this export first.',
  },
];

const guide = (name: string) => SOURCE_GUIDES.find((g) => g.name === name)!.text;

const GUIDANCE: Record<string, string> = {
  gdoc: guide('Google Docs'),
  doc: guide('Word'),
  scriv: guide('Scrivener'),
  scrivx: guide('Scrivener'),
  wdz: guide('WriterDuet / WriterSolo'),
  wdx: guide('WriterDuet / WriterSolo'),
  pdf: 'This is a reading copy. For editable script elements, export Word (.docx), Final Draft (.fdx), RTF or Fountain from the app that made it. PDF extraction and scanned pages are not supported yet.',
  zip: 'Unzip this archive first. For a Scrivener project, use File › Compile in Scrivener and choose Word, RTF, Final Draft or Fountain.',
};

/** How to export a file first, for the kinds the import only explains; a Pages name never gets any. */
export function guidance(name: string): string | null {
  if (isPagesName(name)) return null;
  return GUIDANCE[extension(name)] ?? null;
}
