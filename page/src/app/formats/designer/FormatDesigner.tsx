// The format designer: a format's values as fields beside the engine's real pages at those values.
// Built-ins are read-only (an edit offers a copy); a problem is said at its field, and the preview
// keeps the last values that worked.
import { useCallback, useEffect, useId, useLayoutEffect, useMemo, useRef, useState, type KeyboardEvent, type ReactNode } from 'react';
import type { Doc } from '../../../fountain/document';
import { pageSizeIn } from '../../../format/geometry';
import type { FormatRegistry } from '../../../format/registry';
import { HEADER_TOKENS, type ElementAlign, type ElementFontStyle, type FormatElementKey, type FormatSpec } from '../../../format/types';
import { formatFileText } from '../../../format/validate';
import { paginateDoc, type LayoutMeta, type LayoutResult } from '../../../layout/paginate';
import { errorText } from '../../../storage/error-text';
import { announce, useAnnouncedStatus } from '../../../ui/announce/announce';
import { Button, cx } from '../../../ui/controls/Button';
import { Chip } from '../../../ui/controls/labels';
import { PopupButton } from '../../../ui/controls/PopupButton';
import { Segmented } from '../../../ui/controls/Segmented';
import { TextField } from '../../../ui/controls/TextField';
import { Checkbox, Switch } from '../../../ui/controls/toggles';
import { useKeys } from '../../../ui/kit-context';
import { Menu, useMenu } from '../../../ui/menu/Menu';
import type { MenuEntry } from '../../../ui/menu/types';
import { Alert } from '../../../ui/sheet/Alert';
import { Sheet } from '../../../ui/sheet/Sheet';
import { useToast } from '../../../ui/toast/ToastHost';
import { BlankSheet, PreviewPage } from '../../parts/sheet-preview';
import { checkDraft, changedParts, draftFromSpec, ELEMENT_LABELS, listInWords, PRINTED_ELEMENTS, type ElementDraft, type FormatDraft, type SlotsDraft } from './draft';
import { describeMoves, describePage, lineKey, movedLines, NO_MOVES, type Moves } from './moves';
import { useDesignerSaveHandler, type DesignerRequest } from './open';
import { formatSampler } from './sampler';
import { nameForSave, startingPoint } from './start';
import './designer.css';

export interface DesignerPlay {
  title: string;
  getDoc(): Doc | null;
  meta: LayoutMeta;
  formatId: string;
  onUseFormat(id: string): void;
}

export interface DesignerDeps {
  registry: FormatRegistry;
  reload(): Promise<unknown>;
  save(fileName: string, content: string): Promise<void>;
  listFiles(): Promise<{ fileName: string }[]>;
  formatSaved(): void;
}

export interface FormatDesignerProps {
  request: DesignerRequest;
  deps: DesignerDeps;
  play?: DesignerPlay | null;
  onClose: () => void;
}

type Prompt = 'none' | 'duplicate' | 'close';

const MOVES_SAY_MS = 600;
const PAGE_GUTTER = 28;
const LOOKAHEAD_PX = 900;
const PX_PER_INCH = 96;

function elementSummary(el: ElementDraft): string {
  const parts = [`${el.indentFromMargin.trim() === '' ? '0' : el.indentFromMargin.trim()} in`];
  if (el.align === 'center') parts.push('centered');
  if (el.align === 'right') parts.push('right');
  if (el.textTransform === 'uppercase') parts.push('caps');
  if (el.fontStyle !== 'regular') parts.push(el.fontStyle.replace('-', ' '));
  const before = Number(el.spacingBefore);
  if (before > 0) parts.push(`${el.spacingBefore.trim()} ${before === 1 ? 'line' : 'lines'} before`);
  return parts.join(' · ');
}

