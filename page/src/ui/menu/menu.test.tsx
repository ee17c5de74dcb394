// @vitest-environment jsdom
import '../test-support/dom';
import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { KitProvider } from '../kit-context';
import { PC_WORDS } from '../keys/system-words';
import { layerCount } from '../layers/layer-stack';
import { Menu, useMenu } from './Menu';
import { placeMenu } from './placement';
import type { MenuEntry } from './types';

afterEach(() => vi.useRealTimers());

describe('placement', () => {
  const viewport = { width: 1000, height: 800 };
  const size = { width: 200, height: 300 };
  test.each([
    ['a point in the open', { kind: 'point', x: 100, y: 100 } as const, { left: 100, top: 100 }],
    ['a point near the bottom-right corner opens above and to the left', { kind: 'point', x: 990, y: 790 } as const, { left: 790, top: 490 }],
    ['a point between pixels is rounded', { kind: 'point', x: 10.4, y: 100.6 } as const, { left: 10, top: 101 }],
  ])('%s', (_, anchor, want) => expect(placeMenu(anchor, size, viewport)).toEqual(want));

  test('a menu taller than the room above keeps the margin', () => {
    expect(placeMenu({ kind: 'point', x: 10, y: 200 }, size, { width: 1000, height: 400 })).toEqual({ left: 10, top: 4 });
  });

  test('a control near the bottom opens above it; an end-aligned menu is clamped inside the window', () => {
    const rect = { left: 950, top: 700, right: 990, bottom: 720 };
    expect(placeMenu({ kind: 'rect', rect, align: 'end' }, size, viewport)).toEqual({ left: 790, top: 396 });
    expect(placeMenu({ kind: 'rect', rect }, size, viewport)).toEqual({ left: 796, top: 396 });
    expect(placeMenu({ kind: 'rect', rect: { left: 10, top: 10, right: 50, bottom: 30 } }, size, viewport)).toEqual({ left: 10, top: 34 });
  });

  test('an arrow adds a wider gap and points at the control, kept 14 px inside', () => {
    const p = placeMenu({ kind: 'rect', rect: { left: 0, top: 10, right: 8, bottom: 30 } }, size, viewport, true);
    expect(p).toEqual({ left: 4, top: 40, arrowX: 14, arrowSide: 'top' });
  });
});

function Harness({ entries, start }: { entries: MenuEntry[]; start?: 'first' | 'checked' }) {
  const menu = useMenu();
  return (
    <KitProvider keyStyle="pc" words={PC_WORDS}>
      <button onClick={(e) => menu.openFrom(e.currentTarget)}>Open</button>
      {menu.anchor ? <Menu anchor={menu.anchor} entries={entries} onClose={menu.close} label="Scenes" start={start} /> : null}
    </KitProvider>
  );
}

const rows = (names: string[], onSelect = vi.fn()): MenuEntry[] => names.map((label) => ({ label, onSelect: () => onSelect(label) }));

async function openMenu(entries: MenuEntry[], start?: 'first' | 'checked') {
  const user = userEvent.setup();
  render(<Harness entries={entries} start={start} />);
  await user.click(screen.getByRole('button', { name: 'Open' }));
  return user;
}

const lit = () => document.activeElement?.textContent;

