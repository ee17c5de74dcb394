// The pane tree drawn: splits as flex rows or columns with dividers that drag and step by keys,
// leaves as panes with a tab strip over a body that takes drops. It owns pixels and pointers,
// never structure: every change of the tree is a call back into the model.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type PointerEvent, type ReactNode } from 'react';
import { CloseIcon, PlusIcon } from '../../ui/icons/icons';
import { Menu, useMenu } from '../../ui/menu/Menu';
import { BINDER_MIME } from '../parts/drag-kinds';
import { usePlaceTarget } from '../../ui/focus/page-focus-dom';
import { paneNeed } from './panes/room';
import { dropZoneAt, MIN_PANE_SHARE, surfaceKey, viewPageId, type DropZone, type Leaf, type Least, type PaneNode, type Split, type Surface } from './panes/tree';

export const TAB_MIME = 'application/x-vorlandine-tab';

export interface TabDrag {
  leafId: string;
  index: number;
}

export interface PaneTreeProps {
  node: PaneNode;
  root: PaneNode;
  renderSurface: (surface: Surface, leafId: string) => ReactNode;
  labelFor: (surface: Surface) => string;
  addable: (leafId: string) => { surface: Surface; label: string }[];
  activeLeafId: string | null;
  onFocusLeaf: (leafId: string) => void;
  onActivateTab: (leafId: string, index: number) => void;
  onCloseTab: (leafId: string, index: number) => void;
  onClosePane: (nodeId: string, heirId?: string) => void;
  hidden: ReadonlySet<string>;
  onResize: (splitId: string, index: number, fraction: number, next: number, least: Least) => void;
  onAddSurface: (leafId: string, surface: Surface) => void;
  onDropTab: (drag: TabDrag, leafId: string, zone: DropZone) => void;
  onDropBinderItem: (itemId: string, leafId: string, zone: DropZone) => void;
}

export function PaneTree(props: PaneTreeProps) {
  const { node } = props;
  return node.type === 'leaf' ? <Pane {...props} leaf={node} /> : <SplitView {...props} split={node} />;
}

function useExtent(ref: React.RefObject<HTMLElement | null>, dir: 'row' | 'col'): number | null {
  const [extent, setExtent] = useState<number | null>(null);
  useLayoutEffect(() => {
    const el = ref.current;
    if (!el) return;
    const measure = () => {
      const r = el.getBoundingClientRect();
      const v = dir === 'row' ? r.width : r.height;
      setExtent((e) => (e !== null && Math.abs(e - v) < 0.5 ? e : v));
    };
    measure();
    const ro = new ResizeObserver(measure);
    ro.observe(el);
    return () => ro.disconnect();
  }, [ref, dir]);
  return extent;
}

