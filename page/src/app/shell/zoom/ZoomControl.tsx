// The status bar's zoom: a step out, the level with its popover of fits and presets, a step in.
import { useRef } from 'react';
import { useKeys } from '../../../ui/kit-context';
import { Menu, useMenu } from '../../../ui/menu/Menu';
import { PlusIcon } from '../../../ui/icons/icons';
import { percent, ZOOM_PRESETS, ZOOM_STEP, type ZoomMode } from './zoom';

export interface ZoomControlProps {
  mode: ZoomMode;
  label: string;
  onDelta: (delta: number) => void;
  onSetMode: (mode: ZoomMode) => void;
  onReset: () => void;
}

export function ZoomControl({ mode, label, onDelta, onSetMode, onReset }: ZoomControlProps) {
  const keys = useKeys();
  const menu = useMenu();
  const level = useRef<HTMLButtonElement>(null);
  // The level as drawn: a kept level the pane has no room for shows as the one that fits.
  const text = label;
  const open = () => level.current && menu.openFrom(level.current, 'end', 'top');
  return (
    <div className="zoom" role="group" aria-label="Zoom">
      <button type="button" className="zoom__step" aria-label="Zoom out" title={`Zoom out (${keys.keys('⌘−')})`} onClick={() => onDelta(-ZOOM_STEP)}>
        <svg width={11} height={11} viewBox="0 0 16 16" aria-hidden="true" focusable="false">
          <path d="M3 8h10" stroke="currentColor" strokeWidth={1.3} strokeLinecap="round" />
        </svg>
      </button>
      <button
        ref={level}
        type="button"
        className="zoom__level"
        aria-label={`Zoom: ${text}`}
        aria-haspopup="menu"
        aria-expanded={menu.open}
        title="Zoom — fit the page to the pane, or pick a level"
        onClick={open}
        onKeyDown={(e) => {
          if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
            e.preventDefault();
            open();
          }
        }}
      >
        {text}
      </button>
      <button type="button" className="zoom__step" aria-label="Zoom in" title={`Zoom in (${keys.keys('⌘+')})`} onClick={() => onDelta(ZOOM_STEP)}>
        <PlusIcon size={11} />
      </button>
      {menu.anchor ? (
        <Menu
          anchor={menu.anchor}
          arrow
          width={200}
          label="Zoom"
          start="checked"
          onClose={menu.close}
          entries={[
            { id: 'zoom:fit-width', label: 'Fit Width', radio: true, checked: mode.kind === 'fit-width', onSelect: () => onSetMode({ kind: 'fit-width' }) },
            { id: 'zoom:fit-page', label: 'Fit Page', radio: true, checked: mode.kind === 'fit-page', onSelect: () => onSetMode({ kind: 'fit-page' }) },
            { kind: 'sep' },
            ...ZOOM_PRESETS.map((p) => ({
              id: `zoom:${p}`,
              label: percent(p),
              radio: true,
              checked: mode.kind === 'manual' && mode.level === p,
              onSelect: () => onSetMode({ kind: 'manual', level: p }),
            })),
            { kind: 'sep' },
            { id: 'zoom:actual', label: 'Actual Size', shortcut: '⌘0', onSelect: onReset },
          ]}
        />
      ) : null}
    </div>
  );
}