/** A field with its label, its unit (spoken with it) and a message region that is there before any message. */
function Field(props: {
  label: string;
  unit?: string;
  error?: string | undefined;
  hint?: string;
  value: string;
  onChange: (v: string) => void;
  disabled?: boolean;
  placeholder?: string;
  mono?: boolean;
  inputRef?: React.Ref<HTMLInputElement>;
  locked: boolean;
  onRefused: () => void;
  path: string;
  after?: ReactNode;
  onSelectText?: (el: HTMLInputElement) => void;
}) {
  const id = useId();
  const typing = (e: KeyboardEvent) =>
    !e.ctrlKey && !e.altKey && !e.metaKey && ([...e.key].length === 1 || e.key === 'Backspace' || e.key === 'Delete' || e.key === 'Enter');
  return (
    <div className="fd-field" data-path={props.path}>
      <label className="fd-field__label" id={`${id}-label`} htmlFor={`${id}-input`}>
        {props.label}
      </label>
      <div className="fd-field__row">
        <TextField
          id={`${id}-input`}
          ref={props.inputRef}
          value={props.value}
          mono={props.mono}
          invalid={!!props.error}
          disabled={props.disabled}
          placeholder={props.placeholder}
          readOnly={props.locked}
          aria-labelledby={props.unit ? `${id}-label ${id}-unit` : `${id}-label`}
          aria-describedby={`${id}-msg${props.hint ? ` ${id}-hint` : ''}`}
          onKeyDown={(e) => {
            if (props.locked && typing(e)) {
              e.preventDefault();
              props.onRefused();
            }
          }}
          onChange={(e) => {
            if (props.locked) props.onRefused();
            else props.onChange(e.target.value);
          }}
        />
        {props.unit ? (
          <span className="fd-field__unit" id={`${id}-unit`}>
            {props.unit}
          </span>
        ) : null}
        {props.after}
      </div>
      {props.hint ? (
        <p className="fd-field__hint" id={`${id}-hint`}>
          {props.hint}
        </p>
      ) : null}
      <p className="fd-field__msg" id={`${id}-msg`} role="status">
        {props.error ?? ''}
      </p>
    </div>
  );
}

function Group({ title, children }: { title: string; children: ReactNode }) {
  const id = useId();
  return (
    <section className="fd-group" aria-labelledby={id}>
      <h3 className="fd-group__title" id={id}>
        {title}
      </h3>
      {children}
    </section>
  );
}

const SLOT_LABEL = { left: 'left', center: 'center', right: 'right' } as const;
const TOKEN_LABELS: Record<(typeof HEADER_TOKENS)[number], string> = {
  page: 'Page Number',
  actNumber: 'Act Number',
  actRoman: 'Act Number in Roman',
  sceneNumber: 'Scene Number',
  title: 'Title',
  author: 'Author',
  draftDate: 'Draft Date',
  act: 'Act as Written',
  scene: 'Scene as Written',
};

function SlotField(props: {
  which: 'Header' | 'Footer';
  slot: 'left' | 'center' | 'right';
  value: string;
  error?: string | undefined;
  locked: boolean;
  onRefused: () => void;
  onChange: (v: string) => void;
}) {
  const input = useRef<HTMLInputElement>(null);
  const menu = useMenu();
  const button = useRef<HTMLButtonElement>(null);
  const caret = useRef<{ at: number } | null>(null);
  const label = `${props.which} ${SLOT_LABEL[props.slot]}`;
  // The caret goes after the inserted text once the menu has handed the focus back.
  useLayoutEffect(() => {
    if (menu.open || !caret.current) return;
    const at = caret.current.at;
    caret.current = null;
    requestAnimationFrame(() => {
      input.current?.focus();
      input.current?.setSelectionRange(at, at);
    });
  });
  const insert = (text: string) => {
    if (props.locked) return props.onRefused();
    const el = input.current;
    const from = el?.selectionStart ?? props.value.length;
    const to = el?.selectionEnd ?? from;
    props.onChange(props.value.slice(0, from) + text + props.value.slice(to));
    caret.current = { at: from + text.length };
  };
  const entries: MenuEntry[] = [
    ...HEADER_TOKENS.map((t) => ({ label: TOKEN_LABELS[t], hint: `{${t}}`, onSelect: () => insert(`{${t}}`) })),
    { kind: 'section', label: 'Act, scene and page' },
    { label: 'II-3-67', hint: 'Roman act', onSelect: () => insert('{actRoman}-{sceneNumber}-{page}') },
    { label: '2-3-67', hint: 'Numbered act', onSelect: () => insert('{actNumber}-{sceneNumber}-{page}') },
  ];
  return (
    <>
      <Field
        label={label}
        path={`${props.which.toLowerCase()}.content.${props.slot}`}
        value={props.value}
        error={props.error}
        mono
        inputRef={input}
        locked={props.locked}
        onRefused={props.onRefused}
        onChange={props.onChange}
        after={
          <Button
            ref={button}
            size="small"
            aria-haspopup="menu"
            aria-label={`Insert into ${label}`}
            onClick={() => {
              if (props.locked) return props.onRefused();
              if (button.current) menu.openFrom(button.current);
            }}
          >
            Insert
          </Button>
        }
      />
      {menu.anchor ? <Menu anchor={menu.anchor} entries={entries} onClose={menu.close} width={280} label={`Insert into ${label}`} /> : null}
    </>
  );
}

