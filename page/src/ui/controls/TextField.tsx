// The kit's single-line text field: the same height and frame as a button, a monospaced face for
// codes and ranges, and an invalid state that is said (aria-invalid) as well as drawn.
import type { InputHTMLAttributes, Ref } from 'react';
import { cx, type ControlSize } from './Button';

export interface TextFieldProps extends Omit<InputHTMLAttributes<HTMLInputElement>, 'size'> {
  size?: ControlSize;
  mono?: boolean;
  invalid?: boolean;
  ref?: Ref<HTMLInputElement>;
}

export function TextField({ size = 'small', mono, invalid, className, type = 'text', ref, ...rest }: TextFieldProps) {
  return (
    <input
      ref={ref}
      type={type}
      className={cx('field', size !== 'regular' && `field--${size}`, mono && 'field--mono', invalid && 'is-invalid', className)}
      aria-invalid={invalid ? true : undefined}
      spellCheck={mono ? false : undefined}
      autoComplete="off"
      {...rest}
    />
  );
}
