// The coach: what the guide says, where it points and whether a step is done, from two readings
// of the practice play and the window, now and when the step began. A step is done when its
// result is there, however the writer got there; words are never graded.
import type { Doc, InlineNode } from '../fountain';
import { elementLabel } from '../editor/surface/labels';
import type { ExportFacts } from './export-facts';
import { EXAMPLE, type Task } from './lessons';

export interface Block {
  type: string;
  /** The text of its text pieces, line breaks as "\n". */
  text: string;
  /** How many of its text pieces carry a mark. */
  marks: number;
}

export interface ScriptFacts {
  blocks: Block[];
  caret: number | null;
  selected: string | null;
  storedMarks: boolean;
}

export interface UiFacts {
  menu: string[];
  elementMenu: boolean;
  sheet: 'export' | 'opening-pages' | 'other' | null;
  focus: string | null;
  focusText: string;
  fields: Record<string, string>;
}

export interface CardFacts {
  id: string;
  heading: string;
  synopsis: string;
}

export interface MaterialFacts {
  id: string;
  name: string;
  text: string;
  tags: string[];
}

export type View = 'script' | 'corkboard' | 'outliner' | 'cast' | 'changes' | null;

export interface Facts {
  script: ScriptFacts;
  view: View;
  saved: boolean;
  unsaved: boolean;
  format: string;
  cards: CardFacts[];
  front: { charactersPage: string; characters: string[]; openingNotes: string };
  documents: string[];
  material: MaterialFacts | null;
  export: ExportFacts;
  ui: UiFacts;
}

export interface Baseline {
  blocks: number;
  cues: number;
  spoken: number;
  finished: number;
  marks: number;
  breaks: number;
  /** Characters other than spaces in the whole script: an edit that only adds a break keeps it, one that replaced words lowers it. */
  visible: number;
  pageBreaks: number;
  format: string;
  cards: string[];
  synopses: Record<string, string>;
  charactersPage: string;
  characters: number;
  openingNotes: string;
  documents: number;
  material: { id: string; name: string; text: string; tags: number } | null;
}

export type Part = string | { key: string } | { type: string } | { ui: string };

export type Target =
  | { kind: 'line'; index: number }
  | { kind: 'ui'; id: string; card?: number }
  | { kind: 'view'; view: string }
  | { kind: 'menu'; id: string }
  | { kind: 'element'; key: string }
  | { kind: 'focus' }
  | { kind: 'none' };

export interface Ghost {
  index: number;
  text: string;
  key?: string;
}

export type FixId = 'cue' | 'character' | 'dialogue' | 'undo';

export interface Fix {
  id: FixId;
  label: string;
  index?: number;
}

export type Tone = 'do' | 'fix' | 'done';

export interface Cue {
  tone: Tone;
  say: Part[];
  target: Target;
  ghost?: Ghost;
  fix?: Fix;
  back?: boolean;
  line?: number;
}

// ---- Reading

function piecesOf(content: readonly InlineNode[] | undefined): { text: string; marks: number } {
  let text = '';
  let marks = 0;
  for (const n of content ?? []) {
    if (n.type !== 'text') continue;
    text += n.text;
    if (n.marks && n.marks.length > 0) marks++;
  }
  return { text, marks };
}

export function readScript(doc: Doc, caret: number | null = null, selected: string | null = null, storedMarks = false): ScriptFacts {
  const blocks = doc.content.map((b) => ({ type: b.type, ...piecesOf(b.content) }));
  return { blocks, caret, selected, storedMarks };
}

export const hasWords = (t: string) => /\S/u.test(t);

export function cuePairs(blocks: readonly Block[]): number[] {
  const out: number[] = [];
  for (let i = 0; i + 1 < blocks.length; i++)
    if (blocks[i]!.type === 'character' && hasWords(blocks[i]!.text) && blocks[i + 1]!.type === 'dialogue') out.push(i);
  return out;
}

