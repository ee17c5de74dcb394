// @vitest-environment jsdom
import '../test-support/dom';
import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, test, vi } from 'vitest';
import { AppMarkIcon } from '../icons/app-mark';
import { KitProvider } from '../kit-context';
import { MAC_WORDS } from '../keys/system-words';
import { Button } from './Button';
import { FormattingIcon } from './FormattingIcon';
import { IconButton } from './IconButton';
import { Meter } from './labels';
import { PopupButton, PullDownButton } from './PopupButton';
import { Segmented } from './Segmented';
import { Checkbox, Switch } from './toggles';
import { useState } from 'react';

describe('controls', () => {
  test('a button is never a submit and takes its treatment and size as classes', () => {
    render(<Button treatment="destructive" size="small">Discard</Button>);
    const b = screen.getByRole('button', { name: 'Discard' });
    expect(b.getAttribute('type')).toBe('button');
    expect(b.className).toBe('btn btn--destructive btn--small');
  });

  test('an icon button reports pressed only when it has a state', () => {
    render(
      <>
        <IconButton label="Search">x</IconButton>
        <IconButton label="Binder" on={false}>x</IconButton>
      </>,
    );
    expect(screen.getByRole('button', { name: 'Search' }).hasAttribute('aria-pressed')).toBe(false);
    expect(screen.getByRole('button', { name: 'Search' }).title).toBe('Search');
    expect(screen.getByRole('button', { name: 'Binder' }).getAttribute('aria-pressed')).toBe('false');
  });

  test('a segmented control with no value has every segment off and its first as the Tab stop; arrows wrap', async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(<Segmented label="View" value={null} onChange={onChange} options={[{ id: 'a', label: 'A' }, { id: 'b', label: 'B', badge: 2 }]} />);
    const tabs = screen.getAllByRole('tab');
    expect(tabs.map((t) => [t.getAttribute('aria-selected'), t.tabIndex])).toEqual([['false', 0], ['false', -1]]);
    expect(tabs[1]!.getAttribute('aria-label')).toBe('B, 2 pending');
    tabs[0]!.focus();
    await user.keyboard('{ArrowLeft}');
    expect(document.activeElement).toBe(tabs[1]);
    await user.keyboard('{Enter}');
    expect(onChange).toHaveBeenCalledWith('b');
  });

  test('a switch flips through its change', async () => {
    const onChange = vi.fn();
    render(<Switch label="Spelling" on onChange={onChange} />);
    await userEvent.click(screen.getByRole('switch', { name: 'Spelling' }));
    expect(onChange).toHaveBeenCalledWith(false);
  });

  test('a click on the tick itself unticks the box once, and the tick stays the click\'s target', async () => {
    const seen: boolean[] = [];
    function Box() {
      const [on, setOn] = useState(true);
      return <Checkbox label="Title page" on={on} onChange={(next) => (seen.push(next), setOn(next))} />;
    }
    render(<Box />);
    const box = screen.getByRole('checkbox', { name: 'Title page' });
    const tick = box.querySelector('svg')!;
    await userEvent.click(tick);
    expect(seen).toEqual([false]);
    expect(box.getAttribute('aria-checked')).toBe('false');
    // A target that leaves the page mid-click sends the label's own click to the box as well.
    expect(tick.isConnected).toBe(true);
    await userEvent.click(box.querySelector('svg')!);
    expect(seen).toEqual([false, true]);
  });

  test.each([
    [1.7, '100%'],
    [-0.2, '0%'],
    [0.25, '25%'],
    [Number.NaN, '0%'],
  ])('a meter of %s fills %s', (value, fill) => {
    const { container } = render(<Meter value={value} />);
    expect((container.querySelector('.meter__fill') as HTMLElement).style.width).toBe(fill);
  });
});

