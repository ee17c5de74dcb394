// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { PC_WORDS } from '../../storage/capabilities';
import { KitProvider } from '../../ui/kit-context';
import type { VaultPlay } from '../../workspace/discovery';
import { modifiedText, pagesText, VaultScreen, type VaultScreenProps } from './VaultScreen';
import { WelcomeScreen, type WelcomeScreenProps } from './WelcomeScreen';
import { readPageView, scheduleThrottled } from '../workspace/helpers';

afterEach(cleanup);

const plays: VaultPlay[] = [
  { dir: 'Tide', title: 'Tide', id: 'T', file: 'Tide.vorlandine', logline: 'The Water rises', status: 'Draft 3' },
  { dir: 'Ash', title: 'Ash', id: 'A', file: 'Ash.vorlandine' },
];

function plays_(over: Partial<VaultScreenProps> = {}) {
  const props: VaultScreenProps = {
    vaultRoot: '/home/w/Plays',
    wherePlaysLive: '',
    plays,
    hint: null,
    lookingBelow: false,
    onUseFolder: vi.fn(async () => true),
    onKeepFolder: vi.fn(),
    onOpen: vi.fn(),
    onCreate: vi.fn(),
    onUpdate: vi.fn(),
    onImport: vi.fn(),
    newPlayAsk: 0,
    statuses: ['idea', 'drafting'],
    showProgress: true,
    pages: new Map(),
    ...over,
  };
  render(
    <KitProvider keyStyle="pc" words={PC_WORDS}>
      <VaultScreen {...props} />
    </KitProvider>,
  );
  return props;
}

describe('the Plays screen', () => {
  it('searches titles and loglines, and says when nothing matches', () => {
    plays_();
    const search = screen.getByRole('searchbox', { name: 'Search plays' });
    fireEvent.change(search, { target: { value: 'water' } });
    expect(screen.getAllByTestId('play-row').map((r) => r.querySelector('.plays__title')!.textContent)).toEqual(['Tide']);
    fireEvent.change(search, { target: { value: 'zzz' } });
    expect(screen.getByText('No play matches \u201czzz\u201d.')).toBeTruthy();
  });

  it('drops the Progress column with its header when progress is off', () => {
    plays_({ showProgress: false });
    expect(screen.queryByRole('columnheader', { name: 'Progress' })).toBeNull();
    expect(screen.getAllByRole('columnheader').map((h) => h.textContent)).toEqual(['Play', 'Status', 'Modified']);
  });

  it('shows a status that is not in the settings list', () => {
    plays_();
    expect(screen.getByRole('button', { name: 'Status for Tide: Draft 3' })).toBeTruthy();
  });

  it('creates nothing for an empty title and gives the focus back', () => {
    const props = plays_();
    const opener = screen.getByRole('button', { name: 'New Play' });
    opener.focus();
    fireEvent.click(opener);
    const field = screen.getByRole('textbox', { name: 'Title of the new play' });
    fireEvent.change(field, { target: { value: '   ' } });
    fireEvent.keyDown(field, { key: 'Escape' });
    expect(document.activeElement).toBe(opener);
    fireEvent.click(screen.getByRole('button', { name: 'New Play' }));
    const blank = screen.getByRole('textbox', { name: 'Title of the new play' });
    fireEvent.change(blank, { target: { value: '   ' } });
    fireEvent.keyDown(blank, { key: 'Enter' });
    expect(props.onCreate).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'New Play' }));
    const again = screen.getByRole('textbox', { name: 'Title of the new play' });
    fireEvent.change(again, { target: { value: ' Salt ' } });
    fireEvent.keyDown(again, { key: 'Enter' });
    expect(props.onCreate).toHaveBeenCalledWith('Salt');
  });

  it('asks the folder question instead of offering the sample play, until it is answered', () => {
    const hint = { folders: [{ dir: 'Old', plays: 3 }], sentence: 'Your plays look like they are in \u201cOld\u201d inside this folder.' };
    plays_({ plays: [], hint });
    expect(screen.getByRole('button', { name: 'Use \u201cOld\u201d' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: 'Open the Sample Play' })).toBeNull();
    cleanup();
    plays_({ plays: [] });
    expect(screen.getByText('No plays here yet — start one, or drop a draft you already have.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Open the Sample Play' })).toBeTruthy();
    // No head of a table with nothing under it, until a name is being typed.
    expect(screen.queryByRole('table', { name: 'Plays' })).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'New Play' }));
    expect(screen.getByRole('table', { name: 'Plays' })).toBeTruthy();
  });

  it('answers a New Play asked inside a play once it is drawn, and an ask already answered not again', () => {
    const answered = vi.fn();
    plays_({ newPlayAsk: 1, newPlayAnswered: 0, onNewPlayAnswered: answered });
    expect(screen.getByRole('textbox', { name: 'Title of the new play' })).toBeTruthy();
    expect(answered).toHaveBeenCalledWith(1);
    cleanup();
    plays_({ newPlayAsk: 1, newPlayAnswered: 1 });
    expect(screen.queryByRole('textbox', { name: 'Title of the new play' })).toBeNull();
  });

  it('commits a changed logline on leaving the field', () => {
    const props = plays_();
    const field = screen.getByRole('textbox', { name: 'Logline for Ash' });
    fireEvent.focus(field);
    fireEvent.change(field, { target: { value: ' A fire in winter ' } });
    fireEvent.blur(field);
    expect(props.onUpdate).toHaveBeenCalledWith('Ash', { logline: 'A fire in winter' });
  });

  it('words pages, missing formats and modified times', () => {
    expect(pagesText({ kind: 'pages', pages: 1, sheets: 0 }, 'PC').text).toBe('1 page');
    expect(pagesText({ kind: 'pages', pages: 231, sheets: 2 }, 'PC').text).toBe('231 pages + 2 opening sheets');
    expect(pagesText({ kind: 'pages', pages: 3, sheets: 1 }, 'PC').text).toBe('3 pages + 1 opening sheet');
    expect(pagesText({ kind: 'no-format', format: 'X' }, 'PC').reason).toBe('Not counted: the format \u201cX\u201d is not on this PC');
    expect(pagesText(undefined, 'PC')).toEqual({ text: '—', reason: 'Counting pages', tooltip: false });
    expect([modifiedText(undefined), modifiedText('nonsense')]).toEqual(['—', '—']);
    expect(modifiedText(new Date().toISOString())).toMatch(/^Today, /);
  });
});

