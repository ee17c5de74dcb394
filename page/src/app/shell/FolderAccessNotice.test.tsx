// @vitest-environment jsdom
import '../../ui/test-support/dom';
import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, test, vi } from 'vitest';
import type { FolderAccessIssue } from '../../storage/records';
import { PC_WORDS } from '../../ui/keys/system-words';
import { KitProvider } from '../../ui/kit-context';
import { ToastHost } from '../../ui/toast/ToastHost';
import { FolderAccessNotice } from './FolderAccessNotice';

// The announcer's live region repeats a toast's words 40 ms later; these tests read the toast.
const SEEN = { ignore: 'script, style, [data-announcer]' };

const LOST: FolderAccessIssue = { path: '/home/ada/Plays', message: 'E-FOLDER-ACCESS:  The folder’s access could not be renewed.' };

function host() {
  let hear: ((issue: FolderAccessIssue | null) => void) | null = null;
  let answer!: (issue: FolderAccessIssue | null) => void;
  const access = {
    onState: vi.fn(async (cb: (issue: FolderAccessIssue | null) => void) => {
      hear = cb;
      return () => (hear = null);
    }),
    state: vi.fn(() => new Promise<FolderAccessIssue | null>((r) => (answer = r))),
    retry: vi.fn(async () => {}),
  };
  const errors: string[] = [];
  const chooseFolder = vi.fn();
  const view = render(
    <KitProvider keyStyle="pc" words={PC_WORDS}>
      <ToastHost onError={(code) => errors.push(code)}>
        <FolderAccessNotice access={access} chooseFolder={chooseFolder} />
      </ToastHost>
    </KitProvider>,
  );
  const asked = async () => {
    await waitFor(() => expect(access.state).toHaveBeenCalled());
  };
  return {
    access,
    errors,
    chooseFolder,
    view,
    asked,
    answer: (issue: FolderAccessIssue | null) => act(() => answer(issue)),
    emit: (issue: FolderAccessIssue | null) => act(() => hear!(issue)),
    openSheet: async () => {
      await userEvent.click(await screen.findByRole('button', { name: 'Keep Folder Access…' }));
      return screen.getByRole('dialog', { name: 'Keep access to your Plays folder' });
    },
  };
}

describe('the folder access notice', () => {
  test('the host’s first answer tells the writer, and the sheet explains in the system’s words', async () => {
    const h = host();
    await h.asked();
    await h.answer(LOST);
    expect(h.errors).toEqual(['E-FOLDER-ACCESS']);
    expect(screen.getByText('Vorlandine could not keep access for the next launch.')).toBeTruthy();
    const sheet = await h.openSheet();
    expect([...sheet.querySelectorAll('p')].map((p) => p.textContent)).toEqual([
      'Vorlandine needs permission to reopen your Plays folder next time.',
      'The folder’s access could not be renewed.',
      'Try saving access again, or choose the folder in Windows’ folder picker.',
      '',
    ]);
    await userEvent.click(screen.getByRole('button', { name: 'Choose Folder…' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(h.chooseFolder).toHaveBeenCalledTimes(1);
  });

  test('an event heard while the first question is out wins over its late answer', async () => {
    const h = host();
    await h.asked();
    await h.emit(LOST);
    await h.answer(null);
    expect(h.errors).toEqual(['E-FOLDER-ACCESS']);
    expect(screen.queryByText('Folder access saved', SEEN)).toBeNull();
    expect(await h.openSheet()).toBeTruthy();
  });

  test('each problem is told once; the all-clear only follows a problem that was told', async () => {
    const h = host();
    await h.asked();
    await h.emit(null);
    expect(screen.queryByText('Folder access saved', SEEN)).toBeNull();
    await h.emit(LOST);
    await h.emit({ ...LOST });
    expect(h.errors).toHaveLength(1);
    await h.emit({ ...LOST, message: 'E-FOLDER-ACCESS: Another reason.' });
    expect(h.errors).toHaveLength(2);
    await h.openSheet();
    await h.emit(null);
    expect(screen.getByText('Folder access saved', SEEN)).toBeTruthy();
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  test('Try Again: the sheet holds while it runs, keeps a refusal’s words, and closes once access is kept', async () => {
    const h = host();
    await h.asked();
    await h.answer(LOST);
    let refuse!: (e: unknown) => void;
    h.access.retry.mockImplementationOnce(() => new Promise((_, reject) => (refuse = reject)));
    await h.openSheet();
    await userEvent.click(screen.getByRole('button', { name: 'Try Again' }));
    for (const name of ['Close', 'Choose Folder…', 'Try Again']) expect(screen.getByRole('button', { name })).toHaveProperty('disabled', true);
    await userEvent.keyboard('{Escape}');
    expect(screen.getByRole('dialog')).toBeTruthy();
    await act(async () => refuse('E-FOLDER-ACCESS: Choose the folder again to restore access.'));
    expect(document.getElementById('folder-access-failure')!.textContent).toBe('Choose the folder again to restore access.');
    expect(screen.getByRole('button', { name: 'Try Again' })).toHaveProperty('disabled', false);

    await userEvent.click(screen.getByRole('button', { name: 'Try Again' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(h.access.retry).toHaveBeenCalledTimes(2);
  });

  test('a notice gone before the host listens stops listening at once', async () => {
    const h = host();
    h.view.unmount();
    await Promise.resolve();
    await Promise.resolve();
    expect(h.access.state).not.toHaveBeenCalled();
  });
});
