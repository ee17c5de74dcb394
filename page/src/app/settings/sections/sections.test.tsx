// @vitest-environment jsdom
import '../../../ui/test-support/dom';
import { act, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { renderSettings } from '../test-support/settings-fixture';
import { textSizes, stepAccent } from './AppearanceSection';
import { billed, inTheWings, type SponsorRoll } from './AboutSection';

const said = vi.hoisted(() => [] as string[]);
vi.mock('../../../ui/announce/announce', async (real) => ({
  ...(await real<typeof import('../../../ui/announce/announce')>()),
  announce: (m: string) => said.push(m),
}));
afterEach(() => {
  said.length = 0;
});

const field = (name: string) => screen.getByRole('textbox', { name }) as HTMLInputElement;
const problem = () => document.querySelector('.settings-problem')!.textContent;

describe('the play statuses', () => {
  const statusField = (n: number) => screen.getAllByRole('textbox').filter((t) => t.getAttribute('aria-label')?.startsWith('Status '))[n] as HTMLInputElement;

  test('renaming commits on Enter, keeps a case-only change and refuses a name another row has', async () => {
    const s = renderSettings('general');
    const user = userEvent.setup();
    await user.clear(statusField(2));
    await user.type(statusField(2), 'Drafting{Enter}');
    expect(s.stored().playStatuses[2]).toBe('Drafting');
    expect(said).toContain('Renamed “drafting” to “Drafting”. Plays that have “drafting” keep it.');
    expect(document.activeElement).toBe(statusField(2));

    await user.clear(statusField(2));
    await user.type(statusField(2), 'Idea{Enter}');
    expect(problem()).toBe('“Idea” is already in the list, so “Drafting” keeps its name.');
    expect(statusField(2).value).toBe('Drafting');
    await user.type(statusField(2), 'x');
    expect(problem()).toBe('');

    await user.clear(statusField(1));
    await user.tab();
    expect(problem()).toBe('A status can’t be blank, so “outlining” keeps its name.');
    expect(statusField(1).value).toBe('outlining');
  });

  test('the move chord carries a name still being typed, and the first row does not go up', async () => {
    const s = renderSettings('general');
    const user = userEvent.setup();
    await user.clear(statusField(0));
    await user.type(statusField(0), 'Spark');
    await user.keyboard('{Control>}{Shift>}{ArrowDown}{/Shift}{/Control}');
    expect(s.stored().playStatuses.slice(0, 2)).toEqual(['outlining', 'Spark']);
    expect(said).toContain('Moved “Spark” to 2 of 8.');
    expect(document.activeElement).toBe(statusField(1));
    expect(s.sent.filter((p) => p.playStatuses)).toHaveLength(1);
    expect((screen.getByRole('button', { name: 'Move “outlining” up' }) as HTMLButtonElement).disabled).toBe(true);
  });

  test('deleting the only status says "No statuses." and puts the focus in the add field', async () => {
    renderSettings('general', { playStatuses: ['idea'] });
    await userEvent.click(screen.getByRole('button', { name: 'Delete “idea”' }));
    expect(screen.getByText('No statuses.')).toBeTruthy();
    expect(document.activeElement).toBe(field('New status'));
    expect(said).toContain('Deleted “idea”. Plays that have it keep it.');
  });

  test('adding appends and announces; a name in the list stays to be changed; 24 is the limit', async () => {
    const s = renderSettings('general');
    const user = userEvent.setup();
    await user.type(field('New status'), ' Reading {Enter}');
    expect(s.sent.at(-1)).toEqual({ playStatuses: [...s.stored().playStatuses.slice(0, 8), 'Reading'] });
    expect(said).toContain('Added “Reading”, 9 of 9.');
    expect(field('New status').value).toBe('');
    await user.type(field('New status'), 'IDEA{Enter}');
    expect(problem()).toBe('“IDEA” is already in the list.');
    expect(field('New status').value).toBe('IDEA');

    const full = Array.from({ length: 24 }, (_, i) => `s${i}`);
    act(() => s.store.update({ playStatuses: full }));
    expect((screen.getByRole('button', { name: 'Add Status' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('A list can hold up to 24 statuses.')).toBeTruthy();
  });
});

describe('General', () => {
  test.each([
    ['the Plays folder is not where it was', 'It may have been moved, renamed or deleted.'],
    // Nothing on the desktop shows folders: that is the reason, not a moved folder.
    ['The desktop could not open it (no app is set up to open it)', 'No app on this computer is set up to show folders.'],
  ])('a reveal that fails says so in the file manager’s name (%s)', async (reason, detail) => {
    const s = renderSettings('general', {}, { revealPlaysFolder: () => Promise.reject(new Error(reason)) });
    await userEvent.click(screen.getByRole('button', { name: 'Reveal in File Explorer' }));
    await waitFor(() => expect(s.errors).toEqual(['E-REVEAL']));
    expect(screen.getByText('The Plays folder could not be shown in File Explorer.')).toBeTruthy();
    expect(screen.getByText(detail)).toBeTruthy();
  });

  test('the launch choice and the Progress column are patches', async () => {
    const s = renderSettings('general');
    await userEvent.click(screen.getByRole('button', { name: 'Show when Vorlandine opens: Where you left off' }));
    await userEvent.click(screen.getByRole('menuitemradio', { name: 'The Plays screen' }));
    await userEvent.click(screen.getByRole('switch', { name: 'Show Progress column' }));
    await waitFor(() => expect(s.sent).toEqual([{ openAtLaunch: 'plays' }, { showProgress: false }]));
  });
});

describe('Appearance', () => {
  test('the note on Dark says what the dark pages do', () => {
    renderSettings('appearance');
    const tokens = readFileSync(join(process.cwd(), 'src/ui/styles/tokens.css'), 'utf8');
    const night = /\[data-theme='dark'\][^}]*--surface-paper:\s*#([0-9a-f]{6})/i.exec(tokens)![1]!;
    const light = parseInt(night.slice(0, 2), 16) + parseInt(night.slice(2, 4), 16) + parseInt(night.slice(4, 6), 16) > 3 * 128;
    const note = document.body.textContent!;
    expect(note.includes('stay light')).toBe(light);
    expect(note.includes('turn dark too')).toBe(!light);
  });

  test('a size stored by hand is offered among the steps', () => {
    expect(textSizes(130)).toEqual([100, 125, 130, 150, 175, 200]);
    expect(textSizes(150)).toEqual([100, 125, 150, 175, 200]);
  });

  test.each([
    ['gilt', 'ArrowLeft', 'system'],
    ['system', 'ArrowRight', 'gilt'],
    ['velvet', 'ArrowDown', 'inkblue'],
    ['velvet', 'ArrowUp', 'gilt'],
    ['iris', 'Home', 'gilt'],
    ['gilt', 'End', 'system'],
    ['gilt', 'Enter', null],
  ] as const)('from %s, %s chooses %s', (from, key, to) => {
    expect(stepAccent(from, key)).toBe(to);
  });

  test('an arrow on the swatches chooses at once and the focus follows; the system note shows', async () => {
    const s = renderSettings('appearance');
    const gilt = screen.getByRole('radio', { name: 'Gilt' });
    expect(gilt.tabIndex).toBe(0);
    gilt.focus();
    await userEvent.keyboard('{ArrowLeft}');
    expect(s.sent).toEqual([{ accent: 'system' }]);
    expect(document.activeElement).toBe(screen.getByRole('radio', { name: 'Follow Windows' }));
    expect(screen.getByText(/Follow Windows uses the accent color from Windows’ Personalization › Colors settings/)).toBeTruthy();
  });
});

describe('Writing', () => {
  test('the name is stored cleaned when the field is left, and clearing it stops signing', async () => {
    const s = renderSettings('writing');
    const user = userEvent.setup();
    await user.type(field('Your name'), '  Ada   Lovelace  ');
    expect(s.sent).toEqual([]);
    await user.tab();
    expect(s.stored().commentName).toBe('Ada Lovelace');
    expect(field('Your name').value).toBe('Ada Lovelace');
    expect(said).toContain('Comments will be signed Ada Lovelace.');
    await user.clear(field('Your name'));
    await user.keyboard('{Enter}');
    expect(s.stored().commentName).toBe('');
    expect(said).toContain('Comments will not be signed.');
  });

  test('a word already learned is refused ignoring case, and removing the last word moves the focus to the count', async () => {
    const s = renderSettings('writing', { learnedWords: ['Hamlet'] });
    const user = userEvent.setup();
    await user.type(field('Word or name to add'), 'hamlet{Enter}');
    expect(problem()).toBe('“hamlet” is already in the dictionary.');
    expect(s.sent).toEqual([]);
    expect(screen.getByText('1 word added.')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Remove “Hamlet”' }));
    const count = screen.getByText('No words added. In a script, right-click an underlined word and choose Learn Spelling to add it.');
    expect(document.activeElement).toBe(count);
    expect(s.sent).toEqual([{ learnedWords: { remove: ['Hamlet'] } }]);
    expect(said).toContain('Removed “Hamlet”.');
  });

  test('removing a word in the middle moves the focus to the button now in its place', async () => {
    renderSettings('writing', { learnedWords: ['apple', 'pear', 'quince'] });
    await userEvent.click(await screen.findByRole('button', { name: 'Remove “pear”' }));
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Remove “quince”' }));
  });
});

describe('Privacy and About', () => {
  test('a privacy page that cannot be opened says so', async () => {
    const s = renderSettings('privacy', {}, { openPrivacy: () => Promise.reject(new Error('no opener')) });
    await userEvent.click(screen.getByRole('button', { name: 'Read the Privacy Policy' }));
    await waitFor(() => expect(screen.getByText('Could not open the privacy page.')).toBeTruthy());
    await userEvent.click(screen.getByRole('switch', { name: 'Share anonymous usage and crash reports' }));
    expect(s.sent).toEqual([{ shareAnalytics: false }]);
  });

  const roll = (r: Partial<SponsorRoll>): SponsorRoll => ({ version: 1, benefactors: [], patrons: [], friends: [], private: 0, ...r });
  test.each([
    [roll({ private: 2 }), 0, '2 patrons who prefer to remain in the wings.'],
    [roll({ private: 1 }), 0, 'One patron who prefers to remain in the wings.'],
    [roll({ friends: ['Ada'], private: 1 }), 1, 'And one more who prefers to remain in the wings.'],
    [roll({ patrons: ['Ada'], benefactors: ['Bo'], private: 3 }), 2, 'And 3 more who prefer to remain in the wings.'],
    [roll({ patrons: ['Ada'] }), 1, null],
  ])('the roll %o bills %i levels and says %s', (r, levels, wings) => {
    expect(billed(r)).toHaveLength(levels);
    expect(inTheWings(r)).toBe(wings);
  });

  test('this build’s empty roll shows the dark house, and its link opens the support page', async () => {
    const s = renderSettings('about');
    await userEvent.click(screen.getByRole('button', { name: 'It could be yours' }));
    expect(s.port.openSupport).toHaveBeenCalled();
    expect(screen.queryByRole('button', { name: 'Join them' })).toBeNull();
  });
});
