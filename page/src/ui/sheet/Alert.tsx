// The confirmation alert, only where an action rewrites the script or loses words nothing brings
// back. The default button comes first and is the one Return presses.
import { useEffect, useId, useLayoutEffect, useRef } from 'react';
import { createPortal } from 'react-dom';
import { ensureAnnouncer } from '../announce/announce';
import { Button } from '../controls/Button';
import { AppMarkIcon } from '../icons/app-mark';
import { keyOwnedByTarget } from '../layers/focus';
import { useFocusReturn, useLayer } from '../layers/use-layer';
import { useFocusTrap } from './focus-trap';

export interface AlertProps {
  title: string;
  body?: string;
  confirmLabel: string;
  cancelLabel?: string;
  destructive?: boolean;
  /** For a confirm that loses what nothing brings back: Cancel comes first and is the default. */
  cancelIsDefault?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
  /** Names the dialog for tests that look for it from outside the page. */
  testId?: string;
  /** The default button takes the keyboard as the alert appears, rather than the panel. */
  focusDefault?: boolean;
}

export function Alert(props: AlertProps) {
  const { title, body, confirmLabel, cancelLabel = 'Cancel', destructive, cancelIsDefault, onConfirm, onCancel } = props;
  const ids = useId();
  const isTop = useLayer();
  useFocusReturn();
  const panel = useRef<HTMLDivElement>(null);
  const portal = useRef<HTMLDivElement>(null);
  useFocusTrap(panel, isTop);
  const runDefault = cancelIsDefault ? onCancel : onConfirm;

  const defaultButton = useRef<HTMLButtonElement>(null);
  const focusDefault = !!props.focusDefault;
  // Before the alert is seen, so nothing can read the focus between the two.
  useLayoutEffect(() => {
    if (portal.current) ensureAnnouncer(portal.current);
    (focusDefault ? defaultButton.current : panel.current)?.focus({ preventScroll: true });
  }, [focusDefault]);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!isTop()) return;
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        onCancel();
      } else if (e.key === 'Enter' && !keyOwnedByTarget(e, 'Enter')) {
        e.preventDefault();
        e.stopPropagation();
        runDefault();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [isTop, onCancel, runDefault]);

  const confirm = (
    <Button key="confirm" ref={cancelIsDefault ? undefined : defaultButton} treatment={cancelIsDefault ? 'default' : destructive ? 'destructive' : 'primary'} onClick={onConfirm}>
      {confirmLabel}
    </Button>
  );
  const cancel = (
    <Button key="cancel" ref={cancelIsDefault ? defaultButton : undefined} treatment={cancelIsDefault ? 'primary' : 'default'} onClick={onCancel}>
      {cancelLabel}
    </Button>
  );
  return createPortal(
    <div
      className="alert-scrim"
      role="alertdialog"
      aria-modal="true"
      aria-labelledby={`${ids}-title`}
      aria-describedby={body ? `${ids}-body` : undefined}
      data-testid={props.testId}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onCancel();
      }}
    >
      <div ref={panel} tabIndex={-1} className="alert">
        <AppMarkIcon size={52} />
        <h2 id={`${ids}-title`} className="alert__title">{title}</h2>
        {body ? <p id={`${ids}-body`} className="alert__body">{body}</p> : null}
        <div className="alert__buttons">{cancelIsDefault ? [cancel, confirm] : [confirm, cancel]}</div>
      </div>
      <div ref={portal} data-modal-portal="" />
    </div>,
    document.body,
  );
}