function SplitView(props: PaneTreeProps & { split: Split }) {
  const { split, hidden, onResize, onClosePane } = props;
  const box = useRef<HTMLDivElement>(null);
  const extent = useExtent(box, split.dir);
  const row = split.dir === 'row';
  const needs = split.children.map((c) => paneNeed(c, hidden));
  const drawn = split.children.map((_, i) => needs[i] !== null);
  const scaleRaw = split.sizes.reduce((a, s, i) => a + (drawn[i] ? s : 0), 0);
  const scale = scaleRaw > 0 ? scaleRaw : 1;
  const floor = (i: number) => {
    const n = needs[i];
    return n ? (row ? n.width : n.height) : 0;
  };
  const least = (i: number) => (extent ? (floor(i) / extent) * scale : MIN_PANE_SHARE);
  const cells = useRef<(HTMLDivElement | null)[]>([]);
  const [givingWay, setGivingWay] = useState<{ index: number; neighbour: number; px: number } | null>(null);

  const items: ReactNode[] = [];
  const drawnIdx = split.children.map((_, i) => i).filter((i) => drawn[i]);
  drawnIdx.forEach((i, k) => {
    const child = split.children[i]!;
    const share = split.sizes[i] ?? 0;
    const away = givingWay?.index === i;
    items.push(
      <div
        key={child.id}
        ref={(el) => {
          cells.current[i] = el;
        }}
        className={`panecell${away ? ' is-giving-way' : ''}`}
        style={
          away
            ? { position: 'absolute', visibility: 'hidden', [row ? 'width' : 'height']: givingWay.px, [row ? 'height' : 'width']: '100%' }
            : { flexBasis: `${(share / scale) * 100}%`, flexGrow: givingWay?.neighbour === i ? 1 : 0, flexShrink: 1, [row ? 'minWidth' : 'minHeight']: floor(i) }
        }
      >
        <PaneTree {...props} node={child} />
      </div>,
    );
    const next = drawnIdx[k + 1];
    if (next === undefined) return;
    const before = drawnIdx.filter((j) => j < i).reduce((a, j) => a + (split.sizes[j] ?? 0), 0);
    const pair = share + (split.sizes[next] ?? 0);
    const pct = (s: number) => Math.round((s / scale) * 100);
    const value = pct(before + share);
    const min = Math.min(value, pct(before + Math.min(least(i), pair / 2)));
    const max = Math.max(value, pct(before + Math.max(pair - least(next), pair / 2)));
    const limits = () => ({ first: least(i), second: least(next) });

    const onPointerDown = (e: PointerEvent<HTMLDivElement>) => {
      if (e.button !== 0) return;
      const a = cells.current[i];
      const b = cells.current[next];
      if (!a || !b) return;
      e.preventDefault();
      const handle = e.currentTarget;
      handle.setPointerCapture(e.pointerId);
      const ra = a.getBoundingClientRect();
      const rb = b.getBoundingClientRect();
      const start = row ? ra.left : ra.top;
      const lenA = row ? ra.width : ra.height;
      const pairPx = lenA + (row ? rb.width : rb.height);
      const pos = (ev: { clientX: number; clientY: number }) => (row ? ev.clientX : ev.clientY);
      const grab = pos(e) - (start + lenA);
      const fixed = limits();
      let way: number | null = null;
      const move = (ev: globalThis.PointerEvent) => {
        const px = pos(ev) - grab - start;
        const now = px < floor(i) / 2 ? i : pairPx - px < floor(next) / 2 ? next : null;
        if (now !== way) {
          way = now;
          setGivingWay(now === null ? null : { index: now, neighbour: now === i ? next : i, px: now === i ? lenA : pairPx - lenA });
        }
        if (now === null && pairPx > 0) onResize(split.id, i, (px / pairPx) * pair, next, fixed);
      };
      const end = (ev: globalThis.PointerEvent) => {
        handle.removeEventListener('pointermove', move);
        handle.removeEventListener('pointerup', end);
        handle.removeEventListener('pointercancel', end);
        setGivingWay(null);
        if (ev.type === 'pointerup' && way !== null) {
          const heir = way === i ? next : i;
          onClosePane(split.children[way]!.id, split.children[heir]!.id);
        }
      };
      handle.addEventListener('pointermove', move);
      handle.addEventListener('pointerup', end);
      handle.addEventListener('pointercancel', end);
    };

    const onKeyDown = (e: KeyboardEvent<HTMLDivElement>) => {
      const back = row ? 'ArrowLeft' : 'ArrowUp';
      const fwd = row ? 'ArrowRight' : 'ArrowDown';
      const step = (e.shiftKey ? 0.1 : 0.02) * scale;
      let to: number | null = null;
      if (e.key === back) to = share - step;
      else if (e.key === fwd) to = share + step;
      else if (e.key === 'Home') to = least(i);
      else if (e.key === 'End') to = pair - least(next);
      if (to === null) return;
      e.preventDefault();
      onResize(split.id, i, to, next, limits());
    };

    items.push(
      <div
        key={`${child.id}-divider`}
        className={`panedivider panedivider--${split.dir}`}
        role="separator"
        tabIndex={0}
        aria-orientation={row ? 'vertical' : 'horizontal'}
        aria-label={row ? 'Resize the panes side to side' : 'Resize the panes top to bottom'}
        title="Drag to resize. Drag all the way across a pane to close it."
        aria-valuenow={value}
        aria-valuemin={min}
        aria-valuemax={max}
        onPointerDown={onPointerDown}
        onKeyDown={onKeyDown}
      />,
    );
  });
  return (
    <div ref={box} className={`panesplit panesplit--${split.dir}`}>
      {items}
    </div>
  );
}

