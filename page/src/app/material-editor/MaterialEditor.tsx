// The page of one Markdown material: its name, kind, tags and save status; the formatting bar; and
// the sheet, typed in the prose editor or, as an escape hatch, as Markdown source. The header
// the file was read with is never shown as text and never touched by typing.
import { useEffect, useLayoutEffect, useReducer, useRef, useState, type CSSProperties, type KeyboardEvent } from 'react';
import { formatCssVars } from '../../format/css';
import type { FormatSpec } from '../../format/types';
import { normalizeType, parseTags, schemaFor, split } from '../../materials';
import { FormatBar } from '../../prose/FormatBar';
import { ProseEditor, type ProseHandle } from '../../prose/ProseEditor';
import { firstLineOffset, toFirstLine } from '../../prose/first-line';
import { WINDOW_TIMERS, type TimerHost } from '../../storage/timers';
import { Button } from '../../ui/controls/Button';
import { usePageTarget } from '../../ui/focus/page-focus-dom';
import { useKit } from '../../ui/kit-context';
import { titleOf, type BinderItem } from '../../workspace/binder-tree';
import type { BufferLease, MaterialBuffer } from '../materials/buffers';
import { MaterialDraft } from '../materials/draft';
import './material.css';

export const MODE_KEY = 'vorlandine.material.mode';
export type MaterialMode = 'page' | 'source';

export function readMode(storage: Pick<Storage, 'getItem'> | null): MaterialMode {
  try {
    return storage?.getItem(MODE_KEY) === 'source' ? 'source' : 'page';
  } catch {
    return 'page';
  }
}

function writeMode(storage: Pick<Storage, 'setItem'> | null, mode: MaterialMode): void {
  try {
    storage?.setItem(MODE_KEY, mode);
  } catch {
    // A chrome preference that cannot be kept is not said.
  }
}

const localStore = (): Storage | null => {
  try {
    return window.localStorage;
  } catch {
    return null;
  }
};

export interface MaterialEditorProps {
  item: BinderItem;
  content: string;
  reset?: number;
  onSave(full: string, base: string): Promise<boolean>;
  onRename?(id: string, name: string): void;
  onEditTags?(edit: (tags: string[]) => string[]): void;
  onDirty?(dirty: boolean): void;
  onRegisterBuffer(buffer: MaterialBuffer): BufferLease;
  gate?: { theirs: string } | null;
  onResolveGate?(choice: 'mine' | 'theirs'): void;
  format?: FormatSpec;
  zoom?: number;
  language?: string;
  onSheetMoved?(): void;
  timers?: TimerHost;
}

const PROMPT_SECTIONS = () => (schemaFor('character')?.sections ?? []).filter((s) => !s.managed).map((s) => s.heading);

function validTag(tag: string): boolean {
  return tag !== '' && !/[\n\r,[\]]/.test(tag);
}

