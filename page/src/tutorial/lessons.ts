// The course: six lessons that write one practice play, in order. Data only; what counts as
// done is the coach's, which reads the play itself.

export type Task =
  | 'speaker'
  | 'line'
  | 'speaker-two'
  | 'reply'
  | 'saved'
  | 'emphasis'
  | 'line-break'
  | 'page-break'
  | 'format'
  | 'board'
  | 'scene'
  | 'summary'
  | 'move-scene'
  | 'outline'
  | 'cast'
  | 'characters-page'
  | 'add-character'
  | 'opening-notes'
  | 'document'
  | 'note'
  | 'tags'
  | 'rename'
  | 'export'
  | 'export-range'
  | 'export-opening'
  | 'export-preview';

export type Area = 'script' | 'corkboard' | 'outliner' | 'cast' | 'document' | 'export';

export interface Step {
  id: Task;
  title: string;
  /** Written in the Mac's words; the card rewrites it for this system. */
  help: string;
  area: Area;
  /** The result is there to be seen: the writer moves on with Next. */
  look?: boolean;
  /** How long a result must hold before the guide moves on; 500 ms when absent. */
  settle?: number;
  /** The result may still be growing: the settle time counts from the last change. */
  idle?: boolean;
  /** Later steps build on the result, so Skip performs it. */
  carries?: boolean;
}

export interface Lesson {
  id: string;
  revision: number;
  title: string;
  outcome: string;
  minutes: number;
  steps: Step[];
  /** Entered with no spoken line in the play, the built-in exchange is added first. */
  needsExchange?: boolean;
}

export const COURSE_SEED = 'Title: Practice Play\n\n## SCENE 1\n\n';

export const EXAMPLE = {
  first: 'MARA',
  line: "You're early.",
  second: 'IVO',
  reply: "I was hoping you wouldn't notice.",
  more: 'Come in.',
  summary: 'A friend arrives earlier than expected.',
  character: 'ROWAN',
  notes: 'A quiet room. Early morning. Rain at the window.',
  note: 'Remember the sound of the rain.',
  tag: 'rehearsal',
  name: 'Rehearsal Notes',
} as const;

const lesson = (l: Omit<Lesson, 'revision' | 'minutes'>): Lesson => ({ revision: 2, minutes: 3, ...l });

