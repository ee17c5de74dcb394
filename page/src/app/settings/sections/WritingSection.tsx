// Writing: the scene strip, the name comments are signed with, the script's spell check and the
// writer's own dictionary.
import { useEffect, useLayoutEffect, useRef, useState } from 'react';
import { cleanCommentName, commentNameInput } from '../../../comments';
import { announce } from '../../../ui/announce/announce';
import { Button } from '../../../ui/controls/Button';
import { IconButton } from '../../../ui/controls/IconButton';
import { TextField } from '../../../ui/controls/TextField';
import { CloseIcon } from '../../../ui/icons/icons';
import { useSystemWords } from '../../../ui/kit-context';
import { useSettings, useSettingsStore } from '../../../ui/settings/settings-context';
import { MAX_WORD_CHARS } from '../../../storage/settings';
import { Group, Note, Row, SectionBody, SwitchRow } from '../sheet/layout';

const q = (s: string) => `\u201c${s}\u201d`;

export function wordCountLine(count: number, contextClick = 'Control-click'): string {
  if (count === 0) return `No words added. In a script, ${contextClick} an underlined word and choose Learn Spelling to add it.`;
  return count === 1 ? '1 word added.' : `${count} words added.`;
}

function CommentName() {
  const settings = useSettings();
  const store = useSettingsStore();
  const stored = settings.commentName;
  const [draft, setDraft] = useState(stored);
  const editing = useRef(false);
  const field = useRef<HTMLInputElement>(null);
  // A name set elsewhere shows here at once, unless the writer is typing one.
  useEffect(() => {
    if (!editing.current) setDraft(stored);
  }, [stored]);

  const storeName = (typed: string) => {
    editing.current = false;
    const name = cleanCommentName(typed);
    setDraft(name);
    if (name === stored) return;
    store.update({ commentName: name });
    announce(name === '' ? 'Comments will not be signed.' : `Comments will be signed ${name}.`);
  };
  // The section going away with the field still focused (Esc closing the sheet) keeps the name.
  const latest = useRef({ draft, storeName });
  latest.current = { draft, storeName };
  useLayoutEffect(
    () => () => {
      if (editing.current && field.current === document.activeElement) latest.current.storeName(latest.current.draft);
    },
    [],
  );

  return (
    <>
      <Row label="Your name" htmlFor="settings-comment-name">
        <TextField
          ref={field}
          id="settings-comment-name"
          aria-describedby="settings-comment-name-note"
          autoCorrect="off"
          autoCapitalize="off"
          spellCheck={false}
          value={draft}
          onChange={(e) => {
            editing.current = true;
            setDraft(commentNameInput(e.target.value));
          }}
          onBlur={() => storeName(draft)}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
              e.preventDefault();
              e.stopPropagation();
              storeName(draft);
            }
          }}
        />
      </Row>
      <Note id="settings-comment-name-note">
        Signs the comments and replies you add, so a reader can tell them from someone else’s. The name is written into the script with each one.
      </Note>
    </>
  );
}

function Dictionary() {
  const settings = useSettings();
  const store = useSettingsStore();
  const words = useSystemWords();
  const [typed, setTyped] = useState('');
  const [problem, setProblem] = useState('');
  const list = useRef<HTMLUListElement>(null);
  const countLine = useRef<HTMLParagraphElement>(null);
  const focusAt = useRef<number | null>(null);
  const learned = settings.learnedWords;

  useLayoutEffect(() => {
    const at = focusAt.current;
    if (at === null) return;
    focusAt.current = null;
    const buttons = list.current ? [...list.current.querySelectorAll<HTMLElement>('button')] : [];
    (buttons[at] ?? buttons[buttons.length - 1] ?? countLine.current)?.focus();
  });

  const add = () => {
    const word = typed.trim();
    if (word === '') return;
    if (learned.some((w) => w.toLowerCase() === word.toLowerCase())) {
      setProblem(`${q(word)} is already in the dictionary.`);
      return;
    }
    store.learnWord(word);
    announce(`Added ${q(word)}.`);
    setTyped('');
    setProblem('');
  };

  return (
    <Group label="Vorlandine dictionary">
      <Note>{`Words added here are accepted in every script on this ${words.words.machine}. Documents and character sheets use the ${words.words.system} dictionary, which is shared with other apps.`}</Note>
      <form
        className="dictionary__add"
        onSubmit={(e) => {
          e.preventDefault();
          add();
        }}
      >
        <TextField
          aria-label="Word or name to add"
          placeholder="Word or name"
          maxLength={MAX_WORD_CHARS}
          value={typed}
          onChange={(e) => {
            setTyped(e.target.value);
            setProblem('');
          }}
        />
        <Button size="small" type="submit" disabled={typed.trim() === ''}>
          Add Word
        </Button>
      </form>
      <p className="settings-problem" role="status" aria-live="polite">
        {problem}
      </p>
      <p ref={countLine} className="dictionary__count" tabIndex={-1}>
        {wordCountLine(learned.length, words.contextClick)}
      </p>
      <ul ref={list} className="dictionary__words" aria-label="Added words">
        {learned.map((w, i) => (
          <li key={w} className="capsule dictionary__word">
            <span>{w}</span>
            <IconButton
              size="mini"
              label={`Remove ${q(w)}`}
              onClick={() => {
                store.forgetWord(w);
                announce(`Removed ${q(w)}.`);
                focusAt.current = i;
              }}
            >
              <CloseIcon size={10} />
            </IconButton>
          </li>
        ))}
      </ul>
    </Group>
  );
}

export function WritingSection() {
  const settings = useSettings();
  const store = useSettingsStore();
  const words = useSystemWords();
  return (
    <SectionBody title="Writing">
      <Group label="Script">
        <SwitchRow
          label="Show scene navigation strip"
          on={settings.runningTimeStrip}
          onChange={(on) => store.update({ runningTimeStrip: on })}
          note="Each scene appears at the bottom of the script, sized by its length in pages. Click one to go to that scene."
        />
      </Group>
      <Group label="Comments">
        <CommentName />
      </Group>
      <Group label="Spelling">
        <SwitchRow
          label="Check spelling as you type"
          on={settings.spellcheck}
          onChange={(on) => store.update({ spellcheck: on })}
          note={`Underlines misspelled words in scripts. Documents and character sheets are checked by ${words.words.system}, which this switch doesn’t affect.`}
        />
      </Group>
      <Dictionary />
    </SectionBody>
  );
}