describe('menu keys', () => {
  test('type-select: keys within a second add to the prefix, a later key starts again', async () => {
    vi.useFakeTimers({ toFake: ['Date'] });
    const user = await openMenu(rows(['Act One', 'Cast', 'Scene 1', 'Scene 2', 'Script Notes', 'Courtyard']));
    await user.keyboard('s');
    expect(lit()).toBe('Scene 1');
    vi.setSystemTime(Date.now() + 500);
    await user.keyboard('c');
    expect(lit()).toBe('Scene 1');
    await user.keyboard('r');
    expect(lit()).toBe('Script Notes');
    vi.setSystemTime(Date.now() + 1200);
    await user.keyboard('c');
    expect(lit()).toBe('Cast');
  });

  test('arrows wrap over enabled actions only; Home and End', async () => {
    const user = await openMenu([
      { label: 'One' },
      { kind: 'sep' },
      { label: 'Two', disabled: true },
      { kind: 'section', label: 'More' },
      { label: 'Three' },
    ]);
    expect(lit()).toBe('One');
    await user.keyboard('{ArrowDown}');
    expect(lit()).toBe('Three');
    await user.keyboard('{ArrowDown}');
    expect(lit()).toBe('One');
    await user.keyboard('{ArrowUp}');
    expect(lit()).toBe('Three');
    await user.keyboard('{Home}');
    expect(lit()).toBe('One');
  });

  test('start "checked" lights the checked row; shortcuts are written as a PC writes them', async () => {
    await openMenu([
      { label: 'Plain', radio: true, checked: false },
      { label: 'Bold', radio: true, checked: true, shortcut: '⌘⌥B' },
    ], 'checked');
    expect(lit()).toContain('Bold');
    expect(screen.getByRole('menuitemradio', { name: /Bold/ })).toHaveProperty('ariaChecked', 'true');
    expect(screen.getByText('Ctrl+Shift+B')).toBeTruthy();
    expect(screen.getByRole('menuitemradio', { name: /Bold/ }).getAttribute('aria-keyshortcuts')).toBe('Control+Shift+b');
  });

  test('Escape closes, the layer goes, and focus returns to the trigger', async () => {
    const before = layerCount();
    const user = await openMenu(rows(['One', 'Two']));
    expect(layerCount()).toBe(before + 1);
    await user.keyboard('{Escape}');
    expect(screen.queryByRole('menu')).toBeNull();
    expect(layerCount()).toBe(before);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Open' }));
  });

  test('choosing gives focus back first, then closes, then runs the action', async () => {
    const order: string[] = [];
    const user = await openMenu([
      {
        label: 'Rename',
        onSelect: () => order.push(`run with focus on ${document.activeElement?.textContent}; menu ${screen.queryByRole('menu') ? 'open' : 'closed'}`),
      },
    ]);
    await user.keyboard('{Enter}');
    expect(order).toEqual(['run with focus on Open; menu open']);
    expect(screen.queryByRole('menu')).toBeNull();
  });

  test('a submenu opens with Right, Left comes back, and choosing in it closes the whole menu', async () => {
    const picked = vi.fn();
    const user = await openMenu([
      { label: 'Format', submenu: [{ label: 'Stage (US)', onSelect: () => picked('us') }, { label: 'Stage (UK)', onSelect: () => picked('uk') }] },
      { label: 'Other' },
    ]);
    await user.keyboard('{ArrowRight}');
    expect(screen.getAllByRole('menu')).toHaveLength(2);
    expect(lit()).toBe('Stage (US)');
    expect(screen.getByRole('menuitem', { name: /Format/ }).getAttribute('aria-expanded')).toBe('true');
    await user.keyboard('{ArrowLeft}');
    expect(lit()).toContain('Format');
    await user.keyboard('{ArrowRight}{ArrowDown}{Enter}');
    expect(picked).toHaveBeenCalledWith('uk');
    expect(screen.queryAllByRole('menu')).toHaveLength(0);
  });

  test('entries rebuilt on every draw keep the highlight', async () => {
    function Rebuilding() {
      const [n, setN] = useState(0);
      const menu = useMenu();
      return (
        <>
          <button onClick={(e) => menu.openFrom(e.currentTarget)}>Open</button>
          {menu.anchor ? (
            <Menu anchor={menu.anchor} label="m" onClose={menu.close} entries={[{ label: 'A' }, { label: 'B', onSelect: () => setN(n + 1) }, { label: `C ${n}` }]} />
          ) : null}
        </>
      );
    }
    const user = userEvent.setup();
    const { rerender } = render(<Rebuilding />);
    await user.click(screen.getByRole('button', { name: 'Open' }));
    await user.keyboard('{ArrowDown}');
    rerender(<Rebuilding />);
    expect(lit()).toBe('B');
  });

  test('with a search field, Space types and Down moves the highlight while the field keeps focus', async () => {
    function Filter() {
      const [q, setQ] = useState('');
      const names = ['INT. HALL', 'EXT. GARDEN PATH', 'INT. GARDEN ROOM'].filter((x) => x.toLowerCase().includes(q.toLowerCase()));
      return (
        <Menu
          anchor={{ kind: 'point', x: 10, y: 10 }}
          label="Go to Scene"
          onClose={() => undefined}
          search={{ value: q, onChange: setQ, label: 'Filter scenes' }}
          entries={names.map((label) => ({ label }))}
        />
      );
    }
    const user = userEvent.setup();
    render(<Filter />);
    const field = screen.getByRole('combobox', { name: 'Filter scenes' });
    await act(async () => undefined);
    expect(document.activeElement).toBe(field);
    await user.keyboard('garden ');
    expect((field as HTMLInputElement).value).toBe('garden ');
    expect(screen.getAllByRole('option')).toHaveLength(2);
    await user.keyboard('{ArrowDown}');
    expect(document.activeElement).toBe(field);
    const second = screen.getAllByRole('option')[1]!;
    expect(second.getAttribute('aria-selected')).toBe('true');
    expect(field.getAttribute('aria-activedescendant')).toBe(second.id);
  });

  test('a press on the scrim closes the menu', async () => {
    const user = await openMenu(rows(['One']));
    await user.pointer({ keys: '[MouseLeft>]', target: document.querySelector('.menu-scrim')! });
    expect(screen.queryByRole('menu')).toBeNull();
  });
});
