// A tab list with one Tab stop; the arrows move between segments.
import { useRef, type KeyboardEvent } from 'react';
import { cx } from './Button';

export interface SegmentedOption {
  id: string;
  label: string;
  badge?: number;
  title?: string;
}

export interface SegmentedProps {
  options: SegmentedOption[];
  value: string | null;
  onChange: (id: string) => void;
  size?: 'regular' | 'small';
  tight?: boolean;
  label: string;
}

export function Segmented({ options, value, onChange, size = 'regular', tight, label }: SegmentedProps) {
  const list = useRef<HTMLDivElement>(null);
  const selected = options.findIndex((o) => o.id === value);
  const stop = selected >= 0 ? selected : 0;
  const focusAt = (i: number) => list.current?.querySelectorAll<HTMLElement>('[role="tab"]')[i]?.focus();
  const onKey = (e: KeyboardEvent, i: number) => {
    const n = options.length;
    const to =
      e.key === 'ArrowRight' ? (i + 1) % n : e.key === 'ArrowLeft' ? (i - 1 + n) % n : e.key === 'Home' ? 0 : e.key === 'End' ? n - 1 : -1;
    if (to < 0) return;
    e.preventDefault();
    focusAt(to);
  };
  return (
    <div ref={list} role="tablist" aria-label={label} className={cx('segmented', size === 'small' && 'segmented--small', tight && 'segmented--tight')}>
      {options.map((o, i) => (
        <button
          key={o.id}
          type="button"
          role="tab"
          aria-selected={o.id === value}
          aria-label={o.badge ? `${o.label}, ${o.badge} pending` : undefined}
          title={o.title}
          tabIndex={i === stop ? 0 : -1}
          className={cx('segmented__seg', o.id === value && 'is-on')}
          data-seg={o.id}
          onClick={() => onChange(o.id)}
          onKeyDown={(e) => onKey(e, i)}
        >
          {o.label}
          {o.badge ? <span className="segmented__badge" aria-hidden="true">{o.badge}</span> : null}
        </button>
      ))}
    </div>
  );
}