function welcome(over: Partial<WelcomeScreenProps> = {}) {
  const props: WelcomeScreenProps = {
    cloudRoot: null,
    suggestedFolder: null,
    lastVault: null,
    onChooseCloud: vi.fn(),
    onChooseDocuments: vi.fn(),
    onChooseFolder: vi.fn(),
    onReopenLast: vi.fn(),
    privacyNotice: false,
    onPrivacyNoticeSeen: vi.fn(),
    onPrivacySettings: vi.fn(),
    ...over,
  };
  render(
    <KitProvider keyStyle="pc" words={PC_WORDS}>
      <WelcomeScreen {...props} />
    </KitProvider>,
  );
  return props;
}

describe('the Welcome screen', () => {
  it.each([
    [null, 'icloud', false],
    ['/cloud', 'documents', false],
    ['/cloud', 'icloud', true],
  ] as const)('offers iCloud Drive only with a cloud folder that is suggested (%s, %s)', (cloudRoot, suggestedFolder, shown) => {
    welcome({ cloudRoot, suggestedFolder });
    expect(screen.queryByTestId('door-cloud') !== null).toBe(shown);
    expect(screen.getByTestId('door-folder').textContent).toContain('just this PC');
  });

  it('says the reports notice and tells once it was seen', async () => {
    const props = welcome({ privacyNotice: true, lastVault: '/home/w/Plays' });
    expect(screen.getByTestId('privacy-notice').textContent).toContain('switch them off in Privacy settings.');
    await vi.waitFor(() => expect(props.onPrivacyNoticeSeen).toHaveBeenCalledTimes(1));
    fireEvent.click(screen.getByRole('button', { name: 'Reopen the last folder' }));
    expect(props.onReopenLast).toHaveBeenCalled();
  });
});

describe('helpers', () => {
  it('reads page view, and a storage that throws as page view', () => {
    expect(readPageView({ getItem: () => '0' })).toBe(false);
    expect(readPageView({ getItem: () => null })).toBe(true);
    expect(
      readPageView({
        getItem: () => {
          throw new Error('no');
        },
      }),
    ).toBe(true);
  });

  it('throttles rather than debounces', () => {
    vi.useFakeTimers();
    const cell = { timer: null };
    let runs = 0;
    for (let t = 0; t < 5000; t += 100) {
      scheduleThrottled(cell, 2000, () => runs++);
      vi.advanceTimersByTime(100);
    }
    expect(runs).toBe(2);
    vi.useRealTimers();
  });
});
