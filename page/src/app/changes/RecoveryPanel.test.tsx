// @vitest-environment jsdom
import '../../ui/test-support/dom';
import { act, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, test, vi } from 'vitest';
import type { RecoveryOffer } from '../script/recovery-review';
import { recoveredWhen, RecoveryPanel } from './RecoveryPanel';

const lines = (n: number, extra: string[] = []) => [...Array.from({ length: n }, (_, i) => `Line ${i + 1}.`), ...extra].join('\n\n') + '\n';

const offer = (words: string): RecoveryOffer => ({
  playId: 'P',
  scriptId: 'S',
  owner: 'o',
  title: 'Act One',
  words,
  savedAt: '2026-07-01T09:30:00.000Z',
  versionName: 'v1',
});

describe('the recovery panel', () => {
  test('shows the compacted change from the script as it stood when opened, and Enter presses nothing', async () => {
    const user = userEvent.setup();
    const onRecover = vi.fn(async () => true);
    let current = lines(6);
    render(<RecoveryPanel offer={offer(lines(6, ['Recovered.']))} currentScriptText={() => current} onRecover={onRecover} onDiscard={async () => undefined} onClose={() => undefined} />);
    current = 'moved on';
    const region = screen.getByRole('region', { name: 'What Recover would change' });
    expect(region.textContent).toContain('unchanged lines');
    expect(region.querySelector('[data-change="added"]')?.textContent).toBe('Recovered.');
    expect(screen.getByText('+2 \u22120')).toBeTruthy();
    await user.keyboard('{Enter}');
    expect(onRecover).not.toHaveBeenCalled();
  });

  test.each([
    ['an added line', 'Old.\n', 'She [[{]]waits[[}]][[Robin: why?]] by the door.\n', 'added'],
    ['a removed line', 'She [[{2]]waits[[}2]][[why?]] by the door.\n', 'Old.\n', 'removed'],
  ])('shows %s as the writer reads it: no markers, the comment\u2019s words set apart', (_what, current, words, mark) => {
    render(<RecoveryPanel offer={offer(words)} currentScriptText={() => current} onRecover={async () => true} onDiscard={async () => undefined} onClose={() => undefined} />);
    const line = screen.getByRole('region', { name: 'What Recover would change' }).querySelector(`[data-change="${mark}"]`)!;
    expect(line.textContent).not.toContain('[[');
    const comment = line.querySelector('[data-comment]');
    expect([line.textContent!.replace(comment!.textContent!, '|'), comment!.textContent]).toEqual(['She waits| by the door.', expect.stringMatching(/why\?$/)]);
  });

  test('says there is nothing to put back for the same words', () => {
    render(<RecoveryPanel offer={offer(lines(2))} currentScriptText={() => lines(2)} onRecover={async () => true} onDiscard={async () => undefined} onClose={() => undefined} />);
    expect(screen.getByText('The script already says the same thing — there is nothing to put back.')).toBeTruthy();
  });

  test('holds every button while recovering and closes only when it landed', async () => {
    let finish!: (ok: boolean) => void;
    const onClose = vi.fn();
    render(
      <RecoveryPanel
        offer={offer('New.\n')}
        currentScriptText={() => 'Old.\n'}
        onRecover={() => new Promise<boolean>((r) => (finish = r))}
        onDiscard={async () => undefined}
        onClose={onClose}
      />,
    );
    await userEvent.setup().click(screen.getByRole('button', { name: 'Recover These Changes' }));
    expect(screen.getAllByRole('button').filter((b) => (b as HTMLButtonElement).disabled)).toHaveLength(3);
    await act(async () => finish(false));
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByRole('button', { name: 'Discard' })).toHaveProperty('disabled', false);
  });

  test('names today or the date', () => {
    const saved = '2026-07-01T09:30:00.000Z';
    expect(recoveredWhen(saved, Date.parse(saved) + 60_000)).toMatch(/^today at /);
    expect(recoveredWhen(saved, Date.parse(saved) + 3 * 86_400_000)).toMatch(/^\S+ \d+ at /);
  });
});
