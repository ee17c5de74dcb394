// The feedback sheet's rules, the same checks the host makes before it sends.
import { emptyDraft, type FeedbackDraft } from '../storage/feedback-draft';

export { emptyDraft, type FeedbackDraft };

export const MESSAGE_LIMIT = 10000;

/** Characters as the writer counts them: extended grapheme clusters. */
export function characters(text: string): number {
  let n = 0;
  for (const _ of new Intl.Segmenter('en', { granularity: 'grapheme' }).segment(text)) n++;
  return n;
}

export const hasDraft = (d: FeedbackDraft): boolean => d.message !== '' || d.email !== '' || d.includeDetails;

const LOCAL = /^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+$/;
const LABEL = /^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?$/;

export function validEmail(text: string): boolean {
  const email = text.trim();
  if (email === '') return true;
  if (email.length > 254) return false;
  const at = email.indexOf('@');
  if (at <= 0) return false;
  const domain = email.slice(at + 1);
  return LOCAL.test(email.slice(0, at)) && domain.includes('.') && domain.split('.').every((l) => LABEL.test(l));
}

export const canSend = (d: FeedbackDraft): boolean =>
  d.message.trim() !== '' && characters(d.message) <= MESSAGE_LIMIT && validEmail(d.email);
