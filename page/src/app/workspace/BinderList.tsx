// The open play's binder as the rail shows it until the binder's own tree lands: its rows mapped
// onto the play's folders and files, with new, rename and delete (to the Trash, with Undo).
import { useState, type ReactNode } from 'react';
import { IconButton } from '../../ui/controls/IconButton';
import { PullDownButton } from '../../ui/controls/PopupButton';
import { CastIcon, DocIcon, PencilIcon, TrashIcon } from '../../ui/icons/icons';
import { useSystemWords } from '../../ui/kit-context';
import type { MenuEntry } from '../../ui/menu/types';
import { useToast } from '../../ui/toast/ToastHost';
import { titleOf, type BinderItem } from '../../workspace/binder-tree';
import type { Workspace } from './types';

const TYPE_WORDS: Record<BinderItem['type'], string> = {
  script: 'Script',
  folder: 'Folder',
  character: 'Character',
  document: 'Document',
  outline: 'Outline',
  reference: 'File',
};

function FolderGlyph() {
  return (
    <svg className="icon" width={16} height={16} viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth={1.3} strokeLinejoin="round" aria-hidden="true">
      <path d="M2 4.5A1.5 1.5 0 0 1 3.5 3h2.6l1.4 1.5h5A1.5 1.5 0 0 1 14 6v5.5A1.5 1.5 0 0 1 12.5 13h-9A1.5 1.5 0 0 1 2 11.5Z" />
    </svg>
  );
}

function ScriptGlyph() {
  return (
    <svg className="icon" width={16} height={16} viewBox="0 0 16 16" fill="none" stroke="currentColor" strokeWidth={1.3} strokeLinecap="round" aria-hidden="true">
      <path d="M4 2h8a1 1 0 0 1 1 1v10a1 1 0 0 1-1 1H4a1 1 0 0 1-1-1V3a1 1 0 0 1 1-1Z" />
      <path d="M6.5 5.5h3M5.5 8h5M6.5 10.5h3" />
    </svg>
  );
}

function glyphOf(item: BinderItem): ReactNode {
  if (item.type === 'folder') return <FolderGlyph />;
  if (item.type === 'script') return <ScriptGlyph />;
  if (item.type === 'character') return <CastIcon size={16} />;
  return <DocIcon size={16} />;
}

interface RowProps {
  ws: Workspace;
  item: BinderItem;
  depth: number;
  renaming: string | null;
  setRenaming(id: string | null): void;
  onTrash(item: BinderItem): void;
  onOpen(item: BinderItem): void;
  dragMime: string;
}

function Row(props: RowProps) {
  const { ws, item, depth, renaming, setRenaming, onTrash, onOpen, dragMime } = props;
  const title = titleOf(item);
  const [draft, setDraft] = useState(title);
  const missing = ws.missingItems.some((m) => m.id === item.id);
  const isRenaming = renaming === item.id;
  const commit = () => {
    setRenaming(null);
    const next = draft.trim();
    if (next !== '' && next !== title) void ws.renameTo(item.id, next);
  };
  return (
    <>
      <li
        className={['binder__row', ws.activeId === item.id ? 'is-active' : '', missing ? 'is-missing' : ''].join(' ').trim()}
        style={{ paddingInlineStart: 10 + depth * 18 }}
        data-testid="binder-row"
        data-path={item.path}
      >
        <span className="binder__glyph">{glyphOf(item)}</span>
        {isRenaming ? (
          <input
            className="binder__rename"
            autoFocus
            value={draft}
            aria-label={`New name for ${title}`}
            onChange={(e) => setDraft(e.target.value)}
            onBlur={commit}
            onKeyDown={(e) => {
              if (e.key === 'Enter') commit();
              if (e.key === 'Escape') {
                setDraft(title);
                setRenaming(null);
              }
            }}
          />
        ) : (
          <button
            type="button"
            className="binder__title"
            draggable={item.type !== 'folder'}
            onDragStart={(e) => {
              e.dataTransfer.setData(dragMime, item.id);
              e.dataTransfer.effectAllowed = 'copyMove';
            }}
            onClick={() => onOpen(item)}
            onDoubleClick={() => !ws.readOnly && setRenaming(item.id)}>
            {title}
          </button>
        )}
        {ws.newlyFiled.has(item.id) ? <span className="binder__dot" title="Filed from the folder">●</span> : null}
        {missing ? <span className="binder__missing">missing</span> : null}
        <span className="binder__kind">{TYPE_WORDS[item.type]}</span>
        {!ws.readOnly ? (
          <span className="binder__actions">
            <IconButton
              label={`Rename ${title}`}
              size="mini"
              onClick={() => {
                setDraft(title);
                setRenaming(item.id);
              }}
            >
              <PencilIcon size={13} />
            </IconButton>
            <IconButton label={`Delete ${title}`} size="mini" onClick={() => onTrash(item)}>
              <TrashIcon size={13} />
            </IconButton>
          </span>
        ) : null}
      </li>
      {item.children?.map((child) => (
        <Row key={child.id} {...props} item={child} depth={depth + 1} />
      ))}
    </>
  );
}

/** `onOpen` shows a row's file where the window shows it; `dragMime` carries a row to a pane. */
export function BinderList({ ws, onOpen, dragMime }: { ws: Workspace; onOpen(item: BinderItem): void; dragMime: string }) {
  const toast = useToast();
  const system = useSystemWords();
  const [renaming, setRenaming] = useState<string | null>(null);

  const onTrash = async (item: BinderItem) => {
    const result = await ws.remove(item.id);
    if (!result) return;
    const place = system.theTrash;
    toast({
      kind: 'trash',
      title: `\u201c${result.title}\u201d moved to ${place}`,
      detail: `It's in ${place} if you need it later.`,
      ...(result.undo ? { action: { label: 'Undo', run: () => void result.undo!() } } : {}),
    });
  };

  const newEntries: MenuEntry[] = [
    { label: 'Document', onSelect: () => void ws.createMaterial(null, 'document', 'Untitled', undefined, { name: true }) },
    { label: 'Character', onSelect: () => void ws.createMaterial(null, 'character', 'New Character', undefined, { name: true, home: true }) },
    { label: 'Script', onSelect: () => void ws.createScript(null, 'Untitled Script') },
    { label: 'Folder', onSelect: () => void ws.createFolder(null, 'New Folder') },
  ];
  const rowProps = { ws, renaming, setRenaming, onTrash: (item: BinderItem) => void onTrash(item), onOpen, dragMime };

  return (
    <div className="binder-list">
      <div className="binder__head">
        <span className="binder__heading">{ws.playTitle}</span>
        {ws.readOnly ? <span className="binder__readonly">read-only</span> : null}
        {!ws.readOnly ? <PullDownButton label="New" size="small" entries={newEntries} menuWidth={200} align="end" /> : null}
      </div>
      {ws.binder.length === 0 ? <p className="binder__empty">This play is empty.</p> : null}
      <ul className="binder__list" role="list">
        {ws.binder.map((item) => (
          <Row key={item.id} {...rowProps} item={item} depth={0} />
        ))}
      </ul>
      {ws.newlyFiled.size > 0 ? (
        <button type="button" className="binder__filed" onClick={ws.acknowledgeFiled}>
          {ws.newlyFiled.size === 1 ? '1 new file filed' : `${ws.newlyFiled.size} new files filed`}
        </button>
      ) : null}
    </div>
  );
}
