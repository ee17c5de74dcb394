// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';

const said = vi.hoisted(() => [] as string[]);
vi.mock('../../ui/announce/announce', async (real) => ({
  ...(await real<typeof import('../../ui/announce/announce')>()),
  announce: (m: string) => said.push(m),
}));
import type { LedgerEntry } from '../../review/ledger';
import type { OutsideEntry, TimelineEntry } from '../../review/timeline';
import { burstTime, changeTimes, chooseEntry, EMPTY_TITLE, otherVersionName, revertQuestion, titleOf, versionsFoundSaid } from './changes-logic';
import { ChangesView, type ChangesViewProps } from './ChangesView';

afterEach(cleanup);

const at = (h: number, m: number, s = 0) => new Date(2025, 2, 14, h, m, s).toISOString();
const change = (id: string, ts: string, path = 'Play.fountain', extra: Partial<LedgerEntry> = {}): LedgerEntry => ({
  id,
  ts,
  kind: 'external',
  path,
  afterHash: 'sha256:x',
  revertable: true,
  stats: { added: 1, removed: 0 },
  note: null,
  status: 'pending',
  ...extra,
});
const burst = (entries: LedgerEntry[]): OutsideEntry => ({
  kind: 'outside',
  key: `outside:${entries[0]!.id}`,
  ts: entries[entries.length - 1]!.ts,
  start: entries[0]!.ts,
  path: entries[0]!.path,
  entries,
  kept: null,
});

describe('what the surface says', () => {
  it('says a burst under five minutes as one time, and a longer one as a span', () => {
    const short = burstTime(burst([change('A', at(10, 0)), change('B', at(10, 1)), change('C', at(10, 2)), change('D', at(10, 3))]));
    expect(short).not.toContain('\u2013');
    expect(burstTime(burst([change('A', at(10, 0)), change('B', at(10, 12))]))).toContain('\u2013');
  });

  it('gives two saves in one minute their seconds', () => {
    const [a, b, c] = changeTimes([change('A', at(10, 0, 5)), change('B', at(10, 0, 40)), change('C', at(10, 7))]);
    expect(a).not.toBe(b);
    expect(a!.length).toBeGreaterThan(c!.length);
  });

  it('keeps the chosen entry while shown, else falls to the first New one, else the first', () => {
    const e = (key: string, ids: string[]): TimelineEntry => ({ ...burst(ids.map((id) => change(id, at(10, 0)))), key });
    const visible = [e('x', ['X']), e('y', ['Y']), e('z', ['Z'])];
    expect(chooseEntry(visible, 'z', new Set())?.key).toBe('z');
    expect(chooseEntry(visible, 'gone', new Set(['Y']))?.key).toBe('y');
    expect(chooseEntry(visible, 'gone', new Set())?.key).toBe('x');
    expect(chooseEntry([], 'x', new Set())).toBeNull();
  });

  it.each([
    ['Acts/One.fountain', 'One'],
    ['notes/Ideas.markdown', 'Ideas'],
    ['Known.md', 'The known one'],
  ])('names %s as %s', (path, title) => {
    expect(titleOf(path, [{ id: 'k', title: 'The known one', path: 'Known.md', kind: 'sheet', versions: [] }])).toBe(title);
  });

  it('asks before a revert in the writer\u2019s words', () => {
    expect(revertQuestion('Play', 3, { added: 12, removed: 3 })).toEqual({
      title: 'Revert these changes to Play?',
      body: '12 words added and 3 cut: Play goes back to how you had it. What it says now is kept in Versions, and the change stays in the list as put back.',
    });
    expect(revertQuestion('Play', 1, null).title).toBe('Revert this change to Play?');
  });

  it('says what Versions… found', () => {
    expect(versionsFoundSaid('Notes', 0, true)).toBe('No versions of your own of Notes yet.');
    expect(versionsFoundSaid(null, 1, true)).toBe('Your versions of this document: 1 session.');
    expect(versionsFoundSaid(null, 2, false)).toBe('Your versions: 2 sessions.');
  });

  it('names a conflict copy by the file it copies', () => {
    const orig = (p: string) => (p.includes('conflicted') ? 'Play.fountain' : null);
    expect(otherVersionName('Play (Sam conflicted copy 2025-03-14).fountain', orig)).toBe('Another version of Play.fountain');
    expect(otherVersionName('odd/name.txt', orig)).toBe('name.txt');
  });
});

function props(over: Partial<ChangesViewProps> = {}): ChangesViewProps {
  return {
    entries: [],
    otherVersions: [],
    savedCopies: [],
    savedCopiesError: null,
    loadDiff: async () => ({ before: 'She waits.\n', after: 'She waits <img src=x onerror="window.hit=1">.\n' }),
    onSeen: vi.fn(),
    onSeenCopies: vi.fn(),
    onRevert: async () => true,
    canRevert: async () => true,
    loadOther: async () => null,
    onKeepOther: async () => true,
    onTrashOther: async () => true,
    lookStore: null,
    ...over,
  };
}