/** The window's inner size, followed as it changes: the sheet fills the window. */
function useWindowSize(): { width: number; height: number } {
  const read = () => ({ width: window.innerWidth, height: window.innerHeight });
  const [size, setSize] = useState(read);
  useEffect(() => {
    const onResize = () => setSize(read());
    window.addEventListener('resize', onResize);
    return () => window.removeEventListener('resize', onResize);
  }, []);
  return size;
}

/** Scale of a page to the pane: its width less the gutters, never above print size. */
function usePageScale(pane: React.RefObject<HTMLDivElement | null>, spec: FormatSpec): number {
  const [width, setWidth] = useState<number | null>(null);
  useEffect(() => {
    const el = pane.current;
    if (!el) return;
    const measure = () => setWidth(el.clientWidth);
    measure();
    const ro = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    ro?.observe(el);
    window.addEventListener('resize', measure);
    return () => {
      ro?.disconnect();
      window.removeEventListener('resize', measure);
    };
  }, [pane]);
  if (!width) return 0.6;
  const fit = (width - 2 * PAGE_GUTTER) / (pageSizeIn(spec).widthIn * PX_PER_INCH);
  return Math.max(0.1, Math.min(1, Math.floor(fit * 100) / 100));
}

function PreviewColumn(props: { layout: LayoutResult; spec: FormatSpec; moves: Moves; source: string; sourceLabel: string; stale: boolean; playToggle: ReactNode }) {
  const { layout, spec, moves } = props;
  const pane = useRef<HTMLDivElement>(null);
  const scale = usePageScale(pane, spec);
  const [drawTo, setDrawTo] = useState(3);
  const pageHeight = pageSizeIn(spec).heightIn * PX_PER_INCH * scale + 24;
  const onScroll = useCallback(() => {
    const el = pane.current;
    if (!el) return;
    const reach = Math.ceil((el.scrollTop + el.clientHeight + LOOKAHEAD_PX) / pageHeight);
    setDrawTo((d) => Math.max(d, reach));
  }, [pageHeight]);
  useEffect(onScroll, [onScroll]);
  const n = layout.pages.length;
  const count = n === 1 ? '1 page' : `${n} pages`;
  return (
    <div className="fd-preview">
      <div className="fd-preview__bar">
        <span className="fd-preview__title">{`${props.source} · ${count}`}</span>
        {props.stale ? <Chip kind="warn">Showing last valid values</Chip> : null}
        <span className="sheet__spacer" />
        {props.playToggle}
      </div>
      <div ref={pane} className="fd-preview__pane" tabIndex={0} role="region" aria-label={`Preview: ${props.sourceLabel}, ${count}`} onScroll={onScroll}>
        {layout.pages.map((page, i) => (
          <div key={i} className="fd-preview__sheet" role="img" aria-label={describePage(page, n, spec)} data-page={page.pageNumber}>
            {i < Math.max(3, drawTo) ? (
              <PreviewPage page={page} spec={spec} scale={scale} lineClassName={(li) => (moves.lines.has(lineKey(page, page.lines[li]!)) ? 'is-moved' : undefined)} />
            ) : (
              <BlankSheet spec={spec} scale={scale} />
            )}
          </div>
        ))}
      </div>
    </div>
  );
}