function Pane(props: PaneTreeProps & { leaf: Leaf }) {
  const { leaf, root, renderSurface, labelFor, addable, activeLeafId, onFocusLeaf, onActivateTab, onCloseTab, onAddSurface, onDropTab, onDropBinderItem } = props;
  const body = useRef<HTMLDivElement>(null);
  const section = useRef<HTMLElement>(null);
  const plus = useMenu();
  const plusButton = useRef<HTMLButtonElement>(null);
  const [zone, setZone] = useState<DropZone | null>(null);
  const scrolls = useRef(new Map<string, number>());
  const active = leaf.tabs[leaf.active];
  const activeKey = active ? surfaceKey(active) : '';
  const showStrip = leaf.tabs.length >= 2 || root.type === 'split';
  const options = addable(leaf.id);
  // A view switched to takes the keyboard, and gets it back where the writer left it.
  usePlaceTarget(viewPageId(active), useCallback(() => body.current, []));

  useLayoutEffect(() => {
    if (body.current) body.current.scrollTop = scrolls.current.get(activeKey) ?? 0;
  }, [activeKey]);

  // Heard natively: the one editor is drawn elsewhere in the React tree and moved in here, so its
  // events reach this pane only as the page's own events bubble.
  const live = useRef({ leafId: leaf.id, onFocusLeaf, onDropTab, onDropBinderItem });
  live.current = { leafId: leaf.id, onFocusLeaf, onDropTab, onDropBinderItem };
  useEffect(() => {
    const el = body.current;
    const pane = section.current;
    if (!el || !pane) return;
    const carries = (e: DragEvent) => !!e.dataTransfer && (e.dataTransfer.types.includes(TAB_MIME) || e.dataTransfer.types.includes(BINDER_MIME));
    const zoneOf = (e: DragEvent): DropZone => {
      const r = el.getBoundingClientRect();
      if (r.width === 0 || r.height === 0) return 'center';
      return dropZoneAt((e.clientX - r.left) / r.width, (e.clientY - r.top) / r.height);
    };
    const focus = () => live.current.onFocusLeaf(live.current.leafId);
    const over = (e: DragEvent) => {
      if (!carries(e)) return;
      e.preventDefault();
      // Ahead of the editor, which would take the drop as text.
      e.stopPropagation();
      e.dataTransfer!.dropEffect = 'move';
      const z = zoneOf(e);
      setZone((old) => (old === z ? old : z));
    };
    const leave = (e: DragEvent) => {
      if (!el.contains(e.relatedTarget as Node | null)) setZone(null);
    };
    const drop = (e: DragEvent) => {
      if (!carries(e)) return;
      e.preventDefault();
      e.stopPropagation();
      const z = zoneOf(e);
      setZone(null);
      const { leafId, onDropTab: toTab, onDropBinderItem: toItem } = live.current;
      const tab = e.dataTransfer!.getData(TAB_MIME);
      if (tab) {
        try {
          const d = JSON.parse(tab) as TabDrag;
          if (typeof d.leafId === 'string' && typeof d.index === 'number') {
            toTab(d, leafId, z);
            return;
          }
        } catch {
          // Not a tab after all: try the binder's.
        }
      }
      const item = e.dataTransfer!.getData(BINDER_MIME);
      if (item) toItem(item, leafId, z);
    };
    pane.addEventListener('focus', focus, true);
    pane.addEventListener('mousedown', focus, true);
    el.addEventListener('dragover', over, true);
    el.addEventListener('dragleave', leave);
    el.addEventListener('drop', drop, true);
    return () => {
      pane.removeEventListener('focus', focus, true);
      pane.removeEventListener('mousedown', focus, true);
      el.removeEventListener('dragover', over, true);
      el.removeEventListener('dragleave', leave);
      el.removeEventListener('drop', drop, true);
    };
  }, []);

  return (
    <section
      className={`pane${leaf.id === activeLeafId ? ' is-focused' : ''}`}
      ref={section}
      data-leaf={leaf.id}
      aria-label={active ? labelFor(active) : undefined}
    >
      {showStrip ? (
        <div className="pane__strip">
          <ul className="pane__tabs" aria-label="Open in this pane">
            {leaf.tabs.map((tab, index) => {
              const label = labelFor(tab);
              const on = index === leaf.active;
              return (
                <li
                  key={surfaceKey(tab)}
                  className={`pane__tab${on ? ' is-active' : ''}`}
                  draggable
                  title={label}
                  onDragStart={(e) => {
                    e.dataTransfer.setData(TAB_MIME, JSON.stringify({ leafId: leaf.id, index }));
                    e.dataTransfer.effectAllowed = 'move';
                  }}
                  onClick={() => onActivateTab(leaf.id, index)}
                >
                  <button
                    type="button"
                    className="pane__tab-label"
                    aria-current={on ? 'true' : undefined}
                    onKeyDown={(e) => {
                      if (e.key === 'Delete' || e.key === 'Backspace') {
                        e.preventDefault();
                        onCloseTab(leaf.id, index);
                      }
                    }}
                  >
                    {label}
                  </button>
                  <button
                    type="button"
                    className="pane__tab-close"
                    aria-label={`Close ${label}`}
                    onClick={(e) => {
                      e.stopPropagation();
                      onCloseTab(leaf.id, index);
                    }}
                  >
                    <CloseIcon size={9} />
                  </button>
                </li>
              );
            })}
          </ul>
          <span className="pane__spacer" />
          <button
            ref={plusButton}
            type="button"
            className="icon-btn icon-btn--mini icon-btn--neutral pane__add"
            title="Show another surface in this pane"
            aria-label="Add a surface to this pane"
            aria-haspopup="menu"
            disabled={options.length === 0}
            onClick={() => plusButton.current && plus.openFrom(plusButton.current, 'end')}
          >
            <PlusIcon size={11} />
          </button>
          {plus.anchor && options.length ? (
            <Menu
              anchor={plus.anchor}
              width={190}
              label="Show in this pane"
              onClose={plus.close}
              entries={[{ kind: 'section', label: 'Show in this pane' }, ...options.map((o) => ({ id: `add:${surfaceKey(o.surface)}`, label: o.label, onSelect: () => onAddSurface(leaf.id, o.surface) }))]}
            />
          ) : null}
        </div>
      ) : null}
      <div
        ref={body}
        className="pane__body"
        onScroll={(e) => scrolls.current.set(activeKey, e.currentTarget.scrollTop)}
      >
        {active ? renderSurface(active, leaf.id) : null}
        {zone ? <div className={`pane__drop pane__drop--${zone}`} aria-hidden="true" /> : null}
      </div>
    </section>
  );
}
