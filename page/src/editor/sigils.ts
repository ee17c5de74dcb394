// Fountain's sigils typed on the page: the line becomes the element the sigil names and the
// sigil is never stored, so the text stays canonical and the writer of the file re-derives any
// forcing it needs.

import { InputRule, inputRules } from 'prosemirror-inputrules';
import { keymap } from 'prosemirror-keymap';
import type { Attrs, MarkType, NodeType, ResolvedPos } from 'prosemirror-model';
import { Plugin, TextSelection, type Command, type EditorState, type Transaction } from 'prosemirror-state';
import { canEmphasize, canSoftBreak, SCENE_PREFIXES } from './elements';
import { playSchema } from '../editor-model/schema';

/** What a leaf such as a line break reads as in the text before the caret. */
const LEAF = '\ufffc';

const nodes = playSchema.nodes;

/** The caret's position when it stands directly in a top-level block (not in a comment), else null. */
function inBlock(state: EditorState, pos: number): ResolvedPos | null {
  const $pos = state.doc.resolve(pos);
  return $pos.depth === 1 && $pos.parent.isTextblock ? $pos : null;
}

// The rules see the text of comments but not their edges: a rule spanning several characters
// checks that the document holds exactly what it matched, so positions are what they seem.
function spans(state: EditorState, from: number, to: number, text: string): boolean {
  return from >= 0 && state.doc.textBetween(from, to, undefined, LEAF) === text;
}

function sameMarkup($pos: ResolvedPos, type: NodeType, attrs: Attrs | null): boolean {
  const node = $pos.parent;
  return node.hasMarkup(type, type.create(attrs).attrs);
}

function setBlock(tr: Transaction, $pos: ResolvedPos, type: NodeType, attrs: Attrs | null = null): Transaction {
  return tr.setNodeMarkup(tr.mapping.map($pos.before(1)), type, attrs);
}

/** A sigil alone on its line, then a space or Enter: the block becomes the element; sigil and space go. */
function lineSigil(sigil: string, type: NodeType, attrs: Attrs | null = null): InputRule {
  const re = new RegExp(`^${sigil.replace(/[#=>]/g, '\\$&')}[ \\n]$`);
  return new InputRule(re, (state, _m, start, end) => {
    const $pos = inBlock(state, end);
    if (!$pos) return null;
    return setBlock(state.tr.delete(start, end), $pos, type, attrs);
  });
}

/** A sigil typed at the very start of a block: the block becomes the element, the sigil is not typed. */
function startSigil(sigil: string, type: NodeType, attrs: Attrs | null = null): InputRule {
  return new InputRule(new RegExp(`^\\${sigil}$`), (state, _m, start) => {
    const $pos = inBlock(state, start);
    if (!$pos || $pos.parentOffset !== 0 || sameMarkup($pos, type, attrs)) return null;
    return setBlock(state.tr, $pos, type, attrs);
  });
}

/**
 * `!` or `@` typed at the start of a line that a line break made inside an action, dialogue or
 * lyric: that line becomes a block of its own (an action, or a forced cue), the rest of the
 * block below it keeps its element.
 */
export function sigilAfterBreak(tr: Transaction, position: number, sigil: '!' | '@'): boolean {
  const $pos = tr.doc.resolve(position);
  if ($pos.depth !== 1 || !canSoftBreak($pos.parent.type.name) || $pos.nodeBefore?.type !== nodes.lineBreak) return false;
  const block = $pos.parent;
  const blockStart = $pos.start();
  let next = -1;
  block.forEach((child, offset) => {
    if (next < 0 && child.type === nodes.lineBreak && blockStart + offset >= position) next = blockStart + offset;
  });
  // From the back, so the earlier position stays valid.
  if (next >= 0) tr.delete(next, next + 1).split(next);
  const breakAt = position - 1;
  tr.delete(breakAt, position);
  const type = sigil === '@' ? nodes.character : nodes.action;
  tr.split(breakAt, 1, [{ type, attrs: sigil === '@' ? { forced: true } : null }]);
  const lineStart = breakAt + 2;
  if (sigil === '@') tr.removeMark(lineStart, tr.doc.resolve(lineStart).end());
  tr.setSelection(TextSelection.create(tr.doc, lineStart));
  return true;
}

