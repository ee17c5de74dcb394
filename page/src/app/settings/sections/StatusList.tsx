// The play statuses, edited in place: rename, move, delete and add, every change handed on as the
// whole list. A play keeps the word its play file holds; nothing here rewrites a play.
import { useLayoutEffect, useRef, useState, type DragEvent, type KeyboardEvent } from 'react';
import { announce } from '../../../ui/announce/announce';
import { Button } from '../../../ui/controls/Button';
import { IconButton } from '../../../ui/controls/IconButton';
import { TextField } from '../../../ui/controls/TextField';
import { ArrowDownIcon, ArrowUpIcon, TrashIcon } from '../../../ui/icons/icons';
import { useKeys } from '../../../ui/kit-context';
import { MAX_STATUS_CHARS, MAX_STATUSES } from '../../../storage/settings';
import { Note } from '../../parts/settings-layout';

const q = (s: string) => `\u201c${s}\u201d`;
const same = (a: string, b: string) => a.toLowerCase() === b.toLowerCase();

type Control = 'name' | 'up' | 'down' | 'delete';
type FocusAsk = { row: string; control: Control } | { add: true };

export function StatusList({ statuses, onChange }: { statuses: readonly string[]; onChange: (next: string[]) => void }) {
  const keys = useKeys();
  const [drafts, setDrafts] = useState<Record<string, string>>({});
  const [problem, setProblem] = useState('');
  const [adding, setAdding] = useState('');
  const [dragged, setDragged] = useState<number | null>(null);
  const [dropAt, setDropAt] = useState<number | null>(null);
  const list = useRef<HTMLOListElement>(null);
  const addField = useRef<HTMLInputElement>(null);
  const focusNext = useRef<FocusAsk | null>(null);

  useLayoutEffect(() => {
    const ask = focusNext.current;
    if (!ask) return;
    focusNext.current = null;
    if ('add' in ask) addField.current?.focus();
    else {
      const row = [...(list.current?.children ?? [])].find((r) => (r as HTMLElement).dataset.row === ask.row);
      row?.querySelector<HTMLElement>(`[data-control="${ask.control}"]`)?.focus();
    }
  });

  const draftOf = (name: string) => drafts[name.toLowerCase()] ?? name;
  const setDraft = (name: string, text: string) => setDrafts((d) => ({ ...d, [name.toLowerCase()]: text }));
  const dropDraft = (name: string) =>
    setDrafts((d) => {
      const next = { ...d };
      delete next[name.toLowerCase()];
      return next;
    });

  /** Commits the row's typed name; the list after it, or null when the rename was refused. */
  const commit = (index: number, hand = true): string[] | null => {
    const current = statuses;
    const old = current[index]!;
    const typed = draftOf(old).trim();
    dropDraft(old);
    if (typed === old) return [...current];
    if (typed === '') {
      setProblem(`A status can\u2019t be blank, so ${q(old)} keeps its name.`);
      return null;
    }
    if (current.some((s, i) => i !== index && same(s, typed))) {
      setProblem(`${q(typed)} is already in the list, so ${q(old)} keeps its name.`);
      return null;
    }
    const next = current.map((s, i) => (i === index ? typed : s));
    setProblem('');
    if (hand) onChange(next);
    announce(`Renamed ${q(old)} to ${q(typed)}. Plays that have ${q(old)} keep it.`);
    return next;
  };

  const move = (from: number, to: number, control: Control) => {
    if (to < 0 || to >= statuses.length || to === from) return;
    // A name still being typed goes with its row; a refused one holds the row where it is.
    const renamed = commit(from, false);
    if (!renamed) return;
    const next = [...renamed];
    const [name] = next.splice(from, 1);
    next.splice(to, 0, name!);
    onChange(next);
    announce(`Moved ${q(name!)} to ${to + 1} of ${next.length}.`);
    const disabled = (control === 'up' && to === 0) || (control === 'down' && to === next.length - 1);
    focusNext.current = { row: name!.toLowerCase(), control: disabled ? 'name' : control };
  };

  const remove = (index: number) => {
    const name = statuses[index]!;
    const next = statuses.filter((_, i) => i !== index);
    dropDraft(name);
    onChange(next);
    announce(`Deleted ${q(name)}. Plays that have it keep it.`);
    const heir = next[index] ?? next[index - 1];
    focusNext.current = heir !== undefined ? { row: heir.toLowerCase(), control: 'delete' } : { add: true };
  };

  const add = () => {
    const name = adding.trim();
    if (name === '' || statuses.length >= MAX_STATUSES) return;
    if (statuses.some((s) => same(s, name))) {
      setProblem(`${q(name)} is already in the list.`);
      return;
    }
    const next = [...statuses, name];
    onChange(next);
    setAdding('');
    setProblem('');
    announce(`Added ${q(name)}, ${next.length} of ${next.length}.`);
  };

  const onNameKey = (e: KeyboardEvent<HTMLInputElement>, index: number) => {
    if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
      e.preventDefault();
      e.stopPropagation();
      const next = commit(index);
      const name = (next ?? statuses)[index]!;
      focusNext.current = { row: name.toLowerCase(), control: 'name' };
      return;
    }
    const up = keys.pressed(e, '⌃⌘↑');
    if (up || keys.pressed(e, '⌃⌘↓')) {
      e.preventDefault();
      move(index, up ? index - 1 : index + 1, 'name');
    }
  };

  const onDrop = (e: DragEvent, index: number) => {
    e.preventDefault();
    const from = dragged ?? statuses.findIndex((s) => s === e.dataTransfer.getData('text/plain'));
    setDragged(null);
    setDropAt(null);
    if (from >= 0) move(from, index, 'name');
  };

  const full = statuses.length >= MAX_STATUSES;
  const chords = `${keys.ariaKeys('⌃⌘↑')} ${keys.ariaKeys('⌃⌘↓')}`;
  return (
    <div className="status-list">
      {statuses.length === 0 ? <p className="status-list__empty">No statuses.</p> : null}
      <ol ref={list} className="status-list__rows">
        {statuses.map((name, index) => (
          <li
            key={name.toLowerCase()}
            data-row={name.toLowerCase()}
            className={['status-list__row', dropAt === index && dragged !== index ? 'is-drop' : ''].filter(Boolean).join(' ')}
            onDragOver={(e) => {
              if (dragged === null) return;
              e.preventDefault();
              e.dataTransfer.dropEffect = 'move';
              setDropAt(index);
            }}
            onDragLeave={() => setDropAt((at) => (at === index ? null : at))}
            onDrop={(e) => onDrop(e, index)}
          >
            <span
              className="status-list__grip"
              aria-hidden="true"
              title="Drag to reorder"
              draggable
              onDragStart={(e) => {
                e.dataTransfer.setData('text/plain', name);
                e.dataTransfer.effectAllowed = 'move';
                setDragged(index);
              }}
              onDragEnd={() => {
                setDragged(null);
                setDropAt(null);
              }}
            >
              ⋮⋮
            </span>
            <TextField
              data-control="name"
              className="status-list__name"
              maxLength={MAX_STATUS_CHARS}
              value={draftOf(name)}
              aria-label={`Status ${index + 1} of ${statuses.length}: ${name}`}
              aria-keyshortcuts={chords}
              onChange={(e) => {
                setDraft(name, e.target.value);
                setProblem('');
              }}
              onBlur={() => {
                if (draftOf(name) !== name) commit(index);
              }}
              onKeyDown={(e) => onNameKey(e, index)}
            />
            <IconButton data-control="up" size="small" label={`Move ${q(name)} up`} disabled={index === 0} onClick={() => move(index, index - 1, 'up')}>
              <ArrowUpIcon />
            </IconButton>
            <IconButton
              data-control="down"
              size="small"
              label={`Move ${q(name)} down`}
              disabled={index === statuses.length - 1}
              onClick={() => move(index, index + 1, 'down')}
            >
              <ArrowDownIcon />
            </IconButton>
            <IconButton data-control="delete" size="small" label={`Delete ${q(name)}`} onClick={() => remove(index)}>
              <TrashIcon />
            </IconButton>
          </li>
        ))}
      </ol>
      <div className="status-list__add">
        <TextField
          ref={addField}
          maxLength={MAX_STATUS_CHARS}
          placeholder="New status"
          aria-label="New status"
          value={adding}
          onChange={(e) => {
            setAdding(e.target.value);
            setProblem('');
          }}
          onKeyDown={(e) => {
            if (e.key === 'Enter' && !e.nativeEvent.isComposing) {
              e.preventDefault();
              e.stopPropagation();
              add();
            }
          }}
        />
        <Button size="small" disabled={adding.trim() === '' || full} onClick={add}>
          Add Status
        </Button>
      </div>
      <p className="settings-problem" role="status" aria-live="polite">
        {problem}
      </p>
      {full ? <Note>{`A list can hold up to ${MAX_STATUSES} statuses.`}</Note> : null}
    </div>
  );
}
