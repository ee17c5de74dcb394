// One transient message at a time, with at most one action (the Undo after a move to the Recycle
// Bin matters most). A new toast replaces the one on screen.
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from 'react';
import { announce, ensureAnnouncer } from '../announce/announce';
import { CheckIcon, CloseIcon, TrashIcon, WarnIcon } from '../icons/icons';

export type ToastKind = 'ok' | 'error' | 'trash' | 'plain';

export interface ToastSpec {
  kind?: ToastKind;
  title: string;
  detail?: string;
  action?: { label: string; run: () => void };
  /** Time on screen; 0 or less keeps it until dismissed. */
  ms?: number;
  code?: string;
  onShown?: () => void;
  /** Waits for the screen to be clear instead of replacing the toast on it (a notice that can wait). */
  waitTurn?: boolean;
}

export const TOAST_MS = 6000;

interface ToastApi {
  toast: (spec: ToastSpec) => void;
  focusAction: () => boolean;
}

const ToastContext = createContext<ToastApi>({ toast: () => undefined, focusAction: () => false });

/** The function that raises a toast; outside a host it does nothing. */
export const useToast = () => useContext(ToastContext).toast;
/** For the area ring: puts focus on the toast's action when there is one to reach. */
export const useFocusToastAction = () => useContext(ToastContext).focusAction;

export function toastAnnouncement(spec: ToastSpec): string {
  const parts = [spec.title, spec.detail, spec.action ? `${spec.action.label} is available — Control-Tab reaches it.` : undefined];
  return parts.filter((p): p is string => !!p).join('. ');
}

interface Shown {
  id: number;
  spec: ToastSpec;
}

export function ToastHost({ children, onError }: { children?: ReactNode; onError?: (code: string) => void }) {
  const [shown, setShown] = useState<Shown | null>(null);
  const counter = useRef(0);
  const box = useRef<HTMLDivElement>(null);
  const actionButton = useRef<HTMLButtonElement>(null);
  const returnTo = useRef<HTMLElement | null>(null);
  const [hovered, setHovered] = useState(false);
  const [focused, setFocused] = useState(false);
  const onErrorRef = useRef(onError);
  onErrorRef.current = onError;

  useEffect(() => ensureAnnouncer(document.body), []);

  const present = useCallback((spec: ToastSpec) => {
    const kind = spec.kind ?? 'plain';
    announce(toastAnnouncement(spec), { assertive: kind === 'error' });
    if (kind === 'error') onErrorRef.current?.(spec.code ?? 'E-OTHER');
    setHovered(false);
    setFocused(false);
    setShown({ id: ++counter.current, spec });
  }, []);
  const onScreen = useRef(false);
  onScreen.current = shown !== null;
  const waiting = useRef<ToastSpec | null>(null);
  const toast = useCallback(
    (spec: ToastSpec) => {
      if (spec.waitTurn && onScreen.current) {
        waiting.current = spec;
        return;
      }
      present(spec);
    },
    [present],
  );
  useEffect(() => {
    if (shown || !waiting.current) return;
    const next = waiting.current;
    waiting.current = null;
    present(next);
  }, [shown, present]);

  const dismiss = useCallback((giveBack: boolean) => {
    setShown(null);
    const back = returnTo.current;
    returnTo.current = null;
    if (giveBack && back?.isConnected) back.focus({ preventScroll: true });
  }, []);

  // The clock runs only while neither the pointer nor focus is on the toast, and starts in full.
  const ms = shown ? (shown.spec.ms ?? TOAST_MS) : 0;
  useEffect(() => {
    if (!shown || ms <= 0 || hovered || focused) return;
    const timer = setTimeout(() => {
      returnTo.current = null;
      setShown(null);
    }, ms);
    return () => clearTimeout(timer);
  }, [shown, ms, hovered, focused]);

  useEffect(() => {
    const onShown = shown?.spec.onShown;
    if (!onShown) return;
    let second = 0;
    const first = requestAnimationFrame(() => {
      second = requestAnimationFrame(onShown);
    });
    return () => {
      cancelAnimationFrame(first);
      cancelAnimationFrame(second);
    };
  }, [shown]);

  const focusAction = useCallback(() => {
    const button = actionButton.current;
    if (!button || box.current?.contains(document.activeElement)) return false;
    const at = document.activeElement as HTMLElement | null;
    returnTo.current = at && at !== document.body ? at : null;
    button.focus({ preventScroll: true });
    return true;
  }, []);

  const api = useMemo(() => ({ toast, focusAction }), [toast, focusAction]);
  const spec = shown?.spec;
  const kind = spec?.kind ?? 'plain';
  const glyph = kind === 'ok' ? <CheckIcon size={16} /> : kind === 'error' ? <WarnIcon size={16} /> : kind === 'trash' ? <TrashIcon size={16} /> : null;

  return (
    <ToastContext.Provider value={api}>
      {children}
      {spec ? (
        <div
          key={shown.id}
          ref={box}
          className={`toast toast--${kind}`}
          data-toast=""
          onMouseEnter={() => setHovered(true)}
          onMouseLeave={() => setHovered(false)}
          onFocus={() => setFocused(true)}
          onBlur={(e) => {
            if (!e.currentTarget.contains(e.relatedTarget as Node | null)) setFocused(false);
          }}
        >
          {glyph ? <span className="toast__glyph">{glyph}</span> : null}
          <div className="toast__words">
            <div className="toast__title">{spec.title}</div>
            {spec.detail ? <div className="toast__detail">{spec.detail}</div> : null}
          </div>
          {spec.action ? (
            <button
              ref={actionButton}
              type="button"
              className="btn btn--small btn--borderless toast__action"
              onClick={() => {
                const run = spec.action!.run;
                dismiss(true);
                run();
              }}
            >
              {spec.action.label}
            </button>
          ) : (
            <button type="button" className="toast__close" aria-label="Dismiss" title="Dismiss" onClick={() => dismiss(true)}>
              <CloseIcon size={11} />
            </button>
          )}
        </div>
      ) : null}
    </ToastContext.Provider>
  );
}