const spokenPairs = (blocks: readonly Block[]) => cuePairs(blocks).filter((i) => hasWords(blocks[i + 1]!.text));
const finishedPairs = (blocks: readonly Block[]) => spokenPairs(blocks).filter((i) => i + 2 < blocks.length);

export function measure(f: Facts): Baseline {
  const b = f.script.blocks;
  return {
    blocks: b.length,
    cues: cuePairs(b).length,
    spoken: spokenPairs(b).length,
    finished: finishedPairs(b).length,
    marks: b.reduce((n, x) => n + x.marks, 0),
    breaks: b.reduce((n, x) => n + (x.text.match(/\n/g)?.length ?? 0), 0),
    visible: b.reduce((n, x) => n + (x.text.match(/\S/gu)?.length ?? 0), 0),
    pageBreaks: b.filter((x) => x.type === 'pageBreak').length,
    format: f.format,
    cards: f.cards.map((c) => c.id),
    synopses: Object.fromEntries(f.cards.map((c) => [c.id, c.synopsis])),
    charactersPage: f.front.charactersPage,
    characters: f.front.characters.filter(hasWords).length,
    openingNotes: f.front.openingNotes,
    documents: f.documents.length,
    material: f.material ? { id: f.material.id, name: f.material.name, text: f.material.text, tags: f.material.tags.length } : null,
  };
}

const LOWER = /\p{Ll}/u;
const UPPER = /\p{Lu}/u;
const allCaps = (t: string) => UPPER.test(t) && !LOWER.test(t);

