// The document title's pull-down: everything per play, in one order.
import type { MenuEntry } from '../../ui/menu/types';

export interface DocumentActions {
  allPlays(): void;
  canReveal: boolean;
  reveal(): void;
  fileManager: string;
  formats: { id: string; name: string }[];
  formatOrder: string[];
  formatInUse: string;
  useFormat(id: string): void;
  manageFormats(): void;
  editFormat(): void;
  paginated: boolean;
  setPaginated(on: boolean): void;
  spellcheck: boolean;
  setSpellcheck(on: boolean): void;
  openingPages(): void;
  versions(): void;
  settings(): void;
  exporting: boolean;
  exportAs(type: 'pdf' | 'docx' | 'odt'): void;
  print(): void;
}

/** Formats the writer ordered first, in that order, then the rest in their own. */
export function writersOrder<T extends { id: string }>(formats: readonly T[], order: readonly string[]): T[] {
  const named = order.map((id) => formats.find((f) => f.id === id)).filter((f): f is T => !!f);
  return [...new Set([...named, ...formats])];
}

export function documentMenuEntries(a: DocumentActions, onLanguage: () => void): MenuEntry[] {
  const ordered = writersOrder(a.formats, a.formatOrder);
  const formatRow = (f: { id: string; name: string }) => ({ id: `format:${f.id}`, label: f.name, checked: f.id === a.formatInUse, onSelect: () => a.useFormat(f.id) });
  return [
    { id: 'all-plays', label: 'All Plays', shortcut: '⌘⇧O', onSelect: a.allPlays },
    { id: 'reveal', label: `Reveal in ${a.fileManager}`, disabled: !a.canReveal, onSelect: a.reveal },
    { kind: 'sep' },
    { kind: 'section', label: 'Script format' },
    ...ordered.slice(0, 3).map(formatRow),
    { id: 'all-formats', label: 'All Formats', submenu: [...ordered.map(formatRow), { kind: 'sep' }, { id: 'manage-formats', label: 'Manage Formats…', onSelect: a.manageFormats }] },
    { id: 'edit-format', label: 'Edit Current Format…', onSelect: a.editFormat },
    { id: 'play-language', label: 'Play Language…', onSelect: onLanguage },
    { kind: 'sep' },
    { id: 'page-view', label: 'Page View', checked: a.paginated, onSelect: () => a.setPaginated(!a.paginated) },
    { id: 'spellcheck', label: 'Check Spelling as You Type', checked: a.spellcheck, onSelect: () => a.setSpellcheck(!a.spellcheck) },
    { kind: 'sep' },
    { id: 'opening-pages', label: 'Edit Opening Pages…', onSelect: a.openingPages },
    { id: 'versions', label: 'Versions…', onSelect: a.versions },
    { kind: 'sep' },
    { id: 'settings', label: 'Settings…', shortcut: '⌘,', onSelect: a.settings },
    { id: 'export-pdf', label: a.exporting ? 'Exporting…' : 'Export PDF…', shortcut: '⌘⇧E', disabled: a.exporting, onSelect: () => a.exportAs('pdf') },
    { id: 'export-docx', label: 'Export .docx…', disabled: a.exporting, onSelect: () => a.exportAs('docx') },
    { id: 'export-odt', label: 'Export .odt…', disabled: a.exporting, onSelect: () => a.exportAs('odt') },
    { id: 'print', label: 'Print…', shortcut: '⌘P', disabled: a.exporting, onSelect: a.print },
  ];
}
