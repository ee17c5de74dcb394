// Small labels and a level meter.
import type { ReactNode } from 'react';
import { cx } from './Button';

export function Chip({ kind, dot, tiny, title, children }: { kind?: 'warn' | 'ok' | 'bad'; dot?: boolean; tiny?: boolean; title?: string; children: ReactNode }) {
  return (
    <span className={cx('chip', kind && `chip--${kind}`, tiny && 'chip--tiny')} title={title}>
      {dot ? <span className="chip__dot" aria-hidden="true" /> : null}
      {children}
    </span>
  );
}

export function Capsule({ kind, title, children }: { kind?: 'author' | 'todo' | 'cast' | 'dashed'; title?: string; children: ReactNode }) {
  return (
    <span className={cx('capsule', kind && `capsule--${kind}`)} title={title}>
      {children}
    </span>
  );
}

export function Meter({ value, width = 44 }: { value: number; width?: number }) {
  const share = Number.isFinite(value) ? Math.min(1, Math.max(0, value)) : 0;
  return (
    <span className="meter" style={{ width }} aria-hidden="true">
      <span className="meter__fill" style={{ width: `${share * 100}%` }} />
    </span>
  );
}
