// The modal sheet: a scrim, a panel attached under the toolbar (or floating), a Tab trap, and
// Escape, Return and Command-Return for its own actions while it is the top layer.
import { useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode } from 'react';
import { createPortal } from 'react-dom';
import { ensureAnnouncer } from '../announce/announce';
import { useKeys } from '../kit-context';
import { keyOwnedByTarget, tabbables } from '../layers/focus';
import { useFocusReturn, useLayer } from '../layers/use-layer';
import { cx } from '../controls/Button';
import { useFocusTrap } from './focus-trap';

export interface SheetProps {
  title: ReactNode;
  subtitle?: ReactNode;
  /** Controls on the heading row. */
  head?: ReactNode;
  children?: ReactNode;
  footer?: ReactNode;
  width?: number;
  height?: number;
  floating?: boolean;
  onClose: () => void;
  onDefault?: () => void;
  onCommandEnter?: () => void;
  labelledBy?: string;
}

export function Sheet(props: SheetProps) {
  const { title, subtitle, head, children, footer, width, height, floating, onClose, onDefault, onCommandEnter } = props;
  const labelledBy = props.labelledBy ?? 'sheet-title';
  const describedBy = useId();
  const keys = useKeys();
  const isTop = useLayer();
  useFocusReturn();
  const panel = useRef<HTMLDivElement>(null);
  const body = useRef<HTMLDivElement>(null);
  const portal = useRef<HTMLDivElement>(null);
  const [bodyIsStop, setBodyIsStop] = useState(false);
  useFocusTrap(panel, isTop);

  useEffect(() => {
    if (portal.current) ensureAnnouncer(portal.current);
    // A field that asked for focus keeps it.
    if (panel.current && !panel.current.contains(document.activeElement)) panel.current.focus({ preventScroll: true });
  }, []);

  // A body that scrolls with nothing to land on becomes a stop, so the keyboard can scroll it.
  useEffect(() => {
    const el = body.current;
    if (!el) return;
    setBodyIsStop(el.scrollHeight > el.clientHeight && tabbables(el).length === 0);
  });

  // Taken in at commit, not in an effect: a key that comes between a render and its effects must
  // act on what the sheet now shows (a close right after a save must not ask to save).
  const actions = useRef({ onClose, onDefault, onCommandEnter });
  useLayoutEffect(() => {
    actions.current = { onClose, onDefault, onCommandEnter };
  });

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!isTop()) return;
      const { onClose, onDefault, onCommandEnter } = actions.current;
      if (e.key === 'Escape') {
        e.preventDefault();
        e.stopPropagation();
        onClose();
      } else if (e.key === 'Enter' && !e.isComposing && onCommandEnter && keys.commandKey(e)) {
        e.preventDefault();
        e.stopPropagation();
        onCommandEnter();
      } else if (e.key === 'Enter' && onDefault && !keyOwnedByTarget(e, 'Enter')) {
        e.preventDefault();
        e.stopPropagation();
        onDefault();
      }
    };
    window.addEventListener('keydown', onKey, true);
    return () => window.removeEventListener('keydown', onKey, true);
  }, [isTop, keys]);

  return createPortal(
    <div
      // "modal-scrim" marks every modal sheet for the guide, which reads the topmost one.
      className={cx('sheet-scrim', 'modal-scrim', floating && 'sheet-scrim--floating')}
      role="dialog"
      aria-modal="true"
      aria-labelledby={labelledBy}
      aria-describedby={subtitle ? describedBy : undefined}
      onMouseDown={(e) => {
        if (e.target === e.currentTarget) onClose();
      }}
    >
      <div className="sheet-drag-strip" data-drag-region="" aria-hidden="true" />
      <div ref={panel} tabIndex={-1} className={cx('sheet', floating && 'sheet--floating')} style={{ width, height }}>
        <div className="sheet__head" data-drag-region="">
          <div className="sheet__titles">
            <h2 id={labelledBy} className="sheet__title">{title}</h2>
            {subtitle ? <p id={describedBy} className="sheet__subtitle">{subtitle}</p> : null}
          </div>
          {head ? <div className="sheet__head-controls">{head}</div> : null}
        </div>
        <div
          ref={body}
          className="sheet__body"
          tabIndex={bodyIsStop ? 0 : undefined}
          role={bodyIsStop ? 'region' : undefined}
          aria-labelledby={bodyIsStop ? labelledBy : undefined}
        >
          {children}
        </div>
        {footer ? <div className="sheet__footer">{footer}</div> : null}
      </div>
      <div ref={portal} data-modal-portal="" />
    </div>,
    document.body,
  );
}