const SLUG_TYPED = new RegExp(`^(?:${SCENE_PREFIXES.map((p) => p.replace(/[./]/g, '\\$&')).join('|')})[. \\n]$`, 'i');

const slugRule = new InputRule(SLUG_TYPED, (state, _m, start, end, typed) => {
  const $pos = inBlock(state, start);
  if (!$pos || $pos.parent.type === nodes.sceneHeading) return null;
  const tr = setBlock(state.tr, $pos, nodes.sceneHeading);
  return typed === '\n' ? tr : tr.insertText(typed, start + _m[0].length - typed.length, end);
});

const forcedHeading = new InputRule(/^\.([^ .\n\ufffc])$/, (state, m, start, end) => {
  const $pos = inBlock(state, start);
  if (!$pos) return null;
  return setBlock(state.tr, $pos, nodes.sceneHeading).insertText(m[1]!, start, end);
});

const ellipsisRule = new InputRule(/…$/, (state, _m, start, end) => state.tr.insertText('...', start, end));

const dualCue = new InputRule(/\s?\^$/, (state, m, start, end) => {
  const $pos = inBlock(state, end);
  if (!$pos || $pos.parent.type !== nodes.character || end !== $pos.end() || !spans(state, start, end, m[0].slice(0, -1))) return null;
  const tr = state.tr.delete(start, end);
  return setBlock(tr, $pos, nodes.character, { ...$pos.parent.attrs, dual: !$pos.parent.attrs.dual });
});

const closeNote = new InputRule(/\[\[([^[\]\ufffc]+)\]\]$/, (state, m, start, end) => {
  const $pos = state.doc.resolve(start);
  if ($pos.parent.type === nodes.note || !spans(state, start, end, m[0].slice(0, -1))) return null;
  const note = nodes.note.create(null, playSchema.text(m[1]!));
  const tr = state.tr.replaceWith(start, end, note);
  return tr.setSelection(TextSelection.create(tr.doc, start + note.nodeSize));
});

const stepOutOfNote = new InputRule(/\]\]$/, (state, _m, _start, end) => {
  const $pos = state.doc.resolve(end);
  if ($pos.parent.type !== nodes.note || $pos.nodeBefore?.text?.endsWith(']') !== true) return null;
  const noteFrom = $pos.before();
  if ($pos.parent.content.size === 1) {
    const tr = state.tr.delete(noteFrom, $pos.after());
    return tr.setSelection(TextSelection.create(tr.doc, noteFrom));
  }
  const tr = state.tr.delete(end - 1, end);
  return tr.setSelection(TextSelection.create(tr.doc, tr.mapping.map($pos.after())));
});

const pageBreakRule = new InputRule(/^===$/, (state, _m, _start, end) => {
  const $pos = inBlock(state, end);
  if (!$pos || $pos.parent.type !== nodes.action || $pos.parent.content.size !== 2 || $pos.parent.textContent !== '==' || end !== $pos.end()) return null;
  const from = $pos.before(1);
  const tr = state.tr.replaceWith(from, $pos.after(1), [nodes.pageBreak.create(), nodes.action.create()]);
  return tr.setSelection(TextSelection.create(tr.doc, from + 2));
});

const centeredRule = new InputRule(/<$/, (state, _m, start, end) => {
  const $pos = inBlock(state, start);
  if (!$pos || $pos.parent.type !== nodes.transition || end !== $pos.end()) return null;
  return setBlock(state.tr, $pos, nodes.centered);
});

/** `**text**`, `*text*`, `_text_` closed at a word start: the sigils go and the text takes the mark. */
function emphasisRule(sigil: string, mark: MarkType): InputRule {
  const s = sigil.replace(/\*/g, '\\*');
  const c = sigil[0] === '*' ? '*' : '_';
  const re = new RegExp(`(^|[\\s\\ufffc])${s}([^${c === '*' ? '\\*' : '_'}\\ufffc]+)${s}$`);
  return new InputRule(re, (state, m, start, end) => {
    const $pos = inBlock(state, end);
    const text = m[2]!;
    if (!$pos || !canEmphasize($pos.parent.type.name) || !text.trim()) return null;
    const open = start + m[1]!.length;
    const k = sigil.length;
    const textFrom = open + k;
    const textTo = textFrom + text.length;
    if (!spans(state, open, end, m[0].slice(m[1]!.length, -1))) return null;
    return state.tr
      .delete(textTo, end)
      .addMark(textFrom, textTo, mark.create())
      .delete(open, textFrom)
      .removeStoredMark(mark);
  });
}

