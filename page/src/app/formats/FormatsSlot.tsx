// Settings › Formats: every format in the writer's order, and what can be done around one.
import { useLayoutEffect, useRef, useState, type DragEvent } from 'react';
import type { FormatRegistry } from '../../format/registry';
import type { FormatSpec } from '../../format/types';
import { formatFileText, parseFormatFile } from '../../format/validate';
import { errorText } from '../../storage/error-text';
import type { UserFormatFile } from '../../storage/records';
import { announce } from '../../ui/announce/announce';
import { Button, cx } from '../../ui/controls/Button';
import { IconButton } from '../../ui/controls/IconButton';
import { Chip } from '../../ui/controls/labels';
import { PopupButton } from '../../ui/controls/PopupButton';
import { ArrowDownIcon, ArrowUpIcon, EllipsisIcon } from '../../ui/icons/icons';
import { Menu, useMenu } from '../../ui/menu/Menu';
import type { MenuEntry } from '../../ui/menu/types';
import { useSystemWords } from '../../ui/kit-context';
import { useToast } from '../../ui/toast/ToastHost';
import type { DesignerRequest } from './designer/open';
import { Group, Note, Row, SectionBody } from '../parts/settings-layout';
import { rememberRemoved } from './removed-names';
import { moveFormat, newPlaysFormat, orderedFormats, storedDefault, trashDetail } from './formats-list';
import './formats.css';

export interface FormatsDeps {
  registry: FormatRegistry;
  reload(): Promise<unknown>;
  formatOrder: readonly string[];
  defaultFormat: string | null;
  update(patch: { formatOrder?: string[]; defaultFormat?: string | null }): void;
  importFile(): Promise<UserFormatFile | null>;
  save(fileName: string, content: string): Promise<void>;
  listFiles(): Promise<{ fileName: string }[]>;
  exportFile(suggestedName: string, content: string): Promise<string | null>;
  trash(fileName: string): Promise<void>;
  openFolder(): Promise<void>;
}

export interface FormatsSlotProps {
  deps: FormatsDeps;
  canReveal: boolean;
  plays: readonly { title: string; format?: string | null }[];
  onOpenDesigner(request: DesignerRequest): void;
}

const firstError = (errors: string[], fileName: string) => {
  const e = errors[0] ?? '';
  return e.startsWith(`${fileName}: `) ? e.slice(fileName.length + 2) : e;
};