describe('the Changes surface', () => {
  it('shows only the empty state with nothing at all', () => {
    render(<ChangesView {...props()} />);
    expect(screen.getByRole('heading', { name: EMPTY_TITLE })).toBeTruthy();
    expect(screen.queryByRole('navigation')).toBeNull();
  });

  it('opens on the newest of three pending bursts, marks all three seen at once, and keeps them New', async () => {
    const entries = [change('A', at(9, 0), 'a.md'), change('B', at(10, 0), 'b.md'), change('C', at(11, 0), 'c.md')];
    const p = props({ entries });
    const view = render(<ChangesView {...p} />);
    expect(p.onSeen).toHaveBeenCalledTimes(1);
    expect(p.onSeen).toHaveBeenCalledWith(['A', 'B', 'C']);
    const chosen = view.container.querySelector('.change-row[aria-current="true"]')!;
    expect(chosen.querySelector('.change-row__title')!.textContent).toBe('c');
    // The workspace marks them kept: they stay New while the surface lives.
    view.rerender(<ChangesView {...p} entries={entries.map((e) => ({ ...e, status: 'kept' as const }))} />);
    expect(screen.getAllByText('New').length).toBeGreaterThanOrEqual(3);
    expect(screen.getByText('3 new since you last looked')).toBeTruthy();
  });

  it('draws the chosen change as text, never markup', async () => {
    const view = render(<ChangesView {...props({ entries: [change('A', at(9, 0), 'notes.txt')] })} />);
    await waitFor(() => expect(view.container.querySelector('.redline-text ins')).not.toBeNull());
    expect(view.container.querySelector('img')).toBeNull();
    expect(view.container.querySelector('.redline-text ins')!.textContent).toContain('<img src=x');
  });

  it('shows forty entries and forty more on Show Older', async () => {
    const entries = Array.from({ length: 45 }, (_, i) => change(`E${String(i).padStart(2, '0')}`, at(0, i), `f${i}.md`, { status: 'kept' }));
    const view = render(<ChangesView {...props({ entries, loadDiff: async () => null })} />);
    const rows = () => view.container.querySelectorAll('.change-row');
    expect(rows()).toHaveLength(40);
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Show Older' })));
    expect(rows()).toHaveLength(45);
    expect(screen.queryByRole('button', { name: 'Show Older' })).toBeNull();
  });

  it('says at once what Versions… found for a document with no versions, and reports the request handled', async () => {
    said.length = 0;
    const onFocusHandled = vi.fn();
    const history = {
      load: async () => [
        { id: 'n1', title: 'Notes', path: 'Notes.md', kind: 'sheet' as const, versions: [] },
        { id: 's1', title: 'Play', path: 'Play.fountain', kind: 'script' as const, versions: [{ name: 'v', ts: at(9, 0), reason: 'save', size: 1, pinned: false }] },
      ],
      read: async () => 'x',
      target: () => null,
      open: () => {},
    };
    render(<ChangesView {...props({ history, focus: { who: 'mine', docId: 'n1' }, onFocusHandled })} />);
    await waitFor(() => expect(said).toContain('No versions of your own of Notes yet.'));
    expect(onFocusHandled).toHaveBeenCalledTimes(1);
  });

  it('offers no revert of a burst whose file moved on, but the kept copy when its document is open', async () => {
    const c = change('A', at(9, 0), 'Play.fountain', { status: 'kept' });
    const kept = { name: 'k', ts: at(9, 0, 10), reason: 'pre-reload', size: 1, pinned: false };
    const restore = vi.fn(async () => true);
    const history = {
      load: async () => [{ id: 's1', title: 'Play', path: 'Play.fountain', kind: 'script' as const, versions: [kept] }],
      read: async () => 'x',
      target: () => ({ current: 'now', restore }),
      open: () => {},
    };
    render(<ChangesView {...props({ entries: [c], history, canRevert: async () => false })} />);
    const button = await screen.findByRole('button', { name: 'Restore as It Was Before…' });
    expect(screen.queryByRole('button', { name: 'Revert…' })).toBeNull();
    await act(async () => fireEvent.click(button));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Restore' })));
    expect(restore).toHaveBeenCalledWith('k');
  });

  it('filters by whose changes, with the hint when nothing is left', async () => {
    render(<ChangesView {...props({ entries: [change('A', at(9, 0), 'a.md', { status: 'kept' })] })} />);
    await act(async () => fireEvent.click(screen.getByRole('tab', { name: 'Mine' })));
    expect(screen.getByText('No versions of your own here yet.')).toBeTruthy();
  });
});