export function MaterialEditor(props: MaterialEditorProps) {
  const { item, content, reset = 0, gate = null } = props;
  const { keys } = useKit();
  const latest = useRef(props);
  latest.current = props;
  const [, redraw] = useReducer((n: number) => n + 1, 0);
  const [draft] = useState(
    () =>
      new MaterialDraft(
        {
          onSave: (full, base) => latest.current.onSave(full, base),
          onDirty: (d) => latest.current.onDirty?.(d),
          onRegisterBuffer: (b) => latest.current.onRegisterBuffer(b),
        },
        content,
        reset,
        props.timers ?? WINDOW_TIMERS,
      ),
  );
  const [mode, setMode] = useState<MaterialMode>(() => readMode(localStore()));
  const [editor, setEditor] = useState<ProseHandle | null>(null);
  const [name, setName] = useState<string | null>(null);
  const [editingTags, setEditingTags] = useState(false);
  const [newTag, setNewTag] = useState('');
  const [shown, setShown] = useState(() => draft.body);
  const header = useRef<HTMLDivElement>(null);
  const switched = useRef(false);
  const source = useRef<HTMLTextAreaElement>(null);

  // Registered in the commit where an earlier editor of the sheet went away.
  useLayoutEffect(() => {
    const stop = draft.subscribe(redraw);
    draft.register();
    setShown(draft.body);
    return () => {
      stop();
      draft.dispose();
    };
  }, [draft]);

  useLayoutEffect(() => {
    draft.arrive(content, reset);
    if (draft.body !== shown) setShown(draft.body);
  }, [content, reset]);

  // Every way of leaving writes: the window losing focus, the page or window being hidden.
  useEffect(() => {
    const out = () => void draft.flush();
    const hidden = () => document.visibilityState === 'hidden' && out();
    window.addEventListener('blur', out);
    window.addEventListener('pagehide', out);
    document.addEventListener('visibilitychange', hidden);
    return () => {
      window.removeEventListener('blur', out);
      window.removeEventListener('pagehide', out);
      document.removeEventListener('visibilitychange', hidden);
    };
  }, [draft]);

  useLayoutEffect(() => {
    latest.current.onSheetMoved?.();
  }, [mode, editor !== null, gate !== null]);

  // The header and the bar stay at the top; what is scrolled into view comes to rest below them.
  useLayoutEffect(() => {
    const el = header.current;
    const pane = el?.closest<HTMLElement>('.material-pane__scroll') ?? el?.parentElement ?? null;
    if (!el || !pane) return;
    const measure = () => {
      pane.style.scrollPaddingTop = `${el.offsetHeight}px`;
    };
    measure();
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(el);
    return () => {
      observer?.disconnect();
      pane.style.scrollPaddingTop = '';
    };
  }, []);

  // The writer stays in the sheet across a switch.
  useEffect(() => {
    if (!switched.current) return;
    if (mode === 'source' && source.current) {
      switched.current = false;
      source.current.focus();
    } else if (mode === 'page' && editor) {
      switched.current = false;
      editor.view.focus();
    }
  }, [mode, editor]);

  // A new page takes the caret as soon as it can, when the page-focus service asks for it.
  usePageTarget(item.id, {
    hasFocus: () => (mode === 'page' ? (editor?.view.hasFocus() ?? false) : document.activeElement === source.current),
    ready: () => (mode === 'page' ? editor !== null : source.current !== null),
    focus: () => {
      if (mode === 'page' && editor) {
        editor.view.dispatch(toFirstLine(editor.view.state).scrollIntoView());
        editor.view.focus();
      } else if (source.current) {
        const at = firstLineOffset(source.current.value);
        source.current.focus();
        source.current.setSelectionRange(at, at);
      }
    },
    resume: () => {
      if (mode === 'page') editor?.view.focus();
      else source.current?.focus();
    },
  });

  // The tag field takes the keys while tags are edited; leaving it with Escape goes back to the sheet.
  const tagField = useRef<HTMLInputElement>(null);
  useEffect(() => {
    if (editingTags) tagField.current?.focus();
  }, [editingTags]);
  const backToSheet = () => {
    if (mode === 'page') editor?.view.focus();
    else source.current?.focus();
  };

  const typed = (body: string) => {
    draft.type(body);
    setShown(body);
  };
  const switchTo = (next: MaterialMode) => {
    if (next === mode) return;
    void draft.flush();
    writeMode(localStore(), next);
    switched.current = true;
    setMode(next);
    setEditor(null);
  };
  const onKeyDown = (e: KeyboardEvent) => {
    // Taken before the prose editor, which binds the same chord to inline code.
    if (keys.pressed(e, '⌘E')) {
      e.preventDefault();
      e.stopPropagation();
      switchTo(mode === 'page' ? 'source' : 'page');
    }
  };

  const fields = split(draft.words()?.full ?? content).fields;
  const kind = normalizeType(fields['type'] ?? item.type);
  const tags = parseTags(fields['tags']);
  const title = titleOf(item);
  const nameShown = name ?? title;
  const status = draft.status === 'dirty' ? 'Saving\u2026' : draft.status === 'saved' ? 'Saved' : '';
  const commitName = () => {
    const next = (name ?? '').trim();
    setName(null);
    if (name !== null && next !== '' && next !== title) latest.current.onRename?.(item.id, next);
  };
  const addTag = () => {
    const tag = newTag.trim();
    if (!validTag(tag) || tags.includes(tag)) return;
    props.onEditTags?.((list) => (list.includes(tag) ? list : [...list, tag]));
    setNewTag('');
  };
  // The desk stays unscaled, so a fit reads where the paper starts; the paper takes the shell's zoom.
  const style = { ...(props.format ? (formatCssVars(props.format) as CSSProperties) : {}), '--sheet-zoom': String(props.zoom ?? 1) } as CSSProperties;

  return (
    <div className="material-editor" onKeyDownCapture={onKeyDown} data-kind={kind}>
      <div className="material-editor__top" ref={header}>
        <div className="material-editor__header">
          <input
            className="material-editor__name"
            data-tutorial="material-name"
            aria-label="File name"
            title="The file's name on disk. Editing it renames the file."
            value={nameShown}
            readOnly={!props.onRename}
            size={Math.min(48, Math.max(6, nameShown.length + 1))}
            onChange={(e) => setName(e.target.value)}
            onBlur={commitName}
            onKeyDown={(e) => {
              // The name is taken as the field is left, and the keys go on in the sheet.
              if (e.key === 'Enter') backToSheet();
              else if (e.key === 'Escape') setName(null);
            }}
          />
          {kind !== 'document' ? <span className="material-editor__kind">{kind}</span> : null}
          <ul className="material-editor__tags" aria-label="Tags">
            {tags.map((tag) => (
              <li key={tag} className="material-editor__tag">
                {tag}
                {editingTags ? (
                  <button
                    type="button"
                    className="material-editor__untag"
                    aria-label={`Remove tag \u201C${tag}\u201D`}
                    disabled={gate !== null}
                    onClick={() => props.onEditTags?.((list) => list.filter((t) => t !== tag))}
                  >
                    ×
                  </button>
                ) : null}
              </li>
            ))}
          </ul>
          {editingTags ? (
            <form
              className="material-editor__tag-form"
              onSubmit={(e) => {
                e.preventDefault();
                addTag();
              }}
            >
              <input
                ref={tagField}
                data-tutorial="tag-field"
                aria-label="New tag"
                placeholder="New tag"
                maxLength={80}
                value={newTag}
                disabled={gate !== null}
                onChange={(e) => setNewTag(e.target.value)}
                onKeyDown={(e) => {
                  if (e.key !== 'Escape') return;
                  e.preventDefault();
                  setEditingTags(false);
                  backToSheet();
                }}
              />
              <Button size="small" type="submit" disabled={gate !== null} data-tutorial="add-tag">
                Add Tag
              </Button>
            </form>
          ) : null}
          {props.onEditTags ? (
            <Button size="small" treatment="borderless" disabled={gate !== null} data-tutorial="material-tags" onClick={() => setEditingTags((on) => !on)}>
              {editingTags ? 'Done Editing Tags' : 'Edit Tags'}
            </Button>
          ) : null}
          {kind === 'character' && shown.trim() === '' ? (
            <Button size="small" onClick={() => typed(PROMPT_SECTIONS().map((h) => `## ${h}\n\n`).join(''))}>
              Start with Character Prompts
            </Button>
          ) : null}
          <span className="material-editor__status" role="status" aria-live="polite">
            {status}
          </span>
          <span className="material-editor__modes" role="group" aria-label="View">
            <Button size="small" treatment={mode === 'page' ? 'primary' : 'default'} aria-pressed={mode === 'page'} title={`Write on the page (${keys.keys('⌘E')})`} onClick={() => switchTo('page')}>
              Page
            </Button>
            <Button size="small" treatment={mode === 'source' ? 'primary' : 'default'} aria-pressed={mode === 'source'} title={`Edit the Markdown source (${keys.keys('⌘E')})`} onClick={() => switchTo('source')}>
              Source
            </Button>
          </span>
        </div>
        {gate ? (
          <div className="material-editor__gate" role="alert">
            <span>This changed somewhere else while you were writing. Nothing has been overwritten.</span>
            <Button size="small" onClick={() => props.onResolveGate?.('theirs')}>
              Use the other
            </Button>
            <Button size="small" treatment="primary" onClick={() => props.onResolveGate?.('mine')}>
              Keep this one
            </Button>
          </div>
        ) : null}
        {mode === 'page' ? <FormatBar editor={editor} /> : null}
      </div>
      <div className="material-editor__sheet" style={style}>
        {mode === 'page' ? (
          <ProseEditor
            markdown={shown}
            onChange={typed}
            onBlur={() => void draft.flush()}
            onReady={setEditor}
            tutorial="material-page"
            language={props.language ?? 'en-US'}
            mac={keys.style !== 'pc'}
          />
        ) : (
          <textarea
            ref={source}
            className="material-editor__source"
            data-tutorial="material-page"
            placeholder="Write…"
            spellCheck
            lang={props.language ?? 'en-US'}
            value={shown}
            rows={Math.max(8, shown.split('\n').length + 1)}
            onChange={(e) => typed(e.target.value)}
            onBlur={() => void draft.flush()}
          />
        )}
      </div>
    </div>
  );
}
