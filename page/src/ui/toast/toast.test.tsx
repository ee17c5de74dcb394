// @vitest-environment jsdom
import '../test-support/dom';
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import { announce, ANNOUNCE_DELAY_MS } from '../announce/announce';
import { ToastHost, useFocusToastAction, useToast, type ToastSpec } from './ToastHost';

let raise: (spec: ToastSpec) => void = () => undefined;
let reach: () => boolean = () => false;
function Grab() {
  raise = useToast();
  reach = useFocusToastAction();
  return <button>Editor</button>;
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const toastText = () => document.querySelector('[data-toast]')?.querySelector('.toast__title')?.textContent ?? null;
const polite = () => document.body.querySelector('[data-announcer="polite"]')!;
const assertive = () => document.body.querySelector('[data-announcer="assertive"]')!;

describe('toasts', () => {
  test('a second toast replaces the first, whose timer no longer runs', () => {
    render(<ToastHost><Grab /></ToastHost>);
    act(() => raise({ title: 'First' }));
    act(() => vi.advanceTimersByTime(4000));
    act(() => raise({ title: 'Second' }));
    act(() => vi.advanceTimersByTime(5000));
    expect(toastText()).toBe('Second');
    act(() => vi.advanceTimersByTime(1000));
    expect(toastText()).toBeNull();
  });

  test('a toast that waits its turn never replaces the one on screen, and shows once the screen is clear', () => {
    render(<ToastHost><Grab /></ToastHost>);
    act(() => raise({ kind: 'error', title: 'The folder could not be kept' }));
    act(() => raise({ title: 'Reports notice', waitTurn: true }));
    expect(toastText()).toBe('The folder could not be kept');
    act(() => vi.advanceTimersByTime(6000));
    expect(toastText()).toBe('Reports notice');
    // On a clear screen it shows at once, and an ordinary toast still replaces it.
    act(() => vi.advanceTimersByTime(6000));
    act(() => raise({ title: 'Waits for nothing', waitTurn: true }));
    expect(toastText()).toBe('Waits for nothing');
    act(() => raise({ title: 'Exported' }));
    expect(toastText()).toBe('Exported');
  });

  test('ms 0 stays until Dismiss', () => {
    render(<ToastHost><Grab /></ToastHost>);
    act(() => raise({ title: 'Sticky', ms: 0 }));
    act(() => vi.advanceTimersByTime(60_000));
    expect(toastText()).toBe('Sticky');
    fireEvent.click(screen.getByRole('button', { name: 'Dismiss' }));
    expect(toastText()).toBeNull();
  });

  test('ten seconds of hover, then leaving, gives a fresh six seconds; a click on the body does not dismiss', () => {
    render(<ToastHost><Grab /></ToastHost>);
    act(() => raise({ title: 'Hold' }));
    const toast = document.querySelector('[data-toast]')!;
    fireEvent.mouseEnter(toast);
    act(() => vi.advanceTimersByTime(10_000));
    fireEvent.click(toast.querySelector('.toast__title')!);
    expect(toastText()).toBe('Hold');
    fireEvent.mouseLeave(toast);
    act(() => vi.advanceTimersByTime(5999));
    expect(toastText()).toBe('Hold');
    act(() => vi.advanceTimersByTime(1));
    expect(toastText()).toBeNull();
  });

  test('an error toast without a code is logged as E-OTHER and announced assertively', () => {
    const onError = vi.fn();
    render(<ToastHost onError={onError}><Grab /></ToastHost>);
    act(() => raise({ kind: 'error', title: 'Not saved', detail: 'The disk is full' }));
    expect(onError).toHaveBeenCalledWith('E-OTHER');
    act(() => vi.advanceTimersByTime(ANNOUNCE_DELAY_MS));
    expect(assertive().textContent).toBe('Not saved. The disk is full');
  });

  test('the Undo is reached by key, runs, and focus goes back to where the writer was', () => {
    const run = vi.fn();
    render(<ToastHost><Grab /></ToastHost>);
    screen.getByRole('button', { name: 'Editor' }).focus();
    act(() => raise({ kind: 'trash', title: '“Scene.md” moved to the Recycle Bin', action: { label: 'Undo', run } }));
    act(() => vi.advanceTimersByTime(ANNOUNCE_DELAY_MS));
    expect(polite().textContent).toBe('“Scene.md” moved to the Recycle Bin. Undo is available — Control-Tab reaches it.');
    let reached = false;
    act(() => void (reached = reach()));
    expect(reached).toBe(true);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Undo' }));
    expect(reach()).toBe(false); // already there
    fireEvent.click(screen.getByRole('button', { name: 'Undo' }));
    expect(run).toHaveBeenCalledTimes(1);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Editor' }));
  });

  test('onShown runs two frames after the toast is drawn', () => {
    const onShown = vi.fn();
    render(<ToastHost><Grab /></ToastHost>);
    act(() => raise({ title: 'Hi', onShown }));
    act(() => vi.advanceTimersToNextFrame());
    expect(onShown).not.toHaveBeenCalled();
    act(() => vi.advanceTimersToNextFrame());
    expect(onShown).toHaveBeenCalledTimes(1);
  });
});

describe('announcements', () => {
  test('the same words twice in a row are heard twice: emptied, then filled', () => {
    announce('Saved');
    act(() => vi.advanceTimersByTime(ANNOUNCE_DELAY_MS));
    expect(polite().textContent).toBe('Saved');
    announce('Saved');
    expect(polite().textContent).toBe('');
    act(() => vi.advanceTimersByTime(ANNOUNCE_DELAY_MS));
    expect(polite().textContent).toBe('Saved');
  });

  test('a message for a host that left is said where the writer is now', () => {
    const dialog = document.createElement('div');
    dialog.setAttribute('data-modal-portal', '');
    document.body.appendChild(dialog);
    announce('Reverted');
    dialog.remove();
    act(() => vi.advanceTimersByTime(2 * ANNOUNCE_DELAY_MS));
    expect(polite().textContent).toBe('Reverted');
  });
});