function FormatRow(props: {
  spec: FormatSpec;
  index: number;
  count: number;
  fileName: string | null;
  forNewPlays: boolean;
  onMove: (from: number, to: number) => void;
  onDropId: (id: string, to: number) => void;
  onOpen: (request: DesignerRequest) => void;
  onExport: () => void;
  onTrash: () => void;
}) {
  const { spec, index, count, fileName } = props;
  const words = useSystemWords();
  const more = useMenu();
  const moreButton = useRef<HTMLButtonElement>(null);
  const [dropping, setDropping] = useState(false);
  const row = useRef<HTMLLIElement>(null);
  // A row moved from its own buttons stays in view, its button under the writer's hand.
  const placed = useRef(index);
  useLayoutEffect(() => {
    if (placed.current === index) return;
    placed.current = index;
    if (row.current?.contains(document.activeElement)) row.current.scrollIntoView?.({ block: 'nearest' });
  }, [index]);
  const builtin = fileName === null;
  const q = `“${spec.name}”`;
  const entries: MenuEntry[] = builtin
    ? [
        { label: 'Preview…', onSelect: () => props.onOpen({ kind: 'edit', formatId: spec.id, returnTo: 'settings' }) },
        { label: 'Export…', onSelect: props.onExport },
      ]
    : [
        { label: 'Duplicate…', onSelect: () => props.onOpen({ kind: 'duplicate', formatId: spec.id, returnTo: 'settings' }) },
        { label: 'Export…', onSelect: props.onExport },
        { kind: 'sep' },
        { label: words.moveToTrash, destructive: true, onSelect: props.onTrash },
      ];
  return (
    <li
      ref={row}
      className={cx('fmt-row', dropping && 'is-drop')}
      data-format={spec.id}
      onDragOver={(e: DragEvent) => {
        if (!e.dataTransfer.types.includes('text/plain')) return;
        e.preventDefault();
        setDropping(true);
      }}
      onDragLeave={() => setDropping(false)}
      onDrop={(e: DragEvent) => {
        e.preventDefault();
        setDropping(false);
        props.onDropId(e.dataTransfer.getData('text/plain'), index);
      }}
    >
      <span
        className="fmt-row__grip"
        title="Drag to reorder"
        aria-hidden="true"
        draggable
        onDragStart={(e) => {
          e.dataTransfer.setData('text/plain', spec.id);
          e.dataTransfer.effectAllowed = 'move';
        }}
      >
        ⠿
      </span>
      <span className="fmt-row__main">
        <span className="fmt-row__name">{spec.name}</span>
        <span className="fmt-row__chips">
          {index < 3 ? <Chip tiny>In menu</Chip> : null}
          {builtin ? <Chip tiny>Built-in</Chip> : <span className="chip chip--tiny fmt-row__file">{fileName}</span>}
          {props.forNewPlays ? <Chip tiny kind="ok">New plays</Chip> : null}
        </span>
      </span>
      <span className="fmt-row__actions">
        <IconButton size="small" label={`Move ${q} up`} disabled={index === 0} onClick={() => props.onMove(index, index - 1)}>
          <ArrowUpIcon />
        </IconButton>
        <IconButton size="small" label={`Move ${q} down`} disabled={index === count - 1} onClick={() => props.onMove(index, index + 1)}>
          <ArrowDownIcon />
        </IconButton>
        <Button
          size="small"
          aria-label={builtin ? `Duplicate ${q}` : `Edit ${q}`}
          onClick={() => props.onOpen(builtin ? { kind: 'duplicate', formatId: spec.id, returnTo: 'settings' } : { kind: 'edit', formatId: spec.id, returnTo: 'settings' })}
        >
          {builtin ? 'Duplicate…' : 'Edit…'}
        </Button>
        <IconButton ref={moreButton} size="small" label={`More actions for ${q}`} aria-haspopup="menu" onClick={() => moreButton.current && more.openFrom(moreButton.current, 'end')}>
          <EllipsisIcon />
        </IconButton>
      </span>
      {more.anchor ? <Menu anchor={more.anchor} entries={entries} onClose={more.close} width={200} label={`More actions for ${q}`} /> : null}
    </li>
  );
}