export function FormatDesigner({ request, deps, play, onClose }: FormatDesignerProps) {
  const { registry } = deps;
  const keys = useKeys();
  const toast = useToast();
  const [start] = useState(() => startingPoint(request, registry));
  const [draft, setDraft] = useState<FormatDraft>(start.draft);
  const [saved, setSaved] = useState<{ draft: FormatDraft; fileName: string | null }>({ draft: start.draft, fileName: start.fileName });
  const [locked, setLocked] = useState(start.locked);
  const [prompt, setPrompt] = useState<Prompt>('none');
  const [question, setQuestion] = useState<string | null>(start.question ?? null);
  // A copy opens with no name: that is asked for, not an error, until the writer has typed one.
  const [nameTyped, setNameTyped] = useState(start.draft.name.trim() !== '');
  const [saving, setSaving] = useState(false);
  const [withPlay, setWithPlay] = useState(false);
  const [openKind, setOpenKind] = useState<FormatElementKey | null>(null);
  const nameInput = useRef<HTMLInputElement>(null);
  const check = useMemo(() => checkDraft(draft), [draft]);
  const lastValid = useRef<FormatSpec | null>(null);
  lastValid.current ??= check.spec ?? checkDraft({ ...draft, name: 'Untitled Format' }).spec ?? registry.resolve(null).spec;
  if (check.spec) lastValid.current = check.spec;
  const spec = check.spec ?? lastValid.current;

  // The play's script is read once, when the designer opens.
  const [playDoc] = useState(() => play?.getDoc() ?? null);
  const sampler = useMemo(() => formatSampler(), []);
  const usePlay = withPlay && !!play && !!playDoc;
  const sourceDoc = usePlay ? playDoc : sampler.doc;
  const sourceMeta = usePlay ? play.meta : sampler.meta;
  const sourceKey = usePlay ? 'play' : 'sampler';
  const layout = useMemo(() => paginateDoc(sourceDoc, spec, sourceMeta), [sourceDoc, spec, sourceMeta]);

  const previous = useRef<{ layout: LayoutResult; spec: FormatSpec; source: string } | null>(null);
  const [moves, setMoves] = useState<Moves>(NO_MOVES);
  useEffect(() => {
    const before = previous.current;
    previous.current = { layout, spec, source: sourceKey };
    if (!before || before.layout === layout) return;
    if (before.source !== sourceKey) {
      setMoves(NO_MOVES);
      return;
    }
    const m = movedLines(before, { layout, spec });
    setMoves(m);
    const words = describeMoves(m, layout.pages.length, before.layout.pages.length);
    const timer = setTimeout(() => announce(words), MOVES_SAY_MS);
    return () => clearTimeout(timer);
  }, [layout, spec, sourceKey]);

  const isNew = saved.fileName === null && !locked;
  const changed = changedParts(saved.draft, draft).length > 0;
  const errorCount = Object.keys(check.errors).length;
  const canSave = !locked && !!check.spec && (changed || isNew) && !saving;
  const name = draft.name.trim() || 'Untitled Format';

  const refuse = useCallback(() => setPrompt('duplicate'), []);
  const edit = (fn: (d: FormatDraft) => void) => {
    if (locked) return refuse();
    const next = structuredClone(draft);
    fn(next);
    setDraft(next);
  };

  const duplicate = () => {
    const copy = { ...draftFromSpec(check.spec ?? spec), id: '', name: '' };
    setDraft(copy);
    setSaved({ draft: copy, fileName: null });
    setLocked(false);
    setPrompt('none');
    setNameTyped(false);
    announce('Name your copy before saving it.');
    requestAnimationFrame(() => {
      nameInput.current?.focus();
      nameInput.current?.select();
    });
  };

  const askAtName = (q: string) => {
    setQuestion(q);
    requestAnimationFrame(() => nameInput.current?.focus());
  };

  const save = async () => {
    if (!canSave || !check.spec) return;
    const trimmed = draft.name.trim();
    let id = draft.id;
    let fileName = saved.fileName;
    if (fileName === null || id === '') {
      // A failed listing counts as none.
      const files = await deps.listFiles().then((l) => l.map((f) => f.fileName), () => [] as string[]);
      const got = nameForSave(trimmed, registry, files);
      if ('question' in got) return askAtName(got.question);
      ({ id, fileName } = got);
    }
    setSaving(true);
    try {
      await deps.save(fileName, formatFileText({ ...check.spec, id, name: trimmed }));
    } catch (e) {
      setSaving(false);
      toast({ kind: 'error', title: `“${trimmed}” could not be saved.`, detail: errorText(e), code: 'E-FORMAT-SAVE' });
      return;
    }
    await deps.reload().catch(() => undefined);
    const next = { ...draft, id, name: trimmed };
    setDraft(next);
    setSaved({ draft: next, fileName });
    setSaving(false);
    toast({ kind: 'ok', title: `Saved “${trimmed}”` });
    deps.formatSaved();
  };
  useDesignerSaveHandler(() => void save(), canSave && prompt === 'none');

  // An imported format exists nowhere else yet: closing it unasked would lose it.
  const unkept = request.kind === 'imported' && isNew;
  const close = () => {
    if ((changed || unkept) && !locked) setPrompt('close');
    else onClose();
  };

  const status =
    errorCount > 0
      ? errorCount === 1
        ? 'One value needs fixing before you can save. The preview shows the last valid values.'
        : `${errorCount} values need fixing before you can save. The preview shows the last valid values.`
      : locked
        ? 'Can’t be changed.'
        : isNew
          ? 'Not saved yet.'
          : changed
            ? 'Changes not saved.'
            : `Saved as ${saved.fileName!}.`;
  useAnnouncedStatus(status);

  useEffect(() => {
    if (!locked) nameInput.current?.focus();
    // Only on opening: a duplicate focuses the name itself.
  }, []);

  // Save's shortcut, while no prompt is open.
  useEffect(() => {
    const onKey = (e: globalThis.KeyboardEvent) => {
      if (prompt !== 'none') return;
      if (e.key.toLowerCase() === 's' && keys.commandKey(e) && !e.shiftKey && !e.altKey) {
        e.preventDefault();
        e.stopPropagation();
        void save();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  });

  const inUse = !!play && play.formatId === draft.id && (locked || saved.fileName !== null);
  const usable = !!play && !changed && (locked || saved.fileName !== null) && !inUse;

  const err = (path: string) => check.errors[path];
  const field = (label: string, path: string, value: string, set: (d: FormatDraft, v: string) => void, unit?: string, extra: Partial<Parameters<typeof Field>[0]> = {}) => (
    <Field label={label} path={path} unit={unit} value={value} error={err(path)} locked={locked} onRefused={refuse} onChange={(v) => edit((d) => set(d, v))} {...extra} />
  );
  const choose = (fn: () => void) => (locked ? refuse() : fn());

  const slots = (which: 'Header' | 'Footer') => {
    const key = which === 'Header' ? 'header' : 'footer';
    const s: SlotsDraft = draft[key];
    return (
      <Group title={which}>
        {(['left', 'center', 'right'] as const).map((slot) => (
          <SlotField key={slot} which={which} slot={slot} value={s[slot]} error={err(`${key}.content.${slot}`)} locked={locked} onRefused={refuse} onChange={(v) => edit((d) => void (d[key][slot] = v))} />
        ))}
        {field(which === 'Header' ? 'From the top edge' : 'From the bottom edge', `${key}.position`, s.position, (d, v) => void (d[key].position = v), 'inches')}
        <Checkbox on={s.suppressOnFirstPage} label="Hide on first page" onChange={(on) => choose(() => edit((d) => void (d[key].suppressOnFirstPage = on)))} />
      </Group>
    );
  };

  const element = (kind: (typeof PRINTED_ELEMENTS)[number]) => {
    const el = draft.elements[kind];
    const label = ELEMENT_LABELS[kind];
    const open = openKind === kind;
    const bad = Object.keys(check.errors).some((p) => p.startsWith(`elements.${kind}.`));
    const p = `elements.${kind}`;
    const set = (fn: (e: ElementDraft) => void) => edit((d) => fn(d.elements[kind]));
    return (
      <div key={kind} className={cx('fd-element', open && 'is-open')} data-kind={kind}>
        <button type="button" className="fd-element__head" aria-expanded={open} onClick={() => setOpenKind(open ? null : kind)}>
          <span className="fd-element__label">{label}</span>
          <span className={cx('fd-element__summary', bad && 'is-bad')}>{bad ? 'Needs fixing' : elementSummary(el)}</span>
        </button>
        {open ? (
          <div className="fd-element__body" role="group" aria-label={label}>
            {field('Indent', `${p}.indentFromMargin`, el.indentFromMargin, (d, v) => void (d.elements[kind].indentFromMargin = v), 'inches')}
            {field('Width', `${p}.maxWidth`, el.fullWidth ? '' : el.maxWidth, (d, v) => void (d.elements[kind].maxWidth = v), 'inches', { disabled: el.fullWidth, placeholder: el.fullWidth ? 'Full' : undefined })}
            <Switch
              on={el.fullWidth}
              label="Full width"
              onChange={(on) =>
                choose(() =>
                  set((e) => {
                    e.fullWidth = on;
                    if (!on && e.maxWidth.trim() === '') e.maxWidth = '3';
                  }),
                )
              }
            />
            <div className="fd-field">
              <span className="fd-field__label">Alignment</span>
              <Segmented
                label={`${label} alignment`}
                size="small"
                value={el.align}
                options={[
                  { id: 'left', label: 'Left' },
                  { id: 'center', label: 'Center' },
                  { id: 'right', label: 'Right' },
                ]}
                onChange={(v) => choose(() => set((e) => void (e.align = v as ElementAlign)))}
              />
            </div>
            <Checkbox on={el.textTransform === 'uppercase'} label="Capitals" onChange={(on) => choose(() => set((e) => void (e.textTransform = on ? 'uppercase' : 'none')))} />
            <div className="fd-field">
              <span className="fd-field__label">Style</span>
              <PopupButton
                label={`${label} style`}
                value={el.fontStyle}
                options={[
                  { value: 'regular', label: 'Regular' },
                  { value: 'italic', label: 'Italic' },
                  { value: 'bold', label: 'Bold' },
                  { value: 'bold-italic', label: 'Bold Italic' },
                ]}
                onChange={(v) => choose(() => set((e) => void (e.fontStyle = v as ElementFontStyle)))}
              />
            </div>
            {field('Space before', `${p}.spacingBefore`, el.spacingBefore, (d, v) => void (d.elements[kind].spacingBefore = v), 'lines')}
            {field('Space after', `${p}.spacingAfter`, el.spacingAfter, (d, v) => void (d.elements[kind].spacingAfter = v), 'lines')}
          </div>
        ) : null}
      </div>
    );
  };

  const marginError = err('page.margins');
  const { width: ww, height: wh } = useWindowSize();

  return (
    <>
      <Sheet
        title={name}
        subtitle={locked ? 'Built-in format' : (saved.fileName ?? 'New format')}
        width={Math.min(1400, ww - 32)}
        height={wh - 56}
        onClose={close}
        footer={
          <>
            <p className="fd-status" data-testid="designer-status">
              {status}
            </p>
            <span className="sheet__spacer" />
            {play ? (
              <Button
                disabled={!usable}
                title={inUse ? `“${play.title}” uses this format` : !usable ? 'Save the format first' : undefined}
                onClick={() => {
                  play.onUseFormat(draft.id);
                  toast({ kind: 'ok', title: `“${play.title}” now uses “${name}”` });
                }}
              >
                {inUse ? 'Used for This Play' : 'Use for This Play'}
              </Button>
            ) : null}
            <Button onClick={close}>Close</Button>
            {locked ? (
              <Button treatment="primary" onClick={duplicate}>
                Duplicate
              </Button>
            ) : (
              <Button treatment="primary" disabled={!canSave} onClick={() => void save()}>
                {saving ? 'Saving…' : 'Save'}
              </Button>
            )}
          </>
        }
      >
        <div className="fd-body" data-testid="format-designer">
          <div className="fd-form">
            {locked ? (
              <div className="fd-locked">
                <p>Built-in formats can’t be changed, so plays that use them keep their layout.</p>
                <Button size="small" onClick={duplicate}>
                  Duplicate
                </Button>
              </div>
            ) : null}
            <Group title="Format">
              {field(
                'Name',
                'name',
                draft.name,
                (d, v) => {
                  d.name = v;
                  setQuestion(null);
                  setNameTyped(true);
                },
                undefined,
                {
                  inputRef: nameInput,
                  error: question ?? (nameTyped ? err('name') : undefined),
                  hint: saved.fileName
                    ? `Saved as ${saved.fileName}.`
                    : nameTyped
                      ? 'Also used for the file name in the Formats folder.'
                      : 'Name your copy before saving it. The name is also used for the file name in the Formats folder.',
                },
              )}
            </Group>
            <Group title="Page">
              <div className="fd-field">
                <span className="fd-field__label">Paper</span>
                <PopupButton
                  label="Paper"
                  value={draft.page.size}
                  options={[
                    { value: 'letter', label: 'US Letter' },
                    { value: 'a4', label: 'A4' },
                  ]}
                  onChange={(v) => choose(() => edit((d) => void (d.page.size = v)))}
                />
              </div>
              {(['left', 'right', 'top', 'bottom'] as const).map((side) => (
                <div key={side}>{field(`${side[0]!.toUpperCase()}${side.slice(1)} margin`, `page.margins.${side}`, draft.page.margins[side], (d, v) => void (d.page.margins[side] = v), 'inches')}</div>
              ))}
              <p className="fd-field__msg" role="status" data-path="page.margins">
                {marginError ?? ''}
              </p>
            </Group>
            <Group title="Type">
              <p className="fd-note">Every format uses Courier Prime, which keeps the page on screen and the printed page the same.</p>
              {field('Size', 'type.size', draft.type.size, (d, v) => void (d.type.size = v), 'points')}
              {field('Line height', 'type.lineHeight', draft.type.lineHeight, (d, v) => void (d.type.lineHeight = v), 'times the type size')}
            </Group>
            {slots('Header')}
            {slots('Footer')}
            <Group title="Elements">{PRINTED_ELEMENTS.map(element)}</Group>
            <Group title="Page breaks">
              {field('Continued marker', 'pagination.continuedMarker', draft.pagination.continuedMarker, (d, v) => void (d.pagination.continuedMarker = v), undefined, {
                hint: 'Added after the character name when a speech continues on the next page.',
              })}
              <Checkbox
                on={draft.pagination.repeatCharacterOnSplit}
                label="Repeat the character name on the next page"
                onChange={(on) => choose(() => edit((d) => void (d.pagination.repeatCharacterOnSplit = on)))}
              />
              <p className="fd-note">The fewest lines of a speech or of action that a page break can leave on either side.</p>
              {field('Dialogue before a break', 'pagination.minDialogueLinesBeforeBreak', draft.pagination.minDialogueLinesBeforeBreak, (d, v) => void (d.pagination.minDialogueLinesBeforeBreak = v), 'lines')}
              {field('Dialogue after a break', 'pagination.minDialogueLinesAfterBreak', draft.pagination.minDialogueLinesAfterBreak, (d, v) => void (d.pagination.minDialogueLinesAfterBreak = v), 'lines')}
              {field('Action on each side', 'pagination.minActionLinesEitherSide', draft.pagination.minActionLinesEitherSide, (d, v) => void (d.pagination.minActionLinesEitherSide = v), 'lines')}
            </Group>
            <Group title="Dual dialogue">{field('Gap between the two speeches', 'dualDialogue.gutterIn', draft.dualDialogue.gutterIn, (d, v) => void (d.dualDialogue.gutterIn = v), 'inches')}</Group>
          </div>
          <PreviewColumn
            layout={layout}
            spec={spec}
            moves={moves}
            source={usePlay ? play.title : 'Format sampler'}
            sourceLabel={usePlay ? play.title : 'the format sampler'}
            stale={!check.spec}
            playToggle={play && playDoc ? <Switch mini on={withPlay} label="Preview with This Play" onChange={setWithPlay} /> : null}
          />
        </div>
      </Sheet>
      {prompt === 'duplicate' ? (
        <Alert
          title={`“${name}” is built in`}
          body="Built-in formats can’t be changed. Duplicate it to make a copy you can edit."
          confirmLabel="Duplicate"
          onConfirm={duplicate}
          onCancel={() => setPrompt('none')}
          testId="designer-duplicate-prompt"
        />
      ) : null}
      {prompt === 'close' ? (
        <Alert
          title={`Discard your changes to “${name}”?`}
          body={`${changed ? `You changed ${listInWords(changedParts(saved.draft, draft))}. ` : ''}${saved.fileName ? 'The saved format stays as it was.' : 'The format has never been saved, so none of it will be kept.'}`}
          confirmLabel="Discard Changes"
          cancelLabel="Keep Editing"
          destructive
          onConfirm={() => {
            setPrompt('none');
            onClose();
          }}
          onCancel={() => setPrompt('none')}
          testId="designer-close-prompt"
        />
      ) : null}
    </>
  );
}
