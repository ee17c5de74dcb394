// Switch, check box and radio: buttons with the matching role, so every one reads its state.
import type { ReactNode } from 'react';
import { CheckIcon } from '../icons/icons';
import { cx } from './Button';

interface ToggleProps {
  on: boolean;
  onChange: (next: boolean) => void;
  label: ReactNode;
  disabled?: boolean;
  describedBy?: string;
}

/** `name` is what the switch is called when it says more than its visible label. */
export function Switch({ on, onChange, label, mini, disabled, describedBy, name }: ToggleProps & { mini?: boolean; name?: string }) {
  return (
    <label className={cx('toggle', disabled && 'is-disabled')}>
      <button
        type="button"
        role="switch"
        aria-checked={on}
        aria-label={name}
        aria-describedby={describedBy}
        disabled={disabled}
        className={cx('switch', mini && 'switch--mini', on && 'is-on')}
        onClick={() => onChange(!on)}
      >
        <span className="switch__knob" />
      </button>
      <span className="toggle__label">{label}</span>
    </label>
  );
}

export function Checkbox({ on, onChange, label, disabled, describedBy }: ToggleProps) {
  return (
    <label className={cx('toggle', disabled && 'is-disabled')}>
      <button
        type="button"
        role="checkbox"
        aria-checked={on}
        aria-describedby={describedBy}
        disabled={disabled}
        className={cx('checkbox', on && 'is-on')}
        onClick={() => onChange(!on)}
      >
        {/* Kept in place while off: a click whose target left the page would reach the label too and toggle back. */}
        <span className="checkbox__tick" aria-hidden="true">
          <CheckIcon size={9} />
        </span>
      </button>
      <span className="toggle__label">{label}</span>
    </label>
  );
}

export function Radio({ on, onChange, label, disabled }: Omit<ToggleProps, 'describedBy'>) {
  return (
    <label className={cx('toggle', disabled && 'is-disabled')}>
      <button
        type="button"
        role="radio"
        aria-checked={on}
        disabled={disabled}
        className={cx('radio', on && 'is-on')}
        onClick={() => onChange(true)}
      >
        <span className="radio__dot" />
      </button>
      <span className="toggle__label">{label}</span>
    </label>
  );
}
