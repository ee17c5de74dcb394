import type { ButtonHTMLAttributes, ReactNode, Ref } from 'react';
import { cx, type ControlSize } from './Button';

export interface IconButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'children'> {
  /** What the control does: its accessible name, and its tooltip unless a title is given. */
  label: string;
  size?: ControlSize;
  /** When given, the button reports pressed or not; when left out, no pressed state. */
  on?: boolean;
  /** A toggle that says a panel is showing, drawn neutral rather than in the accent. */
  neutral?: boolean;
  ref?: Ref<HTMLButtonElement>;
  children: ReactNode;
}

export function IconButton({ label, size = 'regular', on, neutral, title, className, type = 'button', ref, children, ...rest }: IconButtonProps) {
  return (
    <button
      ref={ref}
      type={type}
      aria-label={label}
      title={title ?? label}
      aria-pressed={on === undefined ? undefined : on}
      className={cx('icon-btn', size !== 'regular' && `icon-btn--${size}`, on && 'is-on', neutral && 'icon-btn--neutral', className)}
      {...rest}
    >
      {children}
    </button>
  );
}
