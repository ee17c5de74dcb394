// Every menu, popup and popover of the page: one anatomy, placed beside its point or control, and
// owning the keyboard (in the capture phase, so Escape reaches it before the surface beneath)
// while its layer is on top.
import { useCallback, useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { useKeys } from '../kit-context';
import { CheckIcon, ChevronRightIcon } from '../icons/icons';
import { portalHost } from '../layers/focus';
import { useFocusReturn, useLayer } from '../layers/use-layer';
import { placeMenu, typeSelect, type MenuAnchor, type Placement, type TypeSelect } from './placement';
import { actionText, isAction, isEnabledAction, type MenuAction, type MenuEntry } from './types';

export const MIN_MENU_WIDTH = 150;
export const SUBMENU_WIDTH = 190;

export interface MenuSearch {
  value: string;
  onChange: (value: string) => void;
  label: string;
  className?: string;
}

export interface MenuProps {
  anchor: MenuAnchor;
  entries: MenuEntry[];
  onClose: () => void;
  /** The least width; the menu grows to fit its labels. */
  width?: number;
  arrow?: boolean;
  label: string;
  className?: string;
  search?: MenuSearch;
  start?: 'first' | 'checked';
  /** In a submenu: Left goes back to the parent row. */
  onBack?: () => void;
  /** Drawn while another menu keeps the keyboard. */
  passive?: boolean;
  returnFocus?: boolean;
}

interface Inner extends MenuProps {
  /** Runs a chosen action for the whole menu: focus back to the origin, close, then act. */
  choose?: (action: MenuAction) => void;
}

function firstLit(entries: MenuEntry[], start: 'first' | 'checked'): number {
  if (start === 'checked') {
    const checked = entries.findIndex((e) => isEnabledAction(e) && e.checked);
    if (checked >= 0) return checked;
  }
  return entries.findIndex(isEnabledAction);
}

function step(entries: MenuEntry[], from: number, by: 1 | -1): number {
  const n = entries.length;
  for (let k = 1; k <= n; k++) {
    const i = (((from + by * k) % n) + n) % n;
    if (isEnabledAction(entries[i])) return i;
  }
  return from;
}

const printable = (e: KeyboardEvent) => [...e.key].length === 1 && !e.ctrlKey && !e.metaKey && !e.altKey;

export function Menu(props: MenuProps) {
  const restore = useFocusReturn(props.returnFocus !== false);
  const { onClose } = props;
  const choose = useCallback(
    (action: MenuAction) => {
      restore();
      onClose();
      action.onSelect?.();
    },
    [restore, onClose],
  );
  return createPortal(
    <div
      className="menu-scrim"
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
      onContextMenu={(e) => {
        if (e.target !== e.currentTarget) return;
        e.preventDefault();
        onClose();
      }}
    >
      <MenuPanel {...props} choose={choose} />
    </div>,
    portalHost(),
  );
}

function MenuPanel(props: Inner) {
  const { anchor, entries, onClose, label, search, passive = false, onBack, arrow = false } = props;
  const choose = props.choose!;
  const keys = useKeys();
  const isTop = useLayer(!passive);
  const box = useRef<HTMLDivElement>(null);
  const field = useRef<HTMLInputElement>(null);
  const baseId = useId();
  const rowId = (i: number) => `${baseId}-row-${i}`;
  const [placement, setPlacement] = useState<Placement | null>(null);
  const [lit, setLit] = useState(() => firstLit(entries, props.start ?? 'first'));
  // The open submenu: its row, and whether it holds the keyboard.
  const [sub, setSub] = useState<{ row: number; keyboard: boolean } | null>(null);
  const typed = useRef<TypeSelect | null>(null);

  // Callers build entries on every draw: the highlight stays unless its row stopped being an action.
  const current = isEnabledAction(entries[lit]) ? lit : entries.findIndex(isEnabledAction);
  if (current !== lit) setLit(current);
  const openSub = sub && entries[sub.row] && isAction(entries[sub.row]!) ? sub : null;

  useLayoutEffect(() => {
    const el = box.current;
    if (!el) return;
    const r = el.getBoundingClientRect();
    const next = placeMenu(anchor, { width: r.width, height: r.height }, { width: window.innerWidth, height: window.innerHeight }, arrow);
    setPlacement((p) => (p && p.left === next.left && p.top === next.top && p.arrowX === next.arrowX ? p : next));
  }, [anchor, arrow, entries.length]);

  // The highlight is the focus, so assistive technology follows it.
  useEffect(() => {
    if (!placement || passive || openSub?.keyboard) return;
    if (field.current) {
      if (document.activeElement !== field.current) field.current.focus({ preventScroll: true });
      return;
    }
    const row = current >= 0 ? box.current?.querySelector<HTMLElement>(`[data-row="${current}"]`) : null;
    const target = row ?? box.current;
    if (target && document.activeElement !== target) {
      target.focus({ preventScroll: true });
      row?.scrollIntoView({ block: 'nearest' });
    }
  }, [placement, passive, openSub?.keyboard, current]);

  const activate = useCallback(
    (i: number) => {
      const entry = entries[i];
      if (!isEnabledAction(entry)) return;
      if (entry.submenu) setSub({ row: i, keyboard: true });
      else choose(entry);
    },
    [entries, choose],
  );

  useEffect(() => {
    if (passive) return;
    const onKey = (e: KeyboardEvent) => {
      if (!isTop()) return;
      const inField = field.current !== null && e.target === field.current;
      const stop = () => {
        e.preventDefault();
        e.stopPropagation();
      };
      switch (e.key) {
        case 'Escape':
          stop();
          onClose();
          return;
        case 'Tab':
          stop();
          onClose();
          return;
        case 'ArrowDown':
          stop();
          setLit((l) => step(entries, l, 1));
          return;
        case 'ArrowUp':
          stop();
          setLit((l) => step(entries, l < 0 ? 0 : l, -1));
          return;
        case 'Home':
        case 'End':
          if (inField) return;
          stop();
          setLit(e.key === 'Home' ? entries.findIndex(isEnabledAction) : entries.findLastIndex(isEnabledAction));
          return;
        case 'ArrowRight': {
          if (inField) return;
          stop();
          const entry = entries[current];
          if (isEnabledAction(entry) && entry.submenu) setSub({ row: current, keyboard: true });
          return;
        }
        case 'ArrowLeft':
          if (inField) return;
          stop();
          if (onBack) onBack();
          else setSub(null);
          return;
        case 'Enter':
          if (e.isComposing) return;
          stop();
          activate(current);
          return;
        case ' ':
          if (inField || e.isComposing) return;
          stop();
          activate(current);
          return;
      }
      if (inField || !printable(e)) return;
      stop();
      typed.current = typeSelect(typed.current, e.key.toLowerCase(), Date.now());
      const prefix = typed.current.prefix;
      const hit = entries.findIndex((x) => isEnabledAction(x) && actionText(x).toLowerCase().startsWith(prefix));
      if (hit >= 0) setLit(hit);
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [passive, isTop, entries, current, onClose, onBack, activate]);

  const listbox = search !== undefined;
  const rowRole = (a: MenuAction) =>
    listbox ? 'option' : a.radio ? 'menuitemradio' : a.checked !== undefined ? 'menuitemcheckbox' : 'menuitem';

  const rows: ReactNode[] = entries.map((entry, i) => {
    if (entry.kind === 'sep') return <div key={i} role="separator" className="menu__sep" />;
    if (entry.kind === 'section') return <div key={i} role="presentation" className="menu__section">{entry.label}</div>;
    if (entry.kind === 'hint') return <div key={i} role="presentation" className="menu__hint">{entry.label}</div>;
    if (entry.kind === 'custom') return <div key={i} role="presentation" className="menu__custom">{entry.render()}</div>;
    const on = i === current;
    const trailing = entry.submenu ? (
      <ChevronRightIcon size={7} />
    ) : entry.shortcut ? (
      keys.keys(entry.shortcut)
    ) : (
      entry.hint
    );
    return (
      <div
        key={i}
        id={rowId(i)}
        data-row={i}
        data-menu-id={entry.id}
        role={rowRole(entry)}
        tabIndex={listbox ? undefined : on ? 0 : -1}
        aria-selected={listbox ? on : undefined}
        aria-checked={entry.checked !== undefined || entry.radio ? !!entry.checked : undefined}
        aria-disabled={entry.disabled || undefined}
        aria-haspopup={entry.submenu ? 'menu' : undefined}
        aria-expanded={entry.submenu ? openSub?.row === i : undefined}
        aria-keyshortcuts={entry.shortcut ? keys.ariaKeys(entry.shortcut) : undefined}
        aria-label={entry.text}
        className={[
          'menu__row',
          on ? 'is-lit' : '',
          entry.disabled ? 'is-disabled' : '',
          entry.destructive ? 'menu__row--destructive' : '',
        ].join(' ').trim()}
        onMouseEnter={() => {
          if (entry.disabled) return;
          setLit(i);
          setSub(entry.submenu ? { row: i, keyboard: false } : null);
        }}
        onMouseDown={(e) => e.preventDefault()}
        onClick={() => activate(i)}
      >
        <span className="menu__check" aria-hidden="true">
          {entry.checked ? <CheckIcon size={11} /> : null}
        </span>
        <span className="menu__label">{entry.label}</span>
        {trailing !== undefined && trailing !== '' ? <span className="menu__trail">{trailing}</span> : null}
      </div>
    );
  });

  const subEntry = openSub ? (entries[openSub.row] as MenuAction) : null;
  const subAnchor = (): MenuAnchor => {
    const row = box.current?.querySelector<HTMLElement>(`[data-row="${openSub!.row}"]`);
    const r = row?.getBoundingClientRect();
    return { kind: 'point', x: (r?.right ?? 0) - 15, y: (r?.top ?? 0) - 5 };
  };
  const style = placement
    ? { left: placement.left, top: placement.top, minWidth: Math.max(MIN_MENU_WIDTH, props.width ?? 0) }
    : { left: -10000, top: -10000, visibility: 'hidden' as const, minWidth: Math.max(MIN_MENU_WIDTH, props.width ?? 0) };

  const panel = (
    <div
      ref={box}
      role={listbox ? undefined : 'menu'}
      aria-label={listbox ? undefined : label}
      tabIndex={-1}
      className={['menu', props.className ?? ''].join(' ').trim()}
      style={style}
      data-placed={placement ? 'true' : undefined}
    >
      {arrow && placement?.arrowX !== undefined ? (
        <span className={`menu__arrow menu__arrow--${placement.arrowSide}`} style={{ left: placement.arrowX }} aria-hidden="true" />
      ) : null}
      {listbox ? (
        <>
          <input
            ref={field}
            className={['menu__search', search.className ?? ''].join(' ').trim()}
            role="combobox"
            aria-expanded="true"
            aria-autocomplete="list"
            aria-controls={`${baseId}-list`}
            aria-activedescendant={current >= 0 ? rowId(current) : undefined}
            aria-label={search.label}
            placeholder={search.label}
            value={search.value}
            onChange={(e) => search.onChange(e.target.value)}
          />
          <div id={`${baseId}-list`} role="listbox" aria-label={label} className="menu__list">
            {rows}
          </div>
        </>
      ) : (
        rows
      )}
    </div>
  );

  return (
    <>
      {panel}
      {openSub && subEntry ? (
        <MenuPanel
          anchor={subAnchor()}
          entries={subEntry.submenu!}
          onClose={onClose}
          choose={choose}
          width={SUBMENU_WIDTH}
          label={actionText(subEntry)}
          passive={!openSub.keyboard}
          onBack={() => {
            setSub({ row: openSub.row, keyboard: false });
            box.current?.querySelector<HTMLElement>(`[data-row="${openSub.row}"]`)?.focus({ preventScroll: true });
          }}
        />
      ) : null}
    </>
  );
}

/** The common case: a control that opens its own menu. */
export function useMenu() {
  const [anchor, setAnchor] = useState<MenuAnchor | null>(null);
  return {
    anchor,
    open: anchor !== null,
    openFrom(el: Element, align: 'start' | 'end' = 'start', side: 'bottom' | 'top' = 'bottom') {
      const r = el.getBoundingClientRect();
      setAnchor({ kind: 'rect', rect: { left: r.left, top: r.top, right: r.right, bottom: r.bottom }, align, side });
    },
    openAt(x: number, y: number) {
      setAnchor({ kind: 'point', x, y });
    },
    close: useCallback(() => setAnchor(null), []),
  };
}
