// Every button of the page: four treatments, three sizes, never a form submit unless asked.
import type { ButtonHTMLAttributes, ReactNode, Ref } from 'react';

export type Treatment = 'default' | 'primary' | 'borderless' | 'destructive';
export type ControlSize = 'regular' | 'small' | 'mini';

export interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  treatment?: Treatment;
  size?: ControlSize;
  ref?: Ref<HTMLButtonElement>;
  children?: ReactNode;
}

export const cx = (...names: (string | false | null | undefined)[]) => names.filter(Boolean).join(' ');

export function buttonClass(treatment: Treatment = 'default', size: ControlSize = 'regular', extra?: string): string {
  return cx(
    'btn',
    treatment !== 'default' && `btn--${treatment}`,
    size !== 'regular' && `btn--${size}`,
    extra,
  );
}

export function Button({ treatment, size, className, type = 'button', ref, ...rest }: ButtonProps) {
  return <button ref={ref} type={type} className={buttonClass(treatment, size, className)} {...rest} />;
}