export function FormatsSlot({ deps, canReveal, plays, onOpenDesigner }: FormatsSlotProps) {
  const toast = useToast();
  const { registry } = deps;
  const list = orderedFormats(registry, deps.formatOrder);
  const ids = list.map((f) => f.id);
  const startsIn = newPlaysFormat(registry, deps.defaultFormat);
  const busy = useRef(new Set<string>());
  const words = useSystemWords();
  // Read when an Undo lands, which may be long after the trash.
  const chosenNow = useRef(deps.defaultFormat);
  chosenNow.current = deps.defaultFormat;

  const move = (from: number, to: number) => {
    const next = moveFormat(ids, from, to);
    if (!next) return;
    deps.update({ formatOrder: next });
    announce(`Moved “${list[from]!.name}” to ${to + 1}.`);
  };

  const fileOf = (id: string) => {
    const o = registry.origin(id);
    return o?.kind === 'user' ? o.fileName : null;
  };

  const importFormat = async () => {
    let picked: UserFormatFile | null;
    try {
      picked = await deps.importFile();
    } catch (e) {
      toast({ kind: 'error', title: 'The file could not be read.', detail: errorText(e), code: 'E-FORMAT-READ' });
      return;
    }
    if (!picked) return;
    const v = parseFormatFile(picked.fileName, picked.content);
    if (!v.ok) {
      toast({ kind: 'error', title: `“${picked.fileName}” is not a format Vorlandine can use.`, detail: firstError(v.errors, picked.fileName), code: 'E-FORMAT-IMPORT' });
      return;
    }
    const spec = v.spec;
    const fileName = `${spec.id}.json`;
    // A file of that name is replaced without question by the store, and it may hold a format the
    // registry skipped: such a clash goes to the designer, to be saved under another name.
    // A failed listing counts as none.
    const files = await deps.listFiles().then((l) => l.map((f) => f.fileName), () => [] as string[]);
    if (registry.has(spec.id) || files.includes(fileName)) {
      onOpenDesigner({ kind: 'imported', spec, returnTo: 'settings' });
      return;
    }
    try {
      await deps.save(fileName, picked.content);
    } catch (e) {
      toast({ kind: 'error', title: `“${spec.name}” could not be imported.`, detail: errorText(e), code: 'E-FORMAT-IMPORT' });
      return;
    }
    await deps.reload().catch(() => undefined);
    toast({ kind: 'ok', title: `Imported “${spec.name}”` });
  };

  const exportFormat = async (spec: FormatSpec) => {
    try {
      const path = await deps.exportFile(`${spec.id}.json`, formatFileText(spec));
      if (path) toast({ kind: 'ok', title: `Exported “${spec.name}”`, detail: path });
    } catch (e) {
      toast({ kind: 'error', title: `“${spec.name}” could not be exported.`, detail: errorText(e), code: 'E-FORMAT-EXPORT' });
    }
  };

  const trashFormat = async (spec: FormatSpec) => {
    const fileName = fileOf(spec.id);
    if (!fileName || busy.current.has(spec.id)) return;
    busy.current.add(spec.id);
    // Taken first, so the undo is real.
    const text = formatFileText(spec);
    try {
      await deps.trash(fileName);
    } catch (e) {
      toast({ kind: 'error', title: `“${spec.name}” could not be moved to ${words.theTrash}.`, detail: errorText(e), code: 'E-FORMAT-TRASH' });
      return;
    } finally {
      busy.current.delete(spec.id);
    }
    rememberRemoved(spec.id, spec.name);
    await deps.reload().catch(() => undefined);
    const wasForNewPlays = deps.defaultFormat === spec.id;
    if (wasForNewPlays) deps.update({ defaultFormat: null });
    toast({
      kind: 'trash',
      title: `“${spec.name}” moved to ${words.theTrash}`,
      detail: trashDetail(plays, spec.id, registry),
      action: {
        label: 'Undo',
        run: () =>
          void deps
            .save(fileName, text)
            .then(() => deps.reload())
            .then(() => {
              // New plays start in it again, unless the writer has chosen another since.
              if (wasForNewPlays && chosenNow.current === null) deps.update({ defaultFormat: spec.id });
            })
            .catch((e: unknown) => toast({ kind: 'error', title: `“${spec.name}” could not be restored.`, detail: errorText(e), code: 'E-FORMAT-TRASH' })),
      },
    });
  };

  const openFolder = () =>
    void deps.openFolder().catch((e: unknown) => toast({ kind: 'error', title: 'The Formats folder could not be opened.', detail: errorText(e), code: 'E-FORMATS-FOLDER' }));

  return (
    <div data-testid="formats-section">
      <SectionBody title="Formats">
        <Note>A format sets how a script is laid out on the page: margins, indents, spacing and page breaks. Built-in formats can’t be changed.</Note>
        <Group label="All formats">
          <Note>The first three appear in the script-name menu.</Note>
          <ul className="fmt-list" aria-label="Formats">
            {list.map((spec, i) => (
              <FormatRow
                key={spec.id}
                spec={spec}
                index={i}
                count={list.length}
                fileName={fileOf(spec.id)}
                forNewPlays={spec.id === startsIn}
                onMove={move}
                onDropId={(id, to) => move(ids.indexOf(id), to)}
                onOpen={onOpenDesigner}
                onExport={() => void exportFormat(spec)}
                onTrash={() => void trashFormat(spec)}
              />
            ))}
          </ul>
          <div className="fmt-buttons">
            <Button size="small" onClick={() => onOpenDesigner({ kind: 'new', returnTo: 'settings' })}>
              New Format…
            </Button>
            <Button size="small" onClick={() => void importFormat()}>
              Import Format…
            </Button>
            {canReveal ? (
              <Button size="small" onClick={openFolder}>
                Open Formats Folder
              </Button>
            ) : null}
          </div>
        </Group>
        <Group label="New plays">
          <Row label="Start new plays in">
            <PopupButton
              label="Start new plays in"
              value={startsIn}
              menuWidth={260}
              options={list.map((f) => ({ value: f.id, label: f.name }))}
              onChange={(id) => deps.update({ defaultFormat: storedDefault(id) })}
            />
          </Row>
          <Note>Existing plays keep their format.</Note>
        </Group>
        {registry.warnings.length > 0 ? (
          <Group label="Problems in the Formats folder">
            <ul className="fmt-problems">
              {registry.warnings.map((w, i) => (
                <li key={i}>
                  <code>{w.source}</code>: {w.message}
                </li>
              ))}
            </ul>
          </Group>
        ) : null}
      </SectionBody>
    </div>
  );
}

