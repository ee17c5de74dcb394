// The binder rail: the open play's binder as a tree to select, open, rename, file, reorder, create
// in and delete from, with the open script's scenes under it. A file tree is mostly feedback, so a
// drag shows where it lands; every change is handed up to the workspace.
import { defaultDirFor } from '../../materials';
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type DragEvent, type KeyboardEvent, type MouseEvent } from 'react';
import { announce } from '../../ui/announce/announce';
import { IconButton } from '../../ui/controls/IconButton';
import { CheckIcon, EllipsisIcon, PencilIcon, PlusIcon } from '../../ui/icons/icons';
import { useKeys, useSystemWords } from '../../ui/kit-context';
import { Menu } from '../../ui/menu/Menu';
import type { MenuAnchor } from '../../ui/menu/placement';
import type { MenuEntry } from '../../ui/menu/types';
import { requestPageFocus } from '../../ui/focus/page-focus-dom';
import { ancestorsOf, dropPlan, findItem, flatten, titleOf, type BinderItem, type DropPlan, type DropWhere } from '../../workspace/binder-tree';
import type { CardColor } from '../../workspace/play-file';
import { CARD_COLOR_NAMES, colorName } from '../../workspace/scene-cards';
import { Swatch } from '../parts/card-fields';
import { BINDER_MIME } from '../parts/drag-kinds';
import { BinderIcon, Disclosure, FoldAll } from './binder-icons';
import { MoveSheet } from './MoveSheet';
import {
  chordMove,
  createTarget,
  dropWhere,
  readCollapsed,
  rowLabel,
  TYPE_AHEAD_MS,
  typeAheadTarget,
  visibleRows,
  writeCollapsed,
  type BinderScene,
  type MoveDirection,
  type Row,
} from './rows';
import './binder.css';

export type { BinderScene };

