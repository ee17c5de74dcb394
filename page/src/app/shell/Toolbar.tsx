// The window's chrome above the work: identity on the left, what the focused pane shows in the
// centre, and help, feedback, changes, split and the inspector on the right.
import { useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { Segmented } from '../../ui/controls/Segmented';
import { Switch } from '../../ui/controls/toggles';
import { ChevronDownIcon, ChevronLeftIcon, ChevronRightIcon, DocIcon, PlusIcon, SidebarLeftIcon, SidebarRightIcon, SplitIcon } from '../../ui/icons/icons';
import { IconButton } from '../../ui/controls/IconButton';
import { Button } from '../../ui/controls/Button';
import { useKeys } from '../../ui/kit-context';
import { Menu, useMenu } from '../../ui/menu/Menu';
import type { MenuEntry } from '../../ui/menu/types';
import type { SwitcherView } from './keyboard/shortcuts';
import type { Surface } from './panes/tree';
import { surfaceKey } from './panes/tree';

const TRACKED_SWITCH = 'Changes in text — show what arrived from outside, marked in the script';

export interface ToolbarProps {
  title: string;
  binderOpen: boolean;
  onToggleBinder: () => void;
  inspectorOpen: boolean;
  onToggleInspector: () => void;
  view: SwitcherView | null;
  onSetView: (view: SwitcherView) => void;
  addable: { surface: Surface; label: string }[];
  onAddSurface: (surface: Surface) => void;
  pendingChanges: number;
  hasTrackedChanges: boolean;
  showTracked: boolean;
  onSetShowTracked: (on: boolean) => void;
  trackedSteps?: { index: number | null; count: number; prev: () => void; next: () => void };
  onSplit: (dir: 'row' | 'col') => void;
  document?: MenuEntry[];
  scriptOpen: boolean;
  onHelp: () => void;
  onFeedback: () => void;
  centre?: ReactNode;
}

/**
 * Whether the toolbar's three parts fit side by side with room for a few letters of the play's
 * name; short of room (a large text size, a narrow window) the views move to a row of their own,
 * so none of them lies over the name.
 */
function useCrowded(bar: RefObject<HTMLElement | null>): boolean {
  const [crowded, setCrowded] = useState(false);
  useLayoutEffect(() => {
    const el = bar.current;
    if (!el || typeof ResizeObserver === 'undefined') return;
    const measure = () => {
      const [start, views, end] = [...el.children] as HTMLElement[];
      if (!start || !views || !end) return;
      const css = getComputedStyle(el);
      const room = el.clientWidth - (parseFloat(css.paddingLeft) || 0) - (parseFloat(css.paddingRight) || 0);
      const gap = parseFloat(css.columnGap) || 0;
      const name = start.querySelector<HTMLElement>('.toolbar__title, .toolbar__name');
      const fixed = [...start.children].reduce((w, c) => w + (c === name ? 0 : (c as HTMLElement).offsetWidth), 0);
      const letters = name ? 10 * (parseFloat(getComputedStyle(name).fontSize) || 13) : 0;
      // The parts' own widths, which do not change with where they are placed.
      setCrowded(fixed + letters + views.scrollWidth + end.scrollWidth + 2 * gap > room);
    };
    measure();
    const watch = new ResizeObserver(measure);
    watch.observe(el);
    for (const c of el.children) watch.observe(c);
    return () => watch.disconnect();
  }, [bar]);
  return crowded;
}

export function Toolbar(p: ToolbarProps) {
  const keys = useKeys();
  const bar = useRef<HTMLElement>(null);
  const crowded = useCrowded(bar);
  const docMenu = useMenu();
  const addMenu = useMenu();
  const titleButton = useRef<HTMLButtonElement>(null);
  const addButton = useRef<HTMLButtonElement>(null);
  const views: { id: SwitcherView; label: string; what: string; chord: string }[] = [
    { id: 'script', label: 'Script', what: 'Show the script in the focused pane (', chord: '⌘1' },
    { id: 'corkboard', label: 'Board', what: 'Show the board in the focused pane (', chord: '⌘2' },
    { id: 'outliner', label: 'Outline', what: 'Show the outline in the focused pane (', chord: '⌘3' },
    { id: 'cast', label: 'Cast', what: 'Show the cast in the focused pane (', chord: '⌘4' },
    { id: 'changes', label: 'Changes', what: 'Show your changes and what arrived from outside (', chord: '⌘5' },
  ];
  const steps = p.trackedSteps;
  return (
    <header ref={bar} className={crowded ? 'toolbar is-crowded' : 'toolbar'} data-drag-region="">
      <div className="toolbar__left">
        {p.scriptOpen ? (
          <IconButton
            label={p.binderOpen ? 'Hide the binder' : 'Show the binder'}
            title={`${p.binderOpen ? 'Hide the binder' : 'Show the binder'} (${keys.keys('⌘⌥B')})`}
            on={p.binderOpen}
            neutral
            onClick={p.onToggleBinder}
          >
            <SidebarLeftIcon size={17} />
          </IconButton>
        ) : null}
        {p.document ? (
          <>
            <button
              ref={titleButton}
              type="button"
              className="toolbar__title"
              data-tutorial="document-menu"
              aria-haspopup="menu"
              aria-expanded={docMenu.open}
              onClick={() => titleButton.current && docMenu.openFrom(titleButton.current)}
              onKeyDown={(e) => {
                if (e.key === 'ArrowDown') {
                  e.preventDefault();
                  if (titleButton.current) docMenu.openFrom(titleButton.current);
                }
              }}
            >
              <DocIcon size={14} />
              <span className="toolbar__title-text">{p.title}</span>
              <ChevronDownIcon size={9} />
            </button>
            {docMenu.anchor ? <Menu anchor={docMenu.anchor} entries={p.document} width={248} label="Document" onClose={docMenu.close} /> : null}
          </>
        ) : (
          <span className="toolbar__name">{p.title}</span>
        )}
      </div>
      <div className="toolbar__centre">
        {p.centre}
        {p.scriptOpen ? (
          <>
            <div className="viewswitch" data-tutorial="view-switcher">
              <Segmented
                label="What this pane shows"
                value={p.view}
                onChange={(id) => p.onSetView(id as SwitcherView)}
                options={views.map((v) => ({ id: v.id, label: v.label, title: `${v.what}${keys.keys(v.chord)})`, ...(v.id === 'changes' && p.pendingChanges > 0 ? { badge: p.pendingChanges } : {}) }))}
              />
            </div>
            <IconButton
              ref={addButton}
              label="Open another surface in this pane"
              title="Open another surface in this pane — it opens beside this one, as a tab"
              neutral
              size="small"
              on={addMenu.open}
              disabled={p.addable.length === 0}
              onClick={() => addButton.current && addMenu.openFrom(addButton.current)}
            >
              <PlusIcon size={13} />
            </IconButton>
            {addMenu.anchor ? (
              <Menu
                anchor={addMenu.anchor}
                width={200}
                label="Open in this pane"
                onClose={addMenu.close}
                entries={[{ kind: 'section', label: 'Open in this pane' }, ...p.addable.map((a) => ({ id: `open:${surfaceKey(a.surface)}`, label: a.label, onSelect: () => p.onAddSurface(a.surface) }))]}
              />
            ) : null}
          </>
        ) : null}
      </div>
      <div className="toolbar__right">
        <Button treatment="borderless" size="small" data-tutorial="help" onClick={p.onHelp}>
          Help &amp; Tutorials
        </Button>
        <Button treatment="borderless" size="small" onClick={p.onFeedback}>
          Feedback
        </Button>
        {p.scriptOpen && p.hasTrackedChanges ? (
          <div className="toolbar__tracked">
            <Switch mini on={p.showTracked} onChange={p.onSetShowTracked} name={TRACKED_SWITCH} label={<span title={TRACKED_SWITCH}>Changes in text</span>} />
            {p.showTracked && steps && steps.count > 0 ? (
              <>
                <IconButton label="Previous change" size="mini" neutral disabled={steps.index === null || steps.index <= 0} onClick={steps.prev}>
                  <ChevronLeftIcon size={9} />
                </IconButton>
                <span className="toolbar__tracked-pos">
                  {steps.index === null ? `${steps.count} ${steps.count === 1 ? 'change' : 'changes'}` : `${steps.index + 1} of ${steps.count}`}
                </span>
                <IconButton label="Next change" size="mini" neutral disabled={steps.index !== null && steps.index >= steps.count - 1} onClick={steps.next}>
                  <ChevronRightIcon size={9} />
                </IconButton>
              </>
            ) : null}
          </div>
        ) : null}
        {p.scriptOpen ? (
          <>
            <IconButton
              label="Split side by side"
              title={`Split the focused pane side by side (${keys.keys('⌥')}-click for top and bottom)`}
              neutral
              onClick={(e) => p.onSplit(e.altKey ? 'col' : 'row')}
            >
              <SplitIcon size={16} />
            </IconButton>
            <IconButton
              label={p.inspectorOpen ? 'Hide the inspector' : 'Show the inspector'}
              title={`${p.inspectorOpen ? 'Hide the inspector' : 'Show the inspector'} (${keys.keys('⌘⌥I')})`}
              on={p.inspectorOpen}
              neutral
              onClick={p.onToggleInspector}
            >
              <SidebarRightIcon size={17} />
            </IconButton>
          </>
        ) : null}
      </div>
    </header>
  );
}
