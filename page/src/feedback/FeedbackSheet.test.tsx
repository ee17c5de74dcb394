// @vitest-environment jsdom
import '../ui/test-support/dom';
import { act, render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import { openFeedback } from '../ui/focus/openers';
import { FeedbackSheet, type FeedbackClient } from './FeedbackSheet';
import { canSend, characters, validEmail } from './model';

function client(over: Partial<FeedbackClient['feedback']> = {}, review: () => Promise<string> = async () => 'Vorlandine 1.0.4') {
  const kept = { message: '', email: '', includeDetails: false };
  return {
    feedback: {
      load: vi.fn(async () => ({ ...kept })),
      save: vi.fn(async () => {}),
      discard: vi.fn(async () => {}),
      send: vi.fn(async () => {}),
      copy: vi.fn(async () => {}),
      ...over,
    },
    diagnostics: { review: vi.fn(review) },
  };
}

const open = (formats: string[] = []) => act(() => openFeedback(formats));
const sendButton = () => screen.getByRole('button', { name: /Send Feedback|Sending…/ });

describe('the feedback rules', () => {
  it('counts characters as the writer does and checks the e-mail form', () => {
    expect(characters('e\u0301\u{1F468}\u200D\u{1F469}\u200D\u{1F467}')).toBe(2);
    expect(validEmail('   ')).toBe(true);
    expect(validEmail(' a.b+c@x-y.co ')).toBe(true);
    for (const bad of ['a@b', 'a@b.', 'a@.b', 'a@b..c', 'a@-b.co', 'a b@c.co', 'a@b@c.co', 'é@x.co']) expect(validEmail(bad)).toBe(false);
    expect(canSend({ message: '  ', email: '', includeDetails: false })).toBe(false);
    expect(canSend({ message: 'x'.repeat(10001), email: '', includeDetails: false })).toBe(false);
  });
});

describe('the feedback sheet', () => {
  it('opens on its event, sends the draft with its details once, and closes', async () => {
    const c = client();
    render(<FeedbackSheet client={c} />);
    expect(screen.queryByRole('dialog')).toBeNull();
    open(['dg-modern']);
    open(['other']);
    await waitFor(() => expect(document.activeElement?.id).toBe('feedback-message'));
    expect(c.diagnostics.review).toHaveBeenCalledTimes(1);
    expect(c.diagnostics.review).toHaveBeenCalledWith(['dg-modern']);
    expect(c.feedback.load).toHaveBeenCalledTimes(1);
    expect(sendButton()).toHaveProperty('disabled', true);
    await userEvent.type(screen.getByLabelText('Your feedback'), 'The page map is great.');
    await userEvent.click(screen.getByRole('checkbox', { name: 'Include technical details' }));
    await userEvent.dblClick(sendButton());
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(c.feedback.send).toHaveBeenCalledTimes(1);
    expect(c.feedback.send).toHaveBeenCalledWith({ message: 'The page map is great.', email: '', includeDetails: true }, 'Vorlandine 1.0.4');
  });

  it('keeps the sheet open with the host’s words, Try Again and Copy Message', async () => {
    const offline = "You're offline. Your message is saved here; try again once you're connected.";
    const c = client({ send: vi.fn(() => Promise.reject(offline)) });
    render(<FeedbackSheet client={c} />);
    open();
    await waitFor(() => expect(document.activeElement?.id).toBe('feedback-message'));
    await userEvent.type(screen.getByLabelText('Your feedback'), 'Hello');
    await userEvent.type(screen.getByLabelText('Email (optional)'), 'a@b');
    expect(screen.getByText('Check your email address.')).toBeTruthy();
    expect(sendButton()).toHaveProperty('disabled', true);
    await userEvent.type(screen.getByLabelText('Email (optional)'), '.co');
    await userEvent.click(sendButton());
    await waitFor(() => expect(screen.getByText(offline, { ignore: 'script, style, [data-announcer]' })).toBeTruthy());
    await userEvent.click(screen.getByRole('button', { name: 'Copy Message' }));
    expect(c.feedback.copy).toHaveBeenCalledWith('Hello');
    await userEvent.click(screen.getByRole('button', { name: 'Try Again' }));
    await waitFor(() => expect(c.feedback.send).toHaveBeenCalledTimes(2));
    expect(screen.getByRole('dialog')).toBeTruthy();
  });

  it('after a failed load closes without saving and offers to discard; details that fail turn the box off', async () => {
    const unreadable = "Your saved draft couldn't be read. It has been kept on this PC.";
    const c = client({ load: vi.fn(() => Promise.reject(unreadable)) }, () => Promise.reject('diagnostics are not ready yet'));
    render(<FeedbackSheet client={c} />);
    open();
    await waitFor(() => expect(screen.getByText(unreadable)).toBeTruthy());
    expect(screen.getByText("Technical details couldn't be collected. You can still send your message.")).toBeTruthy();
    expect(screen.getByLabelText('Your feedback')).toHaveProperty('disabled', true);
    expect(screen.getByRole('button', { name: 'Discard Draft' })).toBeTruthy();
    await userEvent.keyboard('{Escape}');
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(c.feedback.save).not.toHaveBeenCalled();
  });

  it('closing keeps the draft; a long message shows its count and cannot be sent', async () => {
    const c = client();
    render(<FeedbackSheet client={c} />);
    open();
    await waitFor(() => expect(document.activeElement?.id).toBe('feedback-message'));
    const field = screen.getByLabelText('Your feedback') as HTMLTextAreaElement;
    await userEvent.click(field);
    await userEvent.paste('x'.repeat(10001));
    expect(screen.getByText('10,001 / 10,000 characters')).toBeTruthy();
    expect(screen.getByText('Shorten your message to 10,000 characters to send.')).toBeTruthy();
    expect(sendButton()).toHaveProperty('disabled', true);
    await userEvent.click(screen.getByRole('button', { name: 'Close' }));
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(c.feedback.save).toHaveBeenCalledWith({ message: 'x'.repeat(10001), email: '', includeDetails: false });
  });
});
