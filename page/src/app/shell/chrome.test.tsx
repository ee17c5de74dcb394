// @vitest-environment jsdom
import '../../ui/test-support/dom';
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, test, vi } from 'vitest';
import { KitProvider } from '../../ui/kit-context';
import { PC_WORDS } from '../../ui/keys/system-words';
import { documentMenuEntries, writersOrder, type DocumentActions } from './document-menu';
import { Banner, savedAt, StatusBar } from './StatusBar';
import { Toolbar, type ToolbarProps } from './Toolbar';
import { isAction } from '../../ui/menu/types';

const pc = (ui: React.ReactNode) => render(<KitProvider keyStyle="pc" words={PC_WORDS}>{ui}</KitProvider>);

describe('the status bar', () => {
  test('counts read as words, the save keeps its time, and the warnings are marked', () => {
    const { rerender } = pc(<StatusBar root="/plays/Tide" onReveal={() => undefined} status="saved" savedTime={savedAt(new Date(2026, 0, 1, 14, 5), 'en-US')} formatWarnings={['a', 'b']} conflictCopies={1} preserved={1} />);
    expect(screen.getByText('Saved · 2:05 PM')).toBeTruthy();
    expect(screen.getByText(/2 format warnings/)).toBeTruthy();
    expect(screen.getByText('1 other version').getAttribute('title')).toBe('Open Changes to compare them.');
    expect(screen.getByText('1 version kept')).toBeTruthy();
    expect(screen.getByRole('button', { name: '/plays/Tide' }).title).toBe('Reveal in File Explorer');
    rerender(<KitProvider keyStyle="pc" words={PC_WORDS}><StatusBar root={null} onReveal={() => undefined} status="unsaved" savedTime="2:05 PM" formatWarnings={[]} conflictCopies={0} preserved={0} /></KitProvider>);
    expect(screen.getByText('Not saved').className).toContain('is-warn');
  });

  test('a click on a versions chip opens what it counts', async () => {
    const user = userEvent.setup();
    const changes = vi.fn();
    const versions = vi.fn();
    pc(<StatusBar root={null} onReveal={() => undefined} status="saved" savedTime={null} formatWarnings={[]} conflictCopies={2} preserved={3} onOpenChanges={changes} onOpenVersions={versions} />);
    await user.click(screen.getByText('3 versions kept'));
    await user.click(screen.getByText('2 other versions'));
    expect([changes.mock.calls.length, versions.mock.calls.length]).toEqual([1, 1]);
  });
});

describe('the format warning', () => {
  test('names the missing format in words and opens where formats are kept', async () => {
    const open = vi.fn();
    pc(
      <StatusBar
        root="/plays/Tide"
        onReveal={() => undefined}
        status="saved"
        savedTime="2:05 PM"
        formatWarnings={['unknown format "tide-v2" — using "dg-modern"']}
        missingFormat={{ name: 'Tide Two', fallback: 'Dramatists Guild — Modern' }}
        onFormatWarnings={open}
        conflictCopies={0}
        preserved={0}
      />,
    );
    const chip = screen.getByRole('button', { name: /1 format warning/ });
    expect(chip.title).toBe('This play’s format “Tide Two” is not in your Formats folder, so it shows in Dramatists Guild — Modern until you choose another format.');
    expect(chip.title).not.toContain('tide-v2');
    await userEvent.click(chip);
    expect(open).toHaveBeenCalledTimes(1);
  });
});

describe('a banner', () => {
  test('one Tab stop on the primary; the arrows move along; Tab leaves', async () => {
    const user = userEvent.setup();
    const keep = vi.fn();
    pc(
      <>
        <button type="button">before</button>
        <Banner region="Another version of this script" text="t" label="Which version to keep" actions={[{ text: 'Keep this one', onClick: keep }, { text: 'Use the other', onClick: () => undefined, primary: true }]} />
        <button type="button">after</button>
      </>,
    );
    screen.getByRole('button', { name: 'before' }).focus();
    await user.tab();
    expect(document.activeElement?.textContent).toBe('Use the other');
    await user.keyboard('{ArrowLeft}');
    expect(document.activeElement?.textContent).toBe('Keep this one');
    await user.keyboard('{Enter}');
    expect(keep).toHaveBeenCalledOnce();
    await user.tab();
    expect(document.activeElement?.textContent).toBe('after');
  });
});