/** How many of the text's "(" stand open at its end. */
function openBrackets(text: string): number {
  let open = 0;
  for (const ch of text) {
    if (ch === '(') open++;
    else if (ch === ')' && open > 0) open--;
  }
  return open;
}

// The format draws a parenthetical's brackets; one typed where the drawn one stands steps over
// it, or the file would hold "(quietly))". A "(" the writer opened inside still takes its ")".
const bracketStep = (bracket: '(' | ')') =>
  new InputRule(
    new RegExp(`\\${bracket}$`),
    (state, _m, start, end) => {
      const $pos = inBlock(state, start);
      if (!$pos || start !== end || $pos.parent.type !== nodes.parenthetical) return null;
      if (bracket === '(') return $pos.parentOffset === 0 ? state.tr : null;
      if (end !== $pos.end() || openBrackets($pos.parent.textBetween(0, $pos.parentOffset, undefined, LEAF)) > 0) return null;
      return state.tr;
    },
    // Nothing changed, so Backspace after it has nothing to give back.
    { undoable: false },
  );

const afterBreak = (sigil: '!' | '@') =>
  new InputRule(new RegExp(`${LEAF}\\${sigil}$`), (state, _m, _start, end) => {
    const tr = state.tr;
    return sigilAfterBreak(tr, end, sigil) ? tr : null;
  });

/** The typed rules, in the order they are tried. */
export const TYPED_RULES: readonly InputRule[] = [
  lineSigil('#', nodes.act),
  lineSigil('##', nodes.scene),
  lineSigil('###', nodes.scene, { level: 3 }),
  lineSigil('=', nodes.synopsis),
  lineSigil('>', nodes.transition),
  startSigil('~', nodes.lyric),
  startSigil('!', nodes.action),
  startSigil('(', nodes.parenthetical),
  bracketStep('('),
  bracketStep(')'),
  startSigil('@', nodes.character, { forced: true }),
  afterBreak('!'),
  afterBreak('@'),
  slugRule,
  forcedHeading,
  ellipsisRule,
  dualCue,
  closeNote,
  stepOutOfNote,
  pageBreakRule,
  centeredRule,
  emphasisRule('**', playSchema.marks.strong),
  emphasisRule('*', playSchema.marks.em),
  emphasisRule('_', playSchema.marks.underline),
];

interface Undoable {
  transform: Transaction;
  from: number;
  to: number;
  text: string;
}

/** Backspace right after a rule fired: the rule is undone and what was typed stays as plain text. */
export const undoTypedRule: Command = (state, dispatch) => {
  const plugin = state.plugins.find((p) => p.spec.isInputRules);
  const undoable = plugin?.getState(state) as Undoable | null | undefined;
  if (!undoable) return false;
  if (dispatch) {
    const tr = state.tr;
    const done = undoable.transform;
    for (let j = done.steps.length - 1; j >= 0; j--) tr.step(done.steps[j]!.invert(done.docs[j]!));
    // Enter fired the rule: there is no character to put back.
    const text = undoable.text === '\n' ? '' : undoable.text;
    if (text) tr.replaceWith(undoable.from, undoable.to, state.schema.text(text, tr.doc.resolve(undoable.from).marks()));
    else tr.delete(undoable.from, undoable.to);
    dispatch(tr);
  }
  return true;
};

/**
 * The typed rules as the editor's plug-ins: the rules on every typed character, the same rules on
 * Enter (ahead of element entry's Enter), and Backspace undoing a rule just fired.
 */
export function autoDetect(): Plugin[] {
  const rules = inputRules({ rules: [...TYPED_RULES] });
  const enter: Command = (state, _dispatch, view) => {
    if (!view || !state.selection.empty) return false;
    const { from, to } = state.selection;
    const run = rules.props.handleTextInput as (this: Plugin, v: typeof view, f: number, t: number, text: string) => boolean;
    return run.call(rules, view, from, to, '\n');
  };
  return [rules, keymap({ Enter: enter, Backspace: undoTypedRule })];
}
