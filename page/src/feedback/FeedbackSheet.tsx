// The Send Feedback sheet: shows the draft the host keeps, keeps it when the sheet closes, sends
// it, and offers to copy the message or discard the draft. Mounted once, shown on its event.
import { useCallback, useEffect, useRef, useState } from 'react';
import { announce } from '../ui/announce/announce';
import { Button } from '../ui/controls/Button';
import { Checkbox } from '../ui/controls/toggles';
import { FEEDBACK_EVENT } from '../ui/focus/openers';
import { Sheet } from '../ui/sheet/Sheet';
import { canSend, characters, emptyDraft, hasDraft, MESSAGE_LIMIT, validEmail, type FeedbackDraft } from './model';

export interface FeedbackClient {
  feedback: {
    load(): Promise<FeedbackDraft>;
    save(draft: FeedbackDraft): Promise<void>;
    discard(): Promise<void>;
    send(draft: FeedbackDraft, details: string | null): Promise<void>;
    copy(message: string): Promise<void>;
  };
  diagnostics: { review(formats: string[]): Promise<string> };
}

const number = (n: number) => n.toLocaleString();
const failureText = (e: unknown) => (typeof e === 'string' ? e : e instanceof Error ? e.message : String(e));

export function FeedbackSheet({ client }: { client: FeedbackClient }) {
  const [formats, setFormats] = useState<string[] | null>(null);
  useEffect(() => {
    const open = (e: Event) => setFormats((now) => now ?? [...(((e as CustomEvent).detail as string[] | undefined) ?? [])]);
    window.addEventListener(FEEDBACK_EVENT, open);
    return () => window.removeEventListener(FEEDBACK_EVENT, open);
  }, []);
  if (formats === null) return null;
  return <FeedbackForm client={client} formats={formats} onClosed={() => setFormats(null)} />;
}