describe('the toolbar and its document menu', () => {
  const base: ToolbarProps = {
    title: 'Vorlandine', binderOpen: false, onToggleBinder: () => undefined, inspectorOpen: false, onToggleInspector: () => undefined,
    view: null, onSetView: () => undefined, addable: [], onAddSurface: () => undefined, pendingChanges: 0, hasTrackedChanges: false,
    showTracked: false, onSetShowTracked: () => undefined, onSplit: () => undefined, scriptOpen: false, onHelp: () => undefined, onFeedback: () => undefined,
  };

  test('with no play open only Help & Tutorials and Feedback remain', () => {
    pc(<Toolbar {...base} />);
    expect(screen.getAllByRole('button').map((b) => b.textContent)).toEqual(['Help & Tutorials', 'Feedback']);
  });

  test('with a script the switcher names its keys and the split its Alt-click', () => {
    pc(<Toolbar {...base} scriptOpen view="script" pendingChanges={3} />);
    expect(screen.getByRole('tab', { name: 'Board' }).title).toBe('Show the board in the focused pane (Ctrl+2)');
    expect(screen.getByRole('tab', { name: 'Changes, 3 pending' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Split side by side' }).title).toBe('Split the focused pane side by side (Alt-click for top and bottom)');
    expect(screen.getByRole('button', { name: 'Show the binder' }).title).toBe('Show the binder (Ctrl+Shift+B)');
  });

  test('the Changes in text switch shows only with changes to draw; its steps say the count, then where they stand', async () => {
    const user = userEvent.setup();
    const onSetShowTracked = vi.fn();
    const steps = { index: null as number | null, count: 3, prev: vi.fn(), next: vi.fn() };
    const ui = (p: Partial<ToolbarProps>) => <KitProvider keyStyle="pc" words={PC_WORDS}><Toolbar {...base} scriptOpen onSetShowTracked={onSetShowTracked} trackedSteps={steps} {...p} /></KitProvider>;
    const { rerender } = render(ui({}));
    const name = 'Changes in text — show what arrived from outside, marked in the script';
    expect(screen.queryByRole('switch', { name })).toBeNull();
    rerender(ui({ hasTrackedChanges: true }));
    await user.click(screen.getByRole('switch', { name }));
    expect(onSetShowTracked).toHaveBeenCalledWith(true);
    // Off, the steps stay away; on, before any step, the count.
    expect(screen.queryByRole('button', { name: 'Next change' })).toBeNull();
    rerender(ui({ hasTrackedChanges: true, showTracked: true }));
    expect(screen.getByRole('switch', { name }).getAttribute('aria-checked')).toBe('true');
    expect(screen.getByText('3 changes')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Previous change' }).hasAttribute('disabled')).toBe(true);
    await user.click(screen.getByRole('button', { name: 'Next change' }));
    expect(steps.next).toHaveBeenCalledOnce();
    rerender(ui({ hasTrackedChanges: true, showTracked: true, trackedSteps: { ...steps, index: 2 } }));
    expect(screen.getByText('3 of 3')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Next change' }).hasAttribute('disabled')).toBe(true);
    expect(screen.getByRole('button', { name: 'Previous change' }).hasAttribute('disabled')).toBe(false);
    rerender(ui({ hasTrackedChanges: true, showTracked: true, trackedSteps: { ...steps, count: 1 } }));
    expect(screen.getByText('1 change')).toBeTruthy();
  });

  test('the writer’s order of formats comes first; an export running disables every export row', () => {
    expect(writersOrder([{ id: 'a' }, { id: 'b' }, { id: 'c' }, { id: 'd' }], ['b', 'x', 'c']).map((f) => f.id)).toEqual(['b', 'c', 'a', 'd']);
    const a = new Proxy({ formats: [{ id: 'a', name: 'A' }, { id: 'b', name: 'B' }], formatOrder: [], formatInUse: 'b', fileManager: 'File Explorer', canReveal: false, exporting: true, paginated: true, spellcheck: false } as Record<string, unknown>, {
      get: (t, k: string) => (k in t ? t[k] : () => undefined),
    }) as unknown as DocumentActions;
    const rows = documentMenuEntries(a, () => undefined).filter(isAction);
    const byId = (id: string) => rows.find((r) => r.id === id)!;
    expect(byId('export-pdf')).toMatchObject({ label: 'Exporting…', disabled: true });
    expect(['export-docx', 'export-odt', 'print'].every((id) => byId(id).disabled)).toBe(true);
    expect(byId('reveal')).toMatchObject({ label: 'Reveal in File Explorer', disabled: true });
    expect(byId('format:b').checked).toBe(true);
  });
});
