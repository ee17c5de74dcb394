// The monoline family's frame: a 16-unit box, a 1.3 stroke in the current colour, round caps and
// joins, no fill, hidden from assistive technology.
import type { ReactNode } from 'react';

export interface IconProps {
  size?: number;
  className?: string;
}

/** The family's frame around one icon's strokes, for icons drawn outside this file too. */
export function IconFrame({ name, size = 16, className, children }: IconProps & { name: string; children: ReactNode }) {
  return (
    <svg
      className={['icon', className ?? ''].join(' ').trim()}
      width={size}
      height={size}
      viewBox="0 0 16 16"
      fill="none"
      stroke="currentColor"
      strokeWidth={1.3}
      strokeLinecap="round"
      strokeLinejoin="round"
      aria-hidden="true"
      focusable="false"
      data-icon={name}
    >
      {children}
    </svg>
  );
}