describe('popup and pull-down buttons', () => {
  const options = [
    { value: 'us', label: 'Stage (US)', section: 'Built in' },
    { value: 'uk', label: 'Stage (UK)', section: 'Built in' },
    { value: 'mine', label: 'Mine', section: 'Yours', hint: 'edited' },
  ];

  test('names itself by what it sets; Down opens on the checked row with guide ids and sections', async () => {
    const user = userEvent.setup();
    const onChange = vi.fn();
    render(<PopupButton label="Format" menuId="format" options={options} value="uk" onChange={onChange} />);
    const button = screen.getByRole('button', { name: 'Format: Stage (UK)' });
    button.focus();
    await user.keyboard('{ArrowDown}');
    expect(screen.getByRole('menu', { name: 'Format' })).toBeTruthy();
    expect(document.activeElement?.getAttribute('data-menu-id')).toBe('format:uk');
    expect(screen.getAllByRole('presentation').map((p) => p.textContent)).toEqual(['Built in', 'Yours']);
    await user.keyboard('{ArrowDown}{Enter}');
    expect(onChange).toHaveBeenCalledWith('mine');
    expect(document.activeElement).toBe(button);
  });

  test('a value not among the options shows an empty label and is named by the label alone', () => {
    render(<PopupButton label="Format" options={options} value="gone" onChange={() => undefined} />);
    const b = screen.getByRole('button', { name: 'Format' });
    expect(b.querySelector('.popup__label')!.textContent).toBe('');
  });

  test('with a primary action, Down opens the menu and Return runs the primary', async () => {
    const user = userEvent.setup();
    const primary = vi.fn();
    render(<PullDownButton label="Export" onPrimary={primary} entries={[{ label: 'Export Sides…' }]} />);
    const b = screen.getByRole('button', { name: 'Export' });
    b.focus();
    await user.keyboard('{Enter}');
    expect(primary).toHaveBeenCalledTimes(1);
    expect(screen.queryByRole('menu')).toBeNull();
    await user.keyboard('{ArrowDown}');
    expect(screen.getByRole('menu', { name: 'Export' })).toBeTruthy();
    expect(primary).toHaveBeenCalledTimes(1);
  });
});

describe('icons from the host and the app mark', () => {
  test('the formatting glyphs are asked for once, drawn as the host image when given, else our own', async () => {
    const ask = vi.fn(() => Promise.resolve({ bold: 'data:image/png;base64,AA==' }));
    render(
      <KitProvider keyStyle="mac" words={MAC_WORDS} formattingSymbols={ask}>
        <FormattingIcon name="bold" />
        <FormattingIcon name="italic" />
      </KitProvider>,
    );
    await act(async () => undefined);
    const drawn = [...document.querySelectorAll('.fmt-icon')].map((e) => e.getAttribute('data-source'));
    expect(drawn).toEqual(['host', 'own']);
    expect(ask).toHaveBeenCalledTimes(1);
  });

  test('a failed answer counts as no images', async () => {
    render(
      <KitProvider keyStyle="mac" words={MAC_WORDS} formattingSymbols={() => Promise.reject('no host')}>
        <FormattingIcon name="underline" />
      </KitProvider>,
    );
    await act(async () => undefined);
    expect(document.querySelector('.fmt-icon')!.getAttribute('data-source')).toBe('own');
  });

  test('the mark leaves its strip out below 32 px and follows the dark theme at once', async () => {
    const { container } = render(
      <>
        <AppMarkIcon size={24} />
        <AppMarkIcon />
      </>,
    );
    const [small, big] = [...container.querySelectorAll('svg')];
    expect(small!.querySelector('[data-part="strip"]')).toBeNull();
    expect(big!.querySelector('[data-part="strip"]')).not.toBeNull();
    expect(big!.querySelector('rect')!.getAttribute('fill')).toBe('#f4ecd8');
    await act(async () => document.documentElement.setAttribute('data-theme', 'dark'));
    expect(big!.querySelector('rect')!.getAttribute('fill')).toBe('#1b1f24');
    document.documentElement.removeAttribute('data-theme');
  });
});
