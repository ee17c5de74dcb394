// Usage reports, page errors, diagnostics and feedback, recorded instead of sent.
import type { FeedbackDraft } from '../../records';
import { readSettings } from '../settings';
import * as K from '../storage-keys';
import type { DevState } from '../state';
import { command, O, T, text, type Domain } from '../table';

const EMPTY_DRAFT: FeedbackDraft = { message: '', email: '', includeDetails: false };

// The host's own checks of a message before it is sent, in its order and words.
const LOCAL = /^[A-Za-z0-9.!#$%&'*+/=?^_`{|}~-]+$/;
const LABEL = /^[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?$/;
function emailForm(email: string): boolean {
  const at = email.indexOf('@');
  if (new TextEncoder().encode(email).length > 254 || at <= 0) return false;
  const domain = email.slice(at + 1);
  return LOCAL.test(email.slice(0, at)) && domain.includes('.') && domain.split('.').every((l) => LABEL.test(l));
}
function clusters(text: string, stopAt: number): number {
  let n = 0;
  for (const _ of new Intl.Segmenter('en', { granularity: 'grapheme' }).segment(text)) if (++n >= stopAt) break;
  return n;
}
function feedbackProblem(d: FeedbackDraft, details: unknown): string | null {
  if (d.message.trim() === '') return 'Write a message first.';
  if (clusters(d.message, 10001) > 10000) return 'Shorten your message to 10,000 characters to send.';
  const email = d.email.trim();
  if (email !== '' && !emailForm(email)) return 'Check your email address.';
  if (d.includeDetails && (typeof details !== 'string' || new TextEncoder().encode(details).length > 65536)) {
    return 'Technical details are unavailable. Uncheck Include technical details to send.';
  }
  return null;
}

export function reportCommands(s: DevState): Domain {
  const { local, records } = s;

  const loadDraft = (): { draft: FeedbackDraft; id: string | null } => {
    try {
      const v = JSON.parse(local.getItem(K.FEEDBACK_DRAFT_KEY) ?? 'null') as { draft: FeedbackDraft; id: string | null } | null;
      if (v && typeof v === 'object' && v.draft) return v;
    } catch {
      /* fall through to an empty draft */
    }
    return { draft: { ...EMPTY_DRAFT }, id: null };
  };
  const saveDraft = (draft: FeedbackDraft) => {
    const prior = loadDraft();
    const same = JSON.stringify(prior.draft) === JSON.stringify(draft);
    const kept = { draft, id: same ? prior.id : null };
    local.setItem(K.FEEDBACK_DRAFT_KEY, JSON.stringify(kept));
    return kept;
  };

  function diagnosticsText(formatsInUse: string[]): string {
    if (s.switchOn(K.DETAILS_FAIL_SWITCH)) throw 'Unavailable';
    const set = readSettings(s.settingsObject());
    const on = (b: boolean) => (b ? 'on' : 'off');
    const codes = [...records.errorLog].reverse();
    return [
      `Program: Vorlandine ${s.version} (browser preview)`,
      `Accent: ${set.accent}`,
      `Formats: ${formatsInUse.length ? formatsInUse.join(', ') : 'none open'}`,
      `Spell check: ${on(set.spellcheck)}`,
      `Page map: ${on(set.runningTimeStrip)}`,
      `Reports: ${on(set.shareAnalytics)}`,
      `Recent error codes: ${codes.length ? codes.join(', ') : 'none'}`,
    ].join('\n');
  }

  return {
    commands: {
      telemetry_configured: command([], () => s.switchOn(K.ANALYTICS_KEY_SWITCH)),
      telemetry_record: command([['event', 'record']], (a) => {
        const event = a.event as Record<string, unknown>;
        records.telemetryAsked.push(event);
        if (event.name === 'error_shown' && typeof event.code === 'string') records.errorLog.push(event.code);
        if (!readSettings(s.settingsObject()).shareAnalytics) return null;
        if (event.name === 'surface_shown') {
          const surface = String(event.surface);
          if (records.surfacesShown.has(surface)) return null;
          records.surfacesShown.add(surface);
        }
        records.telemetryQueued.push(event);
        return null;
      }),
      telemetry_page_error: command([['name', T], ['frames', 'list']], (a) => {
        records.pageErrors.push({ name: a.name, frames: a.frames });
        return null;
      }),
      diagnostics_copy: command([['formatsInUse', 'list']], (a) => {
        const t = diagnosticsText(a.formatsInUse as string[]);
        records.diagnosticsCopied.push(t);
        return t;
      }),
      diagnostics_review: command([['formatsInUse', 'list']], (a) => diagnosticsText(a.formatsInUse as string[])),
      feedback_load: command([], () => loadDraft().draft),
      feedback_save: command([['draft', 'record']], (a) => {
        saveDraft(a.draft as FeedbackDraft);
        return null;
      }),
      feedback_discard: command([], () => {
        local.removeItem(K.FEEDBACK_DRAFT_KEY);
        return null;
      }),
      feedback_send: command([['draft', 'record'], ['details', O]], (a) => {
        const kept = saveDraft(a.draft as FeedbackDraft);
        const id = kept.id ?? crypto.randomUUID();
        local.setItem(K.FEEDBACK_DRAFT_KEY, JSON.stringify({ draft: kept.draft, id }));
        const problem = feedbackProblem(kept.draft, a.details);
        if (problem !== null) throw problem;
        if (s.switchOn(K.FEEDBACK_FAIL_SWITCH)) throw "You're offline. Your message is saved here; try again once you're connected.";
        records.feedbackSent.push({ id, draft: kept.draft, details: a.details });
        local.removeItem(K.FEEDBACK_DRAFT_KEY);
        return null;
      }),
      feedback_copy: command([['message', T]], (a) => {
        records.feedbackCopied.push(text(a.message));
        return null;
      }),
    },
    hooks: {
      mockFeedback: () => ({ sent: [...records.feedbackSent], copied: [...records.feedbackCopied] }),
      mockFeedbackOffline: (on: boolean) => local.setItem(K.FEEDBACK_FAIL_SWITCH, String(on)),
      mockDetailsUnavailable: (on: boolean) => local.setItem(K.DETAILS_FAIL_SWITCH, String(on)),
      mockAnalyticsKey: (on: boolean) => local.setItem(K.ANALYTICS_KEY_SWITCH, String(on)),
      mockTelemetry: () => ({
        asked: [...records.telemetryAsked],
        queued: [...records.telemetryQueued],
        errors: [...records.errorLog],
        pageErrors: [...records.pageErrors],
      }),
    },
  };
}