/** A text that reads as a speaker's name: a letter and up to 30 of letters, apostrophes, stops, hyphens and spaces. */
export function nameLike(text: string): boolean {
  const t = text.trim();
  if (!/^\p{L}[\p{L}'’.\- ]{0,30}$/u.test(t)) return false;
  if (/[.!?]$/.test(t)) return false;
  return t.split(/\s+/).length <= 3;
}

export function ghostRest(suggestion: string, typed: string): string {
  if (typed === '') return suggestion;
  if (suggestion.toLowerCase().startsWith(typed.toLowerCase())) return suggestion.slice(typed.length);
  return '';
}

export function spoken(parts: readonly Part[]): string {
  return parts
    .map((p) => (typeof p === 'string' ? p : 'key' in p ? p.key : 'type' in p ? p.type : p.ui))
    .join('');
}

// ---- Shared cues

const line = (index: number): Target => ({ kind: 'line', index });
const ui = (id: string, card?: number): Target => (card === undefined ? { kind: 'ui', id } : { kind: 'ui', id, card });
const NONE: Target = { kind: 'none' };
const done = (say: Part[], target: Target = NONE): Cue => ({ tone: 'done', say, target });
const todo = (say: Part[], target: Target, more: Partial<Cue> = {}): Cue => ({ tone: 'do', say, target, ...more });
const wrong = (say: Part[], target: Target, more: Partial<Cue> = {}): Cue => ({ tone: 'fix', say, target, ...more });

const chooseInMenu = (id: string, name: string) => todo(['Choose ', { ui: name }, '.'], { kind: 'menu', id });
const openDocumentMenu = (then: string, back = false) =>
  todo(["Open this menu — the play's name — and choose ", { ui: then }, '.'], ui('document-menu'), back ? { back: true } : {});
const backToView = (view: string, name: string) => todo(['Choose ', { ui: name }, ' to come back to this step.'], { kind: 'view', view }, { back: true });
const backToDocument = () => todo(['Open your document from the Binder.'], ui('material-page'), { back: true });
const labelOf = (type: string) => elementLabel(type) ?? type;

function firstSpeech(blocks: readonly Block[]): number | null {
  const i = blocks.findIndex((b) => b.type === 'dialogue' && hasWords(b.text));
  return i < 0 ? null : i;
}
const firstSpeechTarget = (blocks: readonly Block[]): Target => {
  const i = firstSpeech(blocks);
  return i === null ? NONE : line(i);
};

/** A name typed in lower case that Return left as a stage direction, found by position. */
function lowerCaseName(f: Facts, then: Baseline): Cue | null {
  const { blocks, caret } = f.script;
  if (caret === null || caret < 1 || blocks.length <= then.blocks) return null;
  const here = blocks[caret];
  const before = blocks[caret - 1]!;
  if (!here || hasWords(here.text)) return null;
  if (before.type !== 'action' || !nameLike(before.text) || !LOWER.test(before.text)) return null;
  return wrong(['“', before.text.trim(), "” became a stage direction. A speaker's name is typed in capitals."], line(caret - 1), {
    fix: { id: 'cue', label: 'Make It a Name', index: caret - 1 },
  });
}

function nameSpeaker(f: Facts, then: Baseline, suggestion: string, second: boolean): Cue {
  const { blocks } = f.script;
  const pairs = cuePairs(blocks);
  if (pairs.length > then.cues) {
    const cue = pairs[pairs.length - 1]!;
    const name = blocks[cue]!.text.trim();
    return done(
      second ? ["That's the second speaker, ", { type: name }, '. The line under it is ready for their words.'] : ["That's a character cue: ", { type: name }, '. The line under it is ready for their words.'],
      line(cue),
    );
  }
  if (f.ui.elementMenu) return todo(['Choose ', { ui: 'Character' }, ' in this list.'], { kind: 'element', key: 'c' });
  if (f.ui.menu.includes('line-type:character')) return chooseInMenu('line-type:character', 'Character');
  const lower = lowerCaseName(f, then);
  if (lower) return lower;
  if (blocks.length === 0) return todo(['Click at the end of the script.'], NONE);
  const last = blocks.length - 1;
  const at = f.script.caret ?? last;
  const end = blocks[last]!;
  if (at !== last && !hasWords(end.text) && (end.type === 'action' || end.type === 'character'))
    return todo(['Click this empty line to write here.'], line(last), { ghost: { index: last, text: suggestion, key: 'Return' } });
  const here = blocks[at];
  if (!here) return todo(['Click at the end of the script.'], NONE);
  const typeIt = () => todo(['Type ', { type: suggestion }, ', then press ', { key: 'Return' }, '.'], line(at), { ghost: { index: at, text: suggestion, key: 'Return' } });
  if (here.type === 'action' && !hasWords(here.text)) {
    if (second)
      return todo(['Open the line-type menu and choose ', { ui: 'Character' }, ' — or press ', { key: 'Tab' }, '.'], ui('line-type'), { line: at });
    return typeIt();
  }
  if (here.type === 'character' && !hasWords(here.text)) return typeIt();
  const trimmed = here.text.trim();
  if (here.type === 'character' || (here.type === 'action' && allCaps(here.text) && nameLike(here.text)))
    return todo(['Now press ', { key: 'Return' }, '.'], line(at), { ghost: { index: at, text: ghostRest(suggestion, trimmed), key: 'Return' } });
  if (here.type === 'action' && nameLike(here.text) && LOWER.test(here.text))
    return wrong(["A speaker's name is typed in capitals: ", { type: trimmed.toUpperCase() }, '.'], line(at), {
      fix: { id: 'character', label: 'Use Capitals' },
    });
  if (here.type === 'action') return wrong(["That's a stage direction. For a speaker, type just their name, in capitals."], line(at));
  return wrong(['This line is ', { ui: labelOf(here.type) }, '. Choose ', { ui: 'Character' }, ' in the line-type menu for a name.'], ui('line-type'), {
    fix: { id: 'character', label: 'Make It Character' },
  });
}

function speech(f: Facts, then: Baseline, suggestion: string, reply: boolean): Cue {
  const { blocks } = f.script;
  if (reply ? spokenPairs(blocks).length > then.spoken : finishedPairs(blocks).length > then.finished)
    return done([reply ? "You've written an exchange. The page did the formatting." : 'Your first speech is on the page.']);
  let cue = -1;
  for (let i = blocks.length - 1; i >= 0; i--)
    if (blocks[i]!.type === 'character' && hasWords(blocks[i]!.text)) {
      cue = i;
      break;
    }
  if (cue < 0) return todo(['Name a speaker first: type a name in capitals and press ', { key: 'Return' }, '.'], NONE);
  const name = blocks[cue]!.text.trim();
  const at = cue + 1;
  const words = blocks[at];
  if (f.ui.elementMenu)
    return wrong(['This menu changes what a line is. Press ', { key: 'Escape' }, ', then type ', name, "'s words."], { kind: 'element', key: 'd' });
  if (!words || words.type !== 'dialogue')
    return wrong(['The line under ', { type: name }, " isn't Dialogue any more."], line(cue), { fix: { id: 'dialogue', label: 'Make It Dialogue', index: at } });
  const key = reply ? {} : { key: 'Return' };
  if (f.script.caret !== at)
    return todo([hasWords(words.text) ? 'Click the end of this speech.' : `Click the line under ${name} to write their words.`], line(at), {
      ghost: { index: at, text: ghostRest(suggestion, words.text.trim()), ...key },
    });
  if (!hasWords(words.text))
    return todo(reply ? ['Type ', name, "'s reply. Any words will do."] : ['Type what ', name, ' says, then press ', { key: 'Return' }, '.'], line(at), {
      ghost: { index: at, text: suggestion, ...key },
    });
  return todo(['Press ', { key: 'Return' }, ' when the line is finished.'], line(at), { ghost: { index: at, text: ghostRest(suggestion, words.text.trim()), key: 'Return' } });
}

// ---- The steps

export function coach(task: Task, f: Facts, then: Baseline): Cue {
  const b = f.script.blocks;
  const lastCard = Math.max(f.cards.length - 1, 0);
  switch (task) {
    case 'speaker':
      return nameSpeaker(f, then, EXAMPLE.first, false);
    case 'line':
      return speech(f, then, EXAMPLE.line, false);
    case 'speaker-two':
      return nameSpeaker(f, then, EXAMPLE.second, true);
    case 'reply':
      return speech(f, then, EXAMPLE.reply, true);
    case 'saved':
      if (f.unsaved) return wrong(["Your practice hasn't reached its file yet. The message here says what to do."], ui('save-status'));
      if (f.saved) return done(['Saved. Vorlandine saves as you write, and this tells you when your words are safe.'], ui('save-status'));
      return todo(['Vorlandine saves as you write. Watch this say Saved.'], ui('save-status'));
    case 'emphasis': {
      const m = measure(f);
      if (m.marks > then.marks) return done(['Those words have emphasis now.']);
      if (f.script.selected === 'character')
        return wrong(["A name's style belongs to the format. Select words in a speech instead."], firstSpeechTarget(b));
      if (f.script.selected !== null) return todo(['Now choose ', { ui: 'Bold' }, ' — or press ', { key: '⌘B' }, '.'], ui('bold'));
      if (f.script.storedMarks)
        return wrong(['Bold is on for new typing. To emphasize words already there, select them first.'], firstSpeechTarget(b));
      return todo(['Select a few words in this speech — drag across them.'], firstSpeechTarget(b));
    }
    case 'line-break': {
      const m = measure(f);
      if (m.breaks > then.breaks && m.visible < then.visible)
        return wrong(['The line break took the place of the words that were selected. Undo brings them back.'], f.script.caret === null ? ui('line-break') : line(f.script.caret), {
          fix: { id: 'undo', label: 'Undo That' },
        });
      if (m.breaks > then.breaks) return done(['The speech goes on, on a new line.']);
      if (m.blocks > then.blocks)
        return wrong(['Return started a new line of the script. Line Break stays in the same speech.'], ui('line-break'), { fix: { id: 'undo', label: 'Undo That' } });
      const here = f.script.caret === null ? undefined : b[f.script.caret];
      // A break typed over a selection would replace the words it covers.
      if (f.script.selected !== null)
        return todo(['Click inside this speech, where the new line should start.'], here ? line(f.script.caret!) : firstSpeechTarget(b));
      if (here && (here.type === 'dialogue' || here.type === 'action') && hasWords(here.text))
        return todo(['Now choose ', { ui: 'Line Break' }, ' — or press ', { key: '⇧Return' }, '.'], ui('line-break'));
      return todo(['Click inside this speech, where the new line should start.'], firstSpeechTarget(b));
    }
    case 'page-break':
      if (measure(f).pageBreaks > then.pageBreaks) return done(['What follows starts on a new page.']);
      return todo(['Choose ', { ui: 'Page Break' }, ' — or press ', { key: '⌘Return' }, '. It goes after the line with the cursor.'], ui('page-break'));
    case 'format':
      if (f.format !== then.format) return done(["This practice uses another format now. The words didn't change."]);
      if (f.ui.menu.some((id) => id.startsWith('format:'))) return todo(['Choose another format.'], { kind: 'menu', id: 'format:other' });
      return openDocumentMenu('a different format');
    case 'board':
      if (f.view === 'corkboard') return done(["Each card is one scene, in the script's order."]);
      return todo(['Choose ', { ui: 'Board' }, '.'], { kind: 'view', view: 'corkboard' });
    case 'scene':
      if (f.cards.length > then.cards.length) return done(['A new scene, on the Board and in the script.']);
      if (f.view !== 'corkboard') return backToView('corkboard', 'Board');
      return todo(['Choose ', { ui: 'New Scene' }, '.'], ui('new-scene'));
    case 'summary': {
      if (f.cards.some((c) => hasWords(c.synopsis) && c.synopsis !== (then.synopses[c.id] ?? ''))) return done(['The summary is saved with its scene.']);
      if (f.view !== 'corkboard') return backToView('corkboard', 'Board');
      if (f.ui.focus === 'scene-summary')
        return todo([hasWords(f.ui.focusText) ? 'Click outside the card to keep it.' : 'Write one sentence about what happens.'], { kind: 'focus' });
      return todo(['Click here and write what happens in this scene.'], ui('scene-summary', lastCard));
    }
    case 'move-scene':
      if (f.cards.length === then.cards.length && f.cards.some((c, i) => c.id !== then.cards[i]))
        return done(["The order changed — the scene's words moved with its card."]);
      if (f.view !== 'corkboard') return backToView('corkboard', 'Board');
      if (f.cards.length < 2) return todo(['Choose ', { ui: 'New Scene' }, ' first, so there are two scenes to order.'], ui('new-scene'));
      return todo(['Choose ', { ui: 'Move Earlier' }, ' to move this scene up.'], ui('scene-move', lastCard));
    case 'outline':
      if (f.view === 'outliner') return done(['The same scenes in the same order, as a list.']);
      return todo(['Choose ', { ui: 'Outline' }, '.'], { kind: 'view', view: 'outliner' });
    case 'cast':
      if (f.view === 'cast') return done(['The printed Characters page is at the top, the cast tools below it.']);
      return todo(['Choose ', { ui: 'Cast' }, '.'], { kind: 'view', view: 'cast' });
    case 'characters-page':
      if (hasWords(f.front.charactersPage) && f.front.charactersPage !== then.charactersPage) return done(['The printed page keeps your wording now.']);
      if (f.view !== 'cast') return backToView('cast', 'Cast');
      return todo([f.ui.focus === 'characters-page' ? 'Change a word or add a line about them.' : 'Click the Characters page and change a word.'], ui('characters-page'));
    case 'add-character': {
      const names = f.front.characters.filter(hasWords);
      if (names.length > then.characters) return done([{ type: names[names.length - 1]!.trim() }, ' is in the cast.']);
      if (f.view !== 'cast') return backToView('cast', 'Cast');
      if (f.ui.focus === 'character-name')
        return hasWords(f.ui.focusText) ? todo(['Click outside the row to keep the name.'], { kind: 'focus' }) : todo(['Type a name — try ', { type: EXAMPLE.character }, '.'], { kind: 'focus' });
      return todo(['Choose ', { ui: 'Add Character' }, '.'], ui('add-character'));
    }
    case 'opening-notes': {
      if (hasWords(f.front.openingNotes) && f.front.openingNotes !== then.openingNotes) return done(['Your opening notes are saved in the play.']);
      if (f.ui.sheet === 'opening-pages') {
        const typed = f.ui.fields['opening-notes'];
        if (typed !== undefined && hasWords(typed) && typed !== then.openingNotes) return todo(['Choose ', { ui: 'Save' }, '.'], ui('opening-save'));
        return todo(['Write a line here — a place, a time, a dedication.'], ui('opening-notes'));
      }
      if (f.ui.menu.includes('opening-pages')) return chooseInMenu('opening-pages', 'Edit Opening Pages…');
      return openDocumentMenu('Edit Opening Pages…');
    }
    case 'document':
      if (f.documents.length > then.documents) return done(['A new document, in the Binder beside the script.']);
      if (f.ui.menu.includes('new:document')) return chooseInMenu('new:document', 'Document');
      return todo(['Choose ', { ui: 'New' }, ' at the bottom of the Binder, then ', { ui: 'Document' }, '.'], ui('binder-new'));
    case 'note': {
      const m = f.material;
      const before = then.material && m && then.material.id === m.id ? then.material.text : '';
      if (m && hasWords(m.text) && m.text !== before) return done(['Your note is saved beside the script.']);
      if (!m) return backToDocument();
      return todo(['Click the page and write a few words.'], ui('material-page'));
    }
    case 'tags': {
      const m = f.material;
      const before = then.material && m && then.material.id === m.id ? then.material.tags : 0;
      if (m && m.tags.length > before) return done(['The document has a tag.']);
      if (!m) return backToDocument();
      const field = f.ui.fields['tag-field'];
      if (field !== undefined)
        return hasWords(field)
          ? todo(['Choose ', { ui: 'Add Tag' }, ' — or press ', { key: 'Return' }, '.'], ui('add-tag'))
          : todo(['Type a word for the tag — try ', { type: EXAMPLE.tag }, '.'], ui('tag-field'));
      return todo(['Choose ', { ui: 'Edit Tags' }, '.'], ui('material-tags'));
    }
    case 'rename': {
      const m = f.material;
      if (m && then.material && m.id === then.material.id && m.name !== then.material.name && !m.name.toLowerCase().startsWith('untitled'))
        return done(['The document has your name for it.']);
      if (!m) return backToDocument();
      return todo(
        [f.ui.focus === 'material-name' ? 'Type a name, then press ' : 'Click the name and type a new one, then press ', { key: 'Return' }, '.'],
        ui('material-name'),
      );
    }
    case 'export':
      if (f.export.open) return done(['This preview shows what the PDF would hold.']);
      if (f.ui.menu.includes('export-pdf')) return chooseInMenu('export-pdf', 'Export PDF…');
      return openDocumentMenu('Export PDF…');
    case 'export-range':
      if (!f.export.open) return openDocumentMenu('Export PDF…', true);
      if (f.export.rangeError) return wrong(["That isn't a page of this script. Try ", { type: '1' }, '.'], ui('export-range'));
      if (f.export.range) return done(['Only the pages you chose go in this copy.']);
      return todo(['Type ', { type: '1' }, ' in Pages.'], ui('export-range'));
    case 'export-opening':
      if (!f.export.open) return openDocumentMenu('Export PDF…', true);
      if (f.export.opening) return done(['The preview follows your choice.']);
      return todo(['Turn an opening page on or off.'], ui('export-opening'));
    case 'export-preview':
      if (!f.export.open) return openDocumentMenu('Export PDF…', true);
      if (f.export.preview) return done(['This is what would print. You can finish here: nothing is saved or printed.'], ui('export-preview'));
      return todo(['Choose at least one page to see it here.'], ui('export-range'));
  }
}
