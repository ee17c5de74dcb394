// @vitest-environment jsdom
import '../ui/test-support/dom';
import { act, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { KitProvider } from '../ui/kit-context';
import { PC_WORDS } from '../ui/keys/system-words';
import { Catalogue, TutorialInvitation, type CatalogueGuide, type InvitationGuide } from './Catalogue';
import { resumePoint, savedPractice } from './course';
import { LESSONS } from './lessons';
import { emptyState, type Attempt, type TutorialState } from './model';

const S1 = '01J0ABCDEFGHIJKLMNOPQRSTUV';
const attempt = (over: Partial<Attempt>): Attempt => ({
  id: 'P',
  dir: 'Practice Play',
  session: S1,
  lesson: 'first-exchange',
  revision: 2,
  step: 'speaker',
  status: 'paused',
  outcomes: {},
  createdAt: '2026-12-01T00:00:00.000Z',
  ...over,
});

function guideOf(state: TutorialState, over: Partial<CatalogueGuide> = {}): CatalogueGuide {
  const ok = () => vi.fn(async () => true);
  return {
    open: true,
    page: 'lessons',
    state,
    ready: true,
    busy: false,
    error: null,
    progressError: null,
    resumePoint: () => resumePoint(state),
    savedPractice: savedPractice(state, []),
    isOpenPractice: (s) => s === S1,
    canKeepPractice: true,
    keptCopy: null,
    setOpen: vi.fn(),
    setPage: vi.fn(),
    start: ok(),
    startOver: ok(),
    reloadProgress: ok(),
    openSavedPractice: ok(),
    trashPractice: ok(),
    browsePractice: ok(),
    keepPractice: ok(),
    openCopy: ok(),
    reset: ok(),
    stop: ok(),
    ...over,
  };
}

const show = (guide: CatalogueGuide, practicing = false) =>
  render(
    <KitProvider keyStyle="pc" words={PC_WORDS}>
      <Catalogue guide={guide} practicing={practicing} />
    </KitProvider>,
  );

describe('Help & Tutorials', () => {
  it('offers the first lesson to a writer with no progress, every lesson about three minutes', () => {
    show(guideOf(emptyState()));
    expect(screen.getByRole('button', { name: 'Start: Write Your First Exchange' })).toBeTruthy();
    expect(screen.getByText('In your practice play, right where the last lesson left it.')).toBeTruthy();
    expect(screen.getAllByText('About 3 minutes')).toHaveLength(LESSONS.length);
    expect(screen.queryByRole('button', { name: 'Keep as a Play…' })).toBeNull();
    expect(screen.queryByRole('button', { name: 'Return to My Play' })).toBeNull();
  });

  it('continues a lesson at its step, marking the steps done, shown or skipped', async () => {
    const user = userEvent.setup();
    const a = attempt({ step: 'speaker-two', outcomes: { speaker: 'tried', line: 'demonstrated' } });
    const g = guideOf({ ...emptyState(), attempts: [a], course: { id: 'P', dir: 'Practice Play', session: S1 } });
    show(g);
    await user.click(screen.getByRole('button', { name: 'Continue: Write Your First Exchange · Step 3 of 5' }));
    expect(g.start).toHaveBeenCalledWith(LESSONS[0], 2, a);
    const row = screen.getByRole('button', { name: 'Write Your First Exchange' });
    expect(row.textContent).toContain('Step 3 of 5');
    await user.click(row);
    const more = row.parentElement!;
    expect(within(more).getByRole('button', { name: 'Continue' })).toBeTruthy();
    expect(within(more).getByRole('button', { name: 'Start Again' })).toBeTruthy();
    expect(within(more).getByText('done')).toBeTruthy();
    expect(within(more).getByText('shown')).toBeTruthy();
    await user.click(within(more).getByRole('button', { name: 'Write the reply' }));
    expect(g.start).toHaveBeenLastCalledWith(LESSONS[0], 3, a);
  });

  it('keeps Keep as a Play for a practice with a Plays folder to go back to', () => {
    show(guideOf(emptyState(), { canKeepPractice: false }), true);
    expect((screen.getByRole('button', { name: 'Keep as a Play…' }) as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText('Choose a Plays folder before keeping a copy. Your practice is kept here.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Return to My Play' })).toBeTruthy();
  });

  it('never offers the open practice to the Recycle Bin, nor an earlier one at all', () => {
    const state = { ...emptyState(), attempts: [attempt({ id: 'OLD', session: undefined, dir: 'Old' }), attempt({})] };
    show(guideOf(state, { page: 'saved' }));
    const trash = screen.getAllByRole('button', { name: 'Move to the Recycle Bin' });
    expect(trash).toHaveLength(1);
    expect((trash[0] as HTMLButtonElement).disabled).toBe(true);
    expect(screen.getByText(/Every practice play is kept on this PC/)).toBeTruthy();
  });

  it('keeps a copy under the title as typed, never a blank one', async () => {
    const user = userEvent.setup();
    const g = guideOf(emptyState(), { page: 'keep' });
    show(g, true);
    const field = screen.getByRole('textbox', { name: 'Play title' });
    const keep = screen.getByRole('button', { name: 'Keep Copy' }) as HTMLButtonElement;
    await user.clear(field);
    await user.type(field, '   ');
    expect(keep.disabled).toBe(true);
    await user.clear(field);
    await user.type(field, '  My Play  ');
    await user.click(keep);
    expect(g.keepPractice).toHaveBeenCalledWith('  My Play  ');
  });
});

describe('the invitation', () => {
  afterEach(() => vi.restoreAllMocks());
  const frames = async () => {
    for (let i = 0; i < 3; i++) await act(() => new Promise((r) => requestAnimationFrame(() => r(undefined))));
  };
  const invite = (over: Partial<InvitationGuide> = {}): InvitationGuide => ({
    invitation: true,
    invitationPainted: vi.fn(),
    acceptInvitation: vi.fn(),
    dismissInvitation: vi.fn(),
    ...over,
  });

  it('counts as seen two frames after it paints in a focused window, and answers its three buttons', async () => {
    const user = userEvent.setup();
    vi.spyOn(document, 'hasFocus').mockReturnValue(true);
    const g = invite();
    render(<TutorialInvitation guide={g} />);
    await frames();
    expect(g.invitationPainted).toHaveBeenCalled();
    await user.click(screen.getByRole('button', { name: 'Try the Tutorial' }));
    expect(g.acceptInvitation).toHaveBeenLastCalledWith();
    await user.click(screen.getByRole('button', { name: 'See All Tutorials' }));
    expect(g.acceptInvitation).toHaveBeenLastCalledWith(true);
    await user.click(screen.getByRole('button', { name: 'Skip for Now' }));
    expect(g.dismissInvitation).toHaveBeenCalled();
  });

  it('is not seen while the window is in the background, nor drawn while it may not show', async () => {
    vi.spyOn(document, 'hasFocus').mockReturnValue(false);
    const g = invite();
    const { rerender } = render(<TutorialInvitation guide={g} />);
    await frames();
    expect(g.invitationPainted).not.toHaveBeenCalled();
    rerender(<TutorialInvitation guide={{ ...g, invitation: false }} />);
    expect(screen.queryByText('Try a short guided start')).toBeNull();
  });
});