export const LESSONS: readonly Lesson[] = [
  lesson({
    id: 'first-exchange',
    title: 'Write Your First Exchange',
    outcome: 'Name two speakers and give each a line. The page formats as you write.',
    steps: [
      {
        id: 'speaker',
        title: 'Name the speaker',
        area: 'script',
        carries: true,
        help: 'A name typed in capitals becomes a character cue when you press Return, and the next line is ready for their words. You can also choose Character from the line-type menu above the page first. Any name works.',
      },
      {
        id: 'line',
        title: 'Give them a line',
        area: 'script',
        carries: true,
        help: 'Type what they say. The words wrap at the edge of the page by themselves; Return finishes the speech and starts the next line.',
      },
      {
        id: 'speaker-two',
        title: 'Choose the next speaker',
        area: 'script',
        carries: true,
        help: 'The line-type menu above the page shows what the current line is. Choose Character there, or press Tab on the empty line for the same list.',
      },
      {
        id: 'reply',
        title: 'Write the reply',
        area: 'script',
        idle: true,
        settle: 1600,
        help: "Any words count. You don't need to press Return at the end.",
      },
      {
        id: 'saved',
        title: "See that it's saved",
        area: 'script',
        look: true,
        help: 'Vorlandine saves as you write. This says Saved once your words have reached the file. If a save needs attention, its warning stays until it is resolved.',
      },
    ],
  }),
  lesson({
    id: 'format',
    title: 'Format the Script',
    outcome: 'Emphasize words, keep a speech going on a new line, start a new page and try another format.',
    needsExchange: true,
    steps: [
      {
        id: 'emphasis',
        title: 'Emphasize a phrase',
        area: 'script',
        help: "Drag across the words, or hold Shift and use the arrow keys. Bold, Italic and Underline are also ⌘B, ⌘I and ⌘U. A character's name is styled by the format, not by hand.",
      },
      {
        id: 'line-break',
        title: 'Stay in the same speech',
        area: 'script',
        help: 'Line Break moves down a line inside the same speech. Return would start a new part of the script instead. Shift–Return is the shortcut.',
      },
      {
        id: 'page-break',
        title: 'Start a new page',
        area: 'script',
        help: 'A page break makes what follows start on a fresh page. It goes after the line the cursor is in. ⌘Return is the shortcut.',
      },
      {
        id: 'format',
        title: 'Choose a format',
        area: 'script',
        help: 'A format decides how the page is laid out and printed. Changing it keeps every word. All Formats in the same menu has the rest.',
      },
    ],
  }),
  lesson({
    id: 'scene-cards',
    title: 'Arrange Scenes on the Board',
    outcome: 'Add a scene, describe it and change the order, then see the same scenes as an outline.',
    steps: [
      { id: 'board', title: 'Open the Board', area: 'corkboard', help: "Each card on the Board is one scene of the script, in the script's order." },
      {
        id: 'scene',
        title: 'Add a scene',
        area: 'corkboard',
        carries: true,
        help: 'New Scene adds a scene heading to the end of the script and a card for it here.',
      },
      {
        id: 'summary',
        title: 'Describe a scene',
        area: 'corkboard',
        help: 'A summary says what happens. It is for you and is not printed. Notes on the card hold anything else you want to remember about it.',
      },
      {
        id: 'move-scene',
        title: 'Change the order',
        area: 'corkboard',
        help: "Moving a card moves that scene's words in the script too. The arrows work from the keyboard; the card can also be dragged.",
      },
      {
        id: 'outline',
        title: 'Compare the Outline',
        area: 'outliner',
        help: 'The Outline lists the same scenes in the same order, with room for summaries and notes.',
      },
    ],
  }),
  lesson({
    id: 'characters',
    title: 'Characters and Opening Pages',
    outcome: 'Make the printed Characters page your own, add someone to the cast and write opening notes.',
    needsExchange: true,
    steps: [
      { id: 'cast', title: 'Open Cast', area: 'cast', help: 'Cast has the printed Characters page at the top and the cast tools below it.' },
      {
        id: 'characters-page',
        title: 'Make the printed page yours',
        area: 'cast',
        help: "You can change the page's words, order and emphasis. Once you have, changes to the cast list no longer replace your wording.",
      },
      {
        id: 'add-character',
        title: 'Add someone to the cast',
        area: 'cast',
        help: 'Type any name. Move Up and Move Down change the order; Add Notes opens a private document about them.',
      },
      {
        id: 'opening-notes',
        title: 'Write opening notes',
        area: 'script',
        help: 'Opening notes hold the setting, a time, a place or a dedication. You choose whether they print before or after the Characters page. Cancel closes the window without saving.',
      },
    ],
  }),
  lesson({
    id: 'files',
    title: 'Organize Files and Tags',
    outcome: 'Add a document to the play, write in it, tag it and name it.',
    steps: [
      {
        id: 'document',
        title: 'Create a document',
        area: 'document',
        carries: true,
        help: 'The list on the left is the Binder: the script, notes and folders. A new document opens beside the script, ready for words.',
      },
      {
        id: 'note',
        title: 'Write a note',
        area: 'document',
        help: 'A document is prose, separate from the script. It saves as you type and has its own headings and emphasis.',
      },
      { id: 'tags', title: 'Add a tag', area: 'document', help: 'Tags are your own labels. Remove one with the × that appears while you edit tags.' },
      {
        id: 'rename',
        title: 'Name the document',
        area: 'document',
        help: "The name above the page is the file's name. Renaming keeps its words and tags. The Binder's row menu can rename it too.",
      },
    ],
  }),
  lesson({
    id: 'export',
    title: 'Prepare a PDF or Print',
    outcome: 'Choose pages and opening sheets, then look at the real preview. Saving or printing is up to you.',
    needsExchange: true,
    steps: [
      { id: 'export', title: 'Open the preview', area: 'export', help: 'Opening the preview makes no file and prints nothing.' },
      {
        id: 'export-range',
        title: 'Choose the pages',
        area: 'export',
        help: 'Page numbers count script pages, not the opening sheets. A range such as 1–2 works too.',
      },
      {
        id: 'export-opening',
        title: 'Choose opening sheets',
        area: 'export',
        help: 'The title page and the Characters page are chosen apart from the script pages. The preview follows.',
      },
      {
        id: 'export-preview',
        title: 'Review the result',
        area: 'export',
        look: true,
        help: "Export PDF… opens the Mac's Save window and Print… its Print window; Cancel in either comes back here. Neither happens unless you choose it.",
      },
    ],
  }),
];

export function lessonById(id: string | null | undefined): Lesson | null {
  return LESSONS.find((l) => l.id === id) ?? null;
}

export function nextLesson(id: string): Lesson | null {
  const at = LESSONS.findIndex((l) => l.id === id);
  return at >= 0 ? (LESSONS[at + 1] ?? null) : null;
}