function FeedbackForm({ client, formats, onClosed }: { client: FeedbackClient; formats: string[]; onClosed: () => void }) {
  const [draft, setDraft] = useState<FeedbackDraft>(emptyDraft);
  const [loaded, setLoaded] = useState(false);
  const [loadFailed, setLoadFailed] = useState(false);
  const [details, setDetails] = useState<string | null>(null);
  const [detailsFailed, setDetailsFailed] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const [sending, setSending] = useState(false);
  const guard = useRef(false);
  const alive = useRef(true);
  const message = useRef<HTMLTextAreaElement>(null);

  const fail = useCallback((e: unknown) => {
    const text = failureText(e);
    setError(text);
    announce(text, { assertive: true });
  }, []);

  useEffect(() => {
    alive.current = true;
    client.feedback.load().then(
      (d) => alive.current && (setDraft(d), setLoaded(true)),
      (e) => {
        if (!alive.current) return;
        setLoaded(true);
        setLoadFailed(true);
        fail(e);
      },
    );
    client.diagnostics.review(formats).then(
      (t) => alive.current && setDetails(t),
      () => alive.current && setDetailsFailed(true),
    );
    return () => {
      alive.current = false;
    };
    // The first list of formats stays for the life of the sheet.
  }, []);

  useEffect(() => {
    if (loaded && !loadFailed) message.current?.focus();
  }, [loaded, loadFailed]);
  useEffect(() => {
    if (loaded && detailsFailed) setDraft((d) => (d.includeDetails ? { ...d, includeDetails: false } : d));
  }, [loaded, detailsFailed]);

  const count = characters(draft.message);
  const over = count > MESSAGE_LIMIT;
  const limit = number(MESSAGE_LIMIT);
  const ready = loaded && !loadFailed && canSend(draft) && (!draft.includeDetails || details !== null) && !busy;
  const lastCount = useRef(count);
  useEffect(() => {
    if (count === lastCount.current) return;
    lastCount.current = count;
    if (count >= 9000) announce(`${number(count)} of ${limit} characters.${over ? ' Shorten your message to send.' : ''}`);
  }, [count, over, limit]);

  const edit = (patch: Partial<FeedbackDraft>) => {
    setDraft((d) => ({ ...d, ...patch }));
    setError(null);
  };

  const operation = async (run: () => Promise<void>, isSend = false) => {
    if (guard.current) return;
    guard.current = true;
    setBusy(true);
    setSending(isSend);
    try {
      await run();
    } catch (e) {
      if (alive.current) fail(e);
    } finally {
      guard.current = false;
      if (alive.current) {
        setBusy(false);
        setSending(false);
      }
    }
  };

  const close = () => {
    if (!loaded) return;
    if (loadFailed) return onClosed();
    void operation(async () => {
      await client.feedback.save(draft);
      onClosed();
    });
  };
  const send = () => {
    if (!ready) return;
    void operation(async () => {
      setError(null);
      await client.feedback.send(draft, draft.includeDetails ? details : null);
      onClosed();
      announce('Feedback sent. Thank you.');
    }, true);
  };
  const discard = () =>
    void operation(async () => {
      await client.feedback.discard();
      setDraft(emptyDraft());
      setLoadFailed(false);
      setError(null);
      message.current?.focus();
    });
  const copy = () => client.feedback.copy(draft.message).then(() => announce('Message copied.'), fail);

  const fieldsOff = busy || !loaded || loadFailed;
  const emailBad = !validEmail(draft.email);
  const described = ['feedback-hint', count >= 9000 ? 'feedback-count' : '', over ? 'feedback-limit' : ''].filter(Boolean).join(' ');

  return (
    <Sheet
      title="Send Feedback"
      labelledBy="feedback-title"
      width={560}
      onClose={close}
      onCommandEnter={send}
      footer={
        <>
          {hasDraft(draft) || loadFailed ? (
            <Button onClick={discard} disabled={busy}>
              Discard Draft
            </Button>
          ) : null}
          <span className="feedback__spacer" />
          <Button onClick={close} disabled={busy || !loaded}>
            Close
          </Button>
          <Button treatment="primary" onClick={send} disabled={!ready}>
            {sending ? 'Sending…' : 'Send Feedback'}
          </Button>
        </>
      }
    >
      <div className="feedback" aria-busy={busy}>
        <label className="feedback__field">
          Your feedback
          <textarea
            ref={message}
            id="feedback-message"
            rows={7}
            placeholder="What would you like us to know?"
            value={draft.message}
            disabled={fieldsOff}
            aria-describedby={described}
            aria-invalid={over}
            onChange={(e) => edit({ message: e.target.value })}
          />
        </label>
        <p id="feedback-hint" className="feedback__hint">
          What would you like us to know?
        </p>
        {count >= 9000 ? (
          <p id="feedback-count" className={over ? 'feedback__hint feedback__error' : 'feedback__hint'}>
            {number(count)} / {limit} characters
          </p>
        ) : null}
        {over ? (
          <p id="feedback-limit" className="feedback__hint feedback__error">
            Shorten your message to {limit} characters to send.
          </p>
        ) : null}
        <label className="feedback__field">
          Email (optional)
          <input
            id="feedback-email"
            type="email"
            autoComplete="email"
            value={draft.email}
            disabled={fieldsOff}
            aria-describedby={emailBad ? 'feedback-email-hint feedback-email-error' : 'feedback-email-hint'}
            aria-invalid={emailBad}
            onChange={(e) => edit({ email: e.target.value })}
          />
        </label>
        <p id="feedback-email-hint" className="feedback__hint">
          Leave your email if you'd like a reply.
        </p>
        {emailBad ? (
          <p id="feedback-email-error" className="feedback__hint feedback__error">
            Check your email address.
          </p>
        ) : null}
        <div className="feedback__row">
          <Checkbox
            on={draft.includeDetails}
            onChange={(on) => edit({ includeDetails: on })}
            label="Include technical details"
            describedBy="feedback-details-hint"
            disabled={busy || details === null || loadFailed}
          />
        </div>
        <p id="feedback-details-hint" className="feedback__hint">
          {detailsFailed
            ? "Technical details couldn't be collected. You can still send your message."
            : 'App version, system information, and recent errors.'}
        </p>
        {details !== null ? (
          <details>
            <summary>View Details</summary>
            <textarea className="feedback__details" readOnly rows={6} aria-label="Technical details" value={details} />
          </details>
        ) : null}
        {error !== null ? (
          <div className="feedback__failure">
            <p className="feedback__error">{error}</p>
            <div className="feedback__row">
              <Button onClick={send} disabled={!ready}>
                Try Again
              </Button>
              <Button onClick={copy} disabled={busy}>
                Copy Message
              </Button>
            </div>
          </div>
        ) : null}
        <p className="feedback__hint">Your message goes privately to the Vorlandine team.</p>
      </div>
    </Sheet>
  );
}