export const HOVER_OPEN_MS = 600;
/** A row's key inside an attribute selector. */
const keyAttr = (key: string) => key.replace(/["\\]/g, '\\$&');
const quoted = (s: string) => `\u201c${s}\u201d`;

export type NewKind = 'document' | 'character' | 'script' | 'folder';

export interface BinderProps {
  binder: readonly BinderItem[];
  activeId: string | null;
  playTitle: string;
  readOnly: boolean;
  justCreated: { id: string; name: boolean } | null;
  onConsumeCreated(): void;
  onSelect(item: BinderItem): void;
  onReorder(id: string, toIndex: number): void;
  onMove(id: string, parentId: string | null, atIndex: number): void;
  onRename(id: string, title: string): void;
  onDelete(id: string): void;
  onDuplicate?(id: string): void;
  /** Only where the host can reveal. */
  onReveal?(id: string): void;
  onOpenInNewPane?(item: BinderItem): void;
  onNew(kind: NewKind, parentId: string | null, atIndex: number): void;
  onImport?(parentId: string | null): void;
  onImportFiles?(files: File[], parentId: string | null): void;
  scenes?: readonly BinderScene[];
  caretScene?: number | null;
  onOpenScene?(ordinal: number): void;
  /** Absent when the play is read-only. */
  onSetSceneColor?(sceneId: string, color: CardColor): void;
  newlyFiled: ReadonlySet<string>;
  missingIds: ReadonlySet<string>;
  onAcknowledgeFiled(): void;
  inert?: boolean;
}

type OpenMenu = { kind: 'row'; key: string; anchor: MenuAnchor } | { kind: 'new'; anchor: MenuAnchor } | null;

interface DropShown {
  key: string;
  where: DropWhere;
  ok: boolean;
}

const above = (el: Element): MenuAnchor => {
  const r = el.getBoundingClientRect();
  return { kind: 'rect', rect: { left: r.left, top: r.top, right: r.right, bottom: r.bottom }, side: 'top' };
};
const localStore = (): Storage | null => (typeof localStorage === 'undefined' ? null : localStorage);
const below = (el: Element | null | undefined): MenuAnchor => {
  const r = el?.getBoundingClientRect();
  return r ? { kind: 'rect', rect: { left: r.left, top: r.top, right: r.right, bottom: r.bottom } } : { kind: 'point', x: 0, y: 0 };
};

export function Binder(props: BinderProps) {
  const { binder, activeId, playTitle, readOnly, scenes = [], newlyFiled, missingIds } = props;
  const keys = useKeys();
  const system = useSystemWords();
  const [collapsed, setCollapsed] = useState<Set<string>>(() => readCollapsed(localStore(), playTitle));
  const [filter, setFilter] = useState('');
  const [cursor, setCursor] = useState<string | null>(activeId);
  const [renaming, setRenaming] = useState<string | null>(null);
  const [drop, setDrop] = useState<DropShown | null>(null);
  const [menu, setMenu] = useState<OpenMenu>(null);
  const [moving, setMoving] = useState<string | null>(null);
  const tree = useRef<HTMLDivElement>(null);
  const filterField = useRef<HTMLInputElement>(null);
  const dragId = useRef<string | null>(null);
  const hover = useRef<{ folderId: string; timer: ReturnType<typeof setTimeout> } | null>(null);
  const typed = useRef<{ text: string; at: number }>({ text: '', at: 0 });
  const cursorIndex = useRef(0);
  const treeFocused = useRef(false);
  const namingNew = useRef<string | null>(null);
  const live = useRef(props);
  live.current = props;

  useEffect(() => setCollapsed(readCollapsed(localStore(), playTitle)), [playTitle]);
  const keepCollapsed = (next: Set<string>) => {
    setCollapsed(next);
    writeCollapsed(localStore(), playTitle, next);
  };
  const openFolders = (ids: readonly string[]) => {
    if (!ids.some((id) => collapsed.has(id))) return;
    keepCollapsed(new Set([...collapsed].filter((id) => !ids.includes(id))));
  };

  const rows = useMemo(() => visibleRows({ binder, collapsed, filter, activeId, scenes }), [binder, collapsed, filter, activeId, scenes]);
  const folders = useMemo(() => flatten(binder).filter((i) => i.type === 'folder'), [binder]);
  const allCollapsed = folders.length > 0 && folders.every((f) => collapsed.has(f.id));

  // The cursor starts at, and follows, the open item.
  useEffect(() => {
    if (activeId !== null) setCursor(activeId);
  }, [activeId]);

  // A cursor whose row went takes the row that now stands where it was.
  const at = rows.findIndex((r) => r.key === cursor);
  if (at >= 0) cursorIndex.current = at;
  useLayoutEffect(() => {
    if (cursor === null || rows.some((r) => r.key === cursor)) return;
    const next = rows[Math.min(cursorIndex.current, rows.length - 1)];
    setCursor(next ? next.key : null);
  }, [rows, cursor]);

  // The cursor row takes the keyboard focus when the tree had it, never from a name field.
  useEffect(() => {
    if (cursor === null) return;
    const el = tree.current?.querySelector<HTMLElement>(`[data-key="${keyAttr(cursor)}"]`);
    if (!el) return;
    const active = document.activeElement;
    // Only while the tree has the keyboard (or had it, and its row just went): never from a menu or a field.
    const inTree = !!active && !!tree.current?.contains(active);
    const orphaned = treeFocused.current && (active === null || active === document.body);
    if (!inTree && !orphaned) return;
    if (active instanceof HTMLInputElement) return;
    if (active !== el) el.focus({ preventScroll: true });
    el.scrollIntoView({ block: 'nearest' });
  }, [cursor, rows]);

  // An item just made is shown, and named first when it asks to be.
  useEffect(() => {
    const made = props.justCreated;
    if (!made || !findItem(binder, made.id)) return;
    openFolders(ancestorsOf(binder, made.id));
    if (!made.name) return;
    setFilter('');
    setCursor(made.id);
    setRenaming(made.id);
    namingNew.current = made.id;
    props.onConsumeCreated();
  }, [props.justCreated, binder]);

  const itemOf = (key: string | null): BinderItem | null => (key === null ? null : (findItem(binder, key)?.item ?? null));
  const targetFor = (key: string | null) => {
    const row = rows.find((r) => r.key === key);
    if (row?.kind === 'empty') return { parentId: row.folderId, atIndex: 0 };
    if (row?.kind === 'scene') return createTarget(binder, row.scriptId);
    return createTarget(binder, key);
  };
  const make = (kind: NewKind, key: string | null) => {
    const t = targetFor(key);
    if (t.parentId !== null) openFolders([t.parentId, ...ancestorsOf(binder, t.parentId)]);
    props.onNew(kind, t.parentId, t.atIndex);
  };
  // Made with no folder to go in, a sheet goes to its kind's folder, not the top level the foot names.
  const homeOf = (key: string | null, kind: 'document' | 'character') => (targetFor(key).parentId === null ? { hint: `in ${defaultDirFor(kind)}` } : {});
  const newEntries = (key: string | null): MenuEntry[] => [
    { id: 'new:document', label: 'Document', ...homeOf(key, 'document'), onSelect: () => make('document', key) },
    { id: 'new:character', label: 'Character', ...homeOf(key, 'character'), onSelect: () => make('character', key) },
    { id: 'new:script', label: 'Script', onSelect: () => make('script', key) },
    { id: 'new:folder', label: 'Folder', onSelect: () => make('folder', key) },
    ...(props.onImport ? [{ label: 'Import…', onSelect: () => props.onImport!(targetFor(key).parentId) }] : []),
  ];

  const rowMenu = (item: BinderItem): MenuEntry[] => {
    const file = item.type !== 'folder';
    const entries: MenuEntry[] = [];
    if (file && props.onOpenInNewPane) entries.push({ label: 'Open in New Pane', onSelect: () => props.onOpenInNewPane!(item) });
    entries.push({ label: 'New', submenu: newEntries(item.id) });
    entries.push({ kind: 'sep' });
    entries.push({ label: 'Rename', shortcut: 'F2', onSelect: () => startRename(item.id) });
    entries.push({ label: 'Move…', onSelect: () => setMoving(item.id) });
    if (file && props.onDuplicate) entries.push({ label: 'Duplicate', shortcut: '⌘D', onSelect: () => props.onDuplicate!(item.id) });
    if (props.onReveal) entries.push({ label: `Reveal in ${system.words.fileManager}`, onSelect: () => props.onReveal!(item.id) });
    entries.push({ kind: 'sep' });
    entries.push({ label: system.moveToTrash, shortcut: '⌘⌫', destructive: true, onSelect: () => props.onDelete(item.id) });
    return entries;
  };

  const sceneMenu = (scene: BinderScene): MenuEntry[] => [
    { kind: 'section', label: 'Color' },
    ...CARD_COLOR_NAMES.map(
      (c): MenuEntry => ({
        label: (
          <span className="card-color-option">
            <Swatch color={c.id} />
            {c.name}
          </span>
        ),
        text: c.name,
        radio: true,
        checked: scene.color === c.id || (c.id === 'cream' && !CARD_COLOR_NAMES.some((k) => k.id === scene.color)),
        onSelect: () => {
          props.onSetSceneColor?.(scene.id, c.id);
          announce(`${scene.label}: ${colorName(c.id)}`);
        },
      }),
    ),
  ];

  const startRename = (id: string) => {
    if (readOnly) return;
    setCursor(id);
    setRenaming(id);
  };
  const endRename = (item: BinderItem, text: string, how: 'enter' | 'escape' | 'blur') => {
    setRenaming(null);
    const next = text.trim();
    if (next !== '' && next !== titleOf(item)) props.onRename(item.id, next);
    const fresh = namingNew.current === item.id;
    if (fresh) namingNew.current = null;
    if (how === 'blur') return;
    if (fresh && item.type !== 'folder') requestPageFocus(item.id);
    else {
      // Back to the tree on the same row, so the keyboard goes on from where it was.
      treeFocused.current = true;
      requestAnimationFrame(() => tree.current?.querySelector<HTMLElement>(`[data-key="${keyAttr(item.id)}"]`)?.focus());
    }
  };

  const toggleFolder = (item: BinderItem, deep = false) => {
    const ids = deep ? flatten([item]).filter((i) => i.type === 'folder').map((i) => i.id) : [item.id];
    const next = new Set(collapsed);
    const closing = !collapsed.has(item.id);
    for (const id of ids) {
      if (closing) next.add(id);
      else next.delete(id);
    }
    keepCollapsed(next);
  };

  const moveCursor = (key: string | null) => {
    treeFocused.current = true;
    setCursor(key);
  };

  const applyPlan = (id: string, plan: DropPlan) => {
    const at = findItem(binder, id);
    if (!at) return;
    if (plan.parentId !== null) openFolders([plan.parentId, ...ancestorsOf(binder, plan.parentId)]);
    if (plan.parentId === at.parentId) props.onReorder(id, plan.atIndex);
    else props.onMove(id, plan.parentId, plan.atIndex);
  };

  // --- keyboard -------------------------------------------------------------------------------

  const moveChord = (e: KeyboardEvent) =>
    keys.style === 'pc' ? e.ctrlKey && e.shiftKey && !e.altKey && !e.metaKey : e.ctrlKey && e.metaKey && !e.altKey;
  const ARROW: Record<string, MoveDirection> = { ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right' };

  const onTreeKey = (e: KeyboardEvent<HTMLDivElement>) => {
    if (e.target instanceof HTMLInputElement || renaming !== null) return;
    const index = rows.findIndex((r) => r.key === cursor);
    const row = index >= 0 ? rows[index]! : null;
    const consume = () => {
      e.preventDefault();
      e.stopPropagation();
    };
    const go = (i: number) => {
      const target = rows[Math.max(0, Math.min(rows.length - 1, i))];
      if (target) moveCursor(target.key);
    };
    const item = row?.kind === 'item' ? row.item : null;
    const command = keys.commandKey(e);

    if (ARROW[e.key] && moveChord(e)) {
      consume();
      if (!item || readOnly || filter.trim() !== '') return;
      const move = chordMove(binder, item.id, ARROW[e.key]!);
      if (!move) return;
      applyPlan(item.id, move.plan);
      announce(`${move.words}: ${titleOf(item)}`);
      return;
    }
    if ((e.key === 'F10' && e.shiftKey) || (e.key === 'Enter' && e.ctrlKey)) {
      consume();
      const el = tree.current?.querySelector(`[data-key="${keyAttr(cursor ?? '')}"]`);
      if (row?.kind === 'item' && !readOnly) setMenu({ kind: 'row', key: row.key, anchor: below(el) });
      else if (row?.kind === 'scene' && props.onSetSceneColor) setMenu({ kind: 'row', key: row.key, anchor: below(el) });
      return;
    }
    switch (e.key) {
      case 'ArrowDown':
        consume();
        return go(index < 0 ? 0 : index + 1);
      case 'ArrowUp':
        consume();
        return go(index < 0 ? 0 : index - 1);
      case 'Home':
        consume();
        return go(0);
      case 'End':
        consume();
        return go(rows.length - 1);
      case 'ArrowRight':
        consume();
        if (item?.type === 'folder' && collapsed.has(item.id) && filter.trim() === '') return openFolders([item.id]);
        return go(index + 1);
      case 'ArrowLeft': {
        consume();
        if (row?.kind === 'scene') return moveCursor(row.scriptId);
        if (item?.type === 'folder' && !collapsed.has(item.id) && filter.trim() === '') return toggleFolder(item);
        const parent = row?.kind === 'item' ? row.parentId : row?.kind === 'empty' ? row.folderId : null;
        if (parent !== null) moveCursor(parent);
        return;
      }
      case 'Enter':
        consume();
        if (row?.kind === 'scene') return void props.onOpenScene?.(row.scene.ordinal);
        if (!item) return;
        if (item.type === 'folder') return toggleFolder(item);
        return props.onSelect(item);
      case 'Escape':
        if (filter !== '' || menu) {
          consume();
          setFilter('');
          setMenu(null);
        }
        return;
    }
    if (row?.kind === 'scene' && (e.ctrlKey || e.metaKey)) return consume();
    if (e.key === 'F2') {
      consume();
      if (item) startRename(item.id);
      return;
    }
    if (e.key === 'Backspace' || e.key === 'Delete') {
      consume();
      if (item && !readOnly) props.onDelete(item.id);
      return;
    }
    if (command && e.key.toLowerCase() === 'd' && !e.shiftKey && !e.altKey) {
      consume();
      if (item && item.type !== 'folder' && !readOnly) props.onDuplicate?.(item.id);
      return;
    }
    if (command && e.key.toLowerCase() === 'n' && !e.shiftKey && !e.altKey) {
      consume();
      if (!readOnly) make('document', cursor);
      return;
    }
    if ([...e.key].length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey) {
      consume();
      const now = Date.now();
      const buffer = now - typed.current.at > TYPE_AHEAD_MS ? e.key : typed.current.text + e.key;
      typed.current = { text: buffer, at: now };
      const hit = typeAheadTarget(rows, cursor, buffer);
      if (hit) moveCursor(hit);
    }
  };

  // --- drag and drop --------------------------------------------------------------------------

  const clearHover = () => {
    if (hover.current) clearTimeout(hover.current.timer);
    hover.current = null;
  };
  const endDrag = () => {
    dragId.current = null;
    clearHover();
    setDrop(null);
  };
  useEffect(() => clearHover, []);

  const carriesFiles = (e: DragEvent) => dragId.current === null && e.dataTransfer.types.includes('Files') && !!props.onImportFiles && !readOnly;

  /** The plan for dropping the dragged row here: target id (null: the top level), where, and the plan. */
  const planAt = (e: DragEvent, row: Row | null): { key: string; target: string | null; where: DropWhere; plan: DropPlan | null } | null => {
    const id = dragId.current;
    if (id === null) return null;
    if (row === null) return { key: 'tail', target: null, where: 'inside', plan: dropPlan(binder, id, null, 'inside') };
    if (row.kind === 'scene') return { key: row.key, target: null, where: 'inside', plan: null };
    if (row.kind === 'empty') return { key: row.key, target: row.folderId, where: 'inside', plan: dropPlan(binder, id, row.folderId, 'inside') };
    const box = (e.currentTarget as HTMLElement).getBoundingClientRect();
    const where = dropWhere(row.item.type === 'folder', e.clientY - box.top, box.height);
    return { key: row.key, target: row.item.id, where, plan: dropPlan(binder, id, row.item.id, where) };
  };

  const importParent = (row: Row | null): string | null => {
    if (row === null || row.kind === 'scene') return null;
    if (row.kind === 'empty') return row.folderId;
    return row.item.type === 'folder' ? row.item.id : row.parentId;
  };

  const onOver = (e: DragEvent, row: Row | null) => {
    if (carriesFiles(e)) {
      e.preventDefault();
      e.dataTransfer.dropEffect = 'copy';
      const parent = importParent(row);
      const key = parent === null ? 'tail' : (rows.find((r) => r.kind === 'item' && r.item.id === parent)?.key ?? 'tail');
      if (drop?.key !== key || drop.where !== 'inside') setDrop({ key, where: 'inside', ok: true });
      return;
    }
    const at = planAt(e, row);
    if (!at) return;
    e.preventDefault();
    e.stopPropagation();
    e.dataTransfer.dropEffect = at.plan ? 'move' : 'none';
    if (drop?.key !== at.key || drop.where !== at.where || drop.ok !== !!at.plan) setDrop({ key: at.key, where: at.where, ok: !!at.plan });
    // Hovering inside a closed folder opens it, one pending opening at a time.
    const folder = row?.kind === 'item' && row.item.type === 'folder' && at.where === 'inside' && collapsed.has(row.item.id) ? row.item.id : null;
    if (folder === null) return clearHover();
    if (hover.current?.folderId === folder) return;
    clearHover();
    hover.current = {
      folderId: folder,
      timer: setTimeout(() => {
        hover.current = null;
        openFolders([folder]);
      }, HOVER_OPEN_MS),
    };
  };

  const onDropAt = (e: DragEvent, row: Row | null) => {
    if (carriesFiles(e)) {
      e.preventDefault();
      const files = [...e.dataTransfer.files];
      endDrag();
      if (files.length > 0) props.onImportFiles!(files, importParent(row));
      return;
    }
    const at = planAt(e, row);
    const id = dragId.current;
    endDrag();
    if (!at || id === null) return;
    e.preventDefault();
    e.stopPropagation();
    if (at.plan) applyPlan(id, at.plan);
  };

  // --- drawing --------------------------------------------------------------------------------

  const rowClass = (row: Row, extra: (string | false)[]) => {
    const shown = drop && drop.key === row.key ? (drop.ok ? `is-drop-${drop.where}` : 'is-no-drop') : '';
    return ['rail-row', `rail-row--${row.kind}`, shown, ...extra].filter(Boolean).join(' ');
  };

  const drawRow = (row: Row, i: number) => {
    const focusStop = cursor === null ? i === 0 : row.key === cursor;
    const style = { ['--depth' as string]: String(row.depth) };
    const onFocus = (e: { target: EventTarget; currentTarget: EventTarget }) => {
      if (e.target !== e.currentTarget) return;
      treeFocused.current = true;
      if (cursor !== row.key) setCursor(row.key);
    };
    if (row.kind === 'empty') {
      return (
        <div key={row.key} className={rowClass(row, [])} style={style} data-key={row.key} role="treeitem" aria-level={row.depth + 1} tabIndex={focusStop ? 0 : -1} aria-selected={false} onFocus={onFocus} onDragOver={(e) => onOver(e, row)} onDrop={(e) => onDropAt(e, row)} onClick={() => moveCursor(row.key)}>
          <span className="rail-row__title rail-row__title--empty">Empty</span>
        </div>
      );
    }
    if (row.kind === 'scene') {
      const { scene } = row;
      const selected = props.caretScene === scene.ordinal;
      return (
        <div
          key={row.key}
          className={rowClass(row, [selected && 'is-selected', row.key === cursor && !selected && 'is-cursor'])}
          style={style}
          data-key={row.key}
          data-testid="rail-scene"
          role="treeitem"
          aria-level={row.depth + 1}
          aria-selected={selected}
          tabIndex={focusStop ? 0 : -1}
          onFocus={onFocus}
          onClick={() => {
            moveCursor(row.key);
            props.onOpenScene?.(scene.ordinal);
          }}
          onContextMenu={(e) => {
            e.preventDefault();
            if (!props.onSetSceneColor) return;
            moveCursor(row.key);
            setMenu({ kind: 'row', key: row.key, anchor: { kind: 'point', x: e.clientX, y: e.clientY } });
          }}
          onDragOver={(e) => onOver(e, row)}
        >
          <span className="rail-row__dot">
            <Swatch color={scene.color} />
          </span>
          <span className="rail-row__title">{scene.label}</span>
          {scene.pages !== null ? <span className="rail-row__pages">{scene.pages}</span> : null}
        </div>
      );
    }
    const { item } = row;
    const title = titleOf(item);
    const isFolder = item.type === 'folder';
    const open = isFolder && (filter.trim() !== '' || !collapsed.has(item.id));
    const selected = item.id === activeId;
    const missing = missingIds.has(item.id);
    const isRenaming = renaming === item.id;
    return (
      <div
        key={row.key}
        className={rowClass(row, [selected && 'is-selected', row.key === cursor && !selected && 'is-cursor', missing && 'is-missing'])}
        style={style}
        data-key={row.key}
        data-path={item.path}
        data-testid="rail-row"
        role="treeitem"
        aria-level={row.depth + 1}
        aria-selected={selected}
        aria-expanded={isFolder ? open : undefined}
        title={item.path}
        tabIndex={focusStop ? 0 : -1}
        onFocus={onFocus}
        draggable={!readOnly && !isRenaming}
        onDragStart={(e) => {
          if (readOnly || isRenaming) return e.preventDefault();
          dragId.current = item.id;
          // A file's drag also opens it in a pane; a folder's only refiles it.
          if (!isFolder) e.dataTransfer.setData(BINDER_MIME, item.id);
          e.dataTransfer.effectAllowed = isFolder ? 'move' : 'copyMove';
        }}
        onDragEnd={endDrag}
        onDragOver={(e) => onOver(e, row)}
        onDragLeave={(e) => {
          if (drop?.key === row.key && !(e.currentTarget as HTMLElement).contains(e.relatedTarget as Node | null)) setDrop(null);
        }}
        onDrop={(e) => onDropAt(e, row)}
        onClick={(e: MouseEvent) => {
          if ((e.target as HTMLElement).closest('.rail-row__tools, .rail-row__chevron, input')) return;
          moveCursor(item.id);
          if (isFolder) openFolders([item.id]);
          else props.onSelect(item);
        }}
        onDoubleClick={(e) => {
          if ((e.target as HTMLElement).closest('.rail-row__tools, .rail-row__chevron, input')) return;
          startRename(item.id);
        }}
        onContextMenu={(e) => {
          e.preventDefault();
          if (readOnly) return;
          moveCursor(item.id);
          setMenu({ kind: 'row', key: row.key, anchor: { kind: 'point', x: e.clientX, y: e.clientY } });
        }}
      >
        {isFolder ? (
          <span
            className="rail-row__chevron"
            onClick={(e) => {
              e.stopPropagation();
              if (filter.trim() === '') toggleFolder(item, e.altKey);
            }}
          >
            <Disclosure open={open} />
          </span>
        ) : (
          <span className="rail-row__chevron rail-row__chevron--spacer" />
        )}
        <span className="rail-row__icon">
          <BinderIcon type={item.type} />
        </span>
        {isRenaming ? (
          <RenameField item={item} onDone={endRename} />
        ) : (
          <span className="rail-row__title">{title}</span>
        )}
        {newlyFiled.has(item.id) ? (
          <span className="rail-row__filed" title="Appeared in the folder and was filed for you">
            ●
          </span>
        ) : null}
        {missing ? (
          <span className="rail-row__missing" title="In the binder, but not in the folder any more. Nothing has been deleted.">
            missing
          </span>
        ) : null}
        {!readOnly && !isRenaming ? (
          <span className="rail-row__tools">
            <IconButton label={`Rename ${quoted(title)}`} title="Rename" size="mini" tabIndex={-1} onClick={() => startRename(item.id)}>
              <PencilIcon size={12} />
            </IconButton>
            <IconButton
              label={`Actions for ${quoted(title)}`}
              title="More…"
              size="mini"
              tabIndex={-1}
              onClick={(e) => {
                moveCursor(item.id);
                setMenu({ kind: 'row', key: row.key, anchor: below(e.currentTarget) });
              }}
            >
              <EllipsisIcon size={12} />
            </IconButton>
          </span>
        ) : null}
      </div>
    );
  };

  const menuRow = menu?.kind === 'row' ? rows.find((r) => r.key === menu.key) : undefined;
  const target = targetFor(cursor);
  const targetFolder = target.parentId === null ? null : itemOf(target.parentId);
  const movingItem = itemOf(moving);

  return (
    <nav className="rail binder" aria-label="Binder" data-testid="binder-rail" inert={props.inert}>
      <div className="rail__head">
        <span className="rail__play" title={playTitle || 'Play'}>
          {playTitle || 'Play'}
        </span>
        {readOnly ? (
          <span className="rail__readonly" title="newer schema">
            read-only
          </span>
        ) : null}
        {folders.length > 0 ? (
          <IconButton
            label={allCollapsed ? 'Expand all folders' : 'Collapse all folders'}
            size="mini"
            className="rail__fold"
            onClick={() => keepCollapsed(allCollapsed ? new Set() : new Set(folders.map((f) => f.id)))}
          >
            <FoldAll open={allCollapsed} />
          </IconButton>
        ) : null}
      </div>
      <div className="rail__filter">
        <input
          ref={filterField}
          type="search"
          className="rail__filter-field"
          placeholder="Filter"
          aria-label="Filter the binder"
          value={filter}
          onChange={(e) => setFilter(e.target.value)}
          onKeyDown={(e) => {
            if (e.key !== 'Escape') return;
            e.preventDefault();
            e.stopPropagation();
            setFilter('');
            treeFocused.current = true;
            const el = tree.current?.querySelector<HTMLElement>('[role="treeitem"][tabindex="0"]');
            if (el) el.focus();
            else filterField.current?.blur();
          }}
        />
      </div>
      {newlyFiled.size > 0 ? (
        <button type="button" className="rail__filed" title="These appeared in the folder and were filed for you. Click to clear." onClick={props.onAcknowledgeFiled}>
          <CheckIcon size={11} />
          {newlyFiled.size === 1 ? '1 new file filed' : `${newlyFiled.size} new files filed`}
        </button>
      ) : null}
      <div
        ref={tree}
        className="rail__tree binder__tree"
        role="tree"
        aria-label="Binder items"
        tabIndex={-1}
        onKeyDown={onTreeKey}
        onFocus={(e) => {
          treeFocused.current = true;
          if (e.target !== e.currentTarget) return;
          const first = tree.current?.querySelector<HTMLElement>('[role="treeitem"][tabindex="0"]');
          first?.focus();
        }}
        onBlur={(e) => {
          if (!e.currentTarget.contains(e.relatedTarget as Node | null)) treeFocused.current = false;
        }}
      >
        {rows.length === 0 ? (
          <p className="rail__empty">{filter.trim() !== '' ? `Nothing matches ${quoted(filter.trim())}.` : 'This play is empty.'}</p>
        ) : (
          rows.map(drawRow)
        )}
        <div
          className={['rail__tail', drop?.key === 'tail' ? (drop.ok ? 'is-drop-inside' : 'is-no-drop') : ''].join(' ').trim()}
          onDragOver={(e) => onOver(e, null)}
          onDragLeave={() => drop?.key === 'tail' && setDrop(null)}
          onDrop={(e) => onDropAt(e, null)}
        />
      </div>
      {!readOnly ? (
        <div className="rail__foot">
          <button
            type="button"
            className="rail__new btn btn--small"
            data-tutorial="binder-new"
            title="Add to the play"
            aria-haspopup="menu"
            onClick={(e) => setMenu({ kind: 'new', anchor: above(e.currentTarget) })}
          >
            <PlusIcon size={12} /> New
          </button>
          <span className="rail__where">{targetFolder ? `in ${titleOf(targetFolder)}` : 'at the top level'}</span>
        </div>
      ) : null}
      {menu?.kind === 'new' ? <Menu anchor={menu.anchor} entries={newEntries(cursor)} label="New" onClose={() => setMenu(null)} width={170} /> : null}
      {menuRow?.kind === 'item' && menu ? (
        <Menu anchor={menu.anchor} entries={rowMenu(menuRow.item)} label={titleOf(menuRow.item)} onClose={() => setMenu(null)} width={220} />
      ) : null}
      {menuRow?.kind === 'scene' && menu ? (
        <Menu anchor={menu.anchor} entries={sceneMenu(menuRow.scene)} label={rowLabel(menuRow)} onClose={() => setMenu(null)} width={180} start="checked" />
      ) : null}
      {movingItem ? (
        <MoveSheet
          binder={binder}
          item={movingItem}
          playTitle={playTitle || 'Play'}
          onClose={() => setMoving(null)}
          onMove={(plan) => {
            setMoving(null);
            setFilter('');
            moveCursor(movingItem.id);
            applyPlan(movingItem.id, plan);
          }}
        />
      ) : null}
    </nav>
  );
}

function RenameField({ item, onDone }: { item: BinderItem; onDone(item: BinderItem, text: string, how: 'enter' | 'escape' | 'blur'): void }) {
  const [text, setText] = useState(titleOf(item));
  const done = useRef(false);
  const field = useRef<HTMLInputElement>(null);
  useLayoutEffect(() => {
    field.current?.focus();
    field.current?.select();
  }, []);
  const finish = (how: 'enter' | 'escape' | 'blur') => {
    if (done.current) return;
    done.current = true;
    onDone(item, text, how);
  };
  return (
    <input
      ref={field}
      className="rail-row__rename"
      value={text}
      aria-label={`New name for ${titleOf(item)}`}
      onChange={(e) => setText(e.target.value)}
      onClick={(e) => e.stopPropagation()}
      onBlur={() => finish('blur')}
      onKeyDown={(e) => {
        e.stopPropagation();
        if (e.key === 'Enter') {
          e.preventDefault();
          finish('enter');
        } else if (e.key === 'Escape') {
          e.preventDefault();
          finish('escape');
        }
      }}
    />
  );
}
