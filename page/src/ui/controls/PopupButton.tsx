// The page's replacement for every native select: a button that opens a menu of radio rows.
import { useRef, type ReactNode, type KeyboardEvent } from 'react';
import { ChevronDownIcon, UpDownIcon } from '../icons/icons';
import { Menu, useMenu } from '../menu/Menu';
import type { MenuEntry } from '../menu/types';
import { buttonClass, cx, type ButtonProps, type Treatment } from './Button';

export interface PopupOption<V extends string = string> {
  value: V;
  label: ReactNode;
  hint?: string;
  disabled?: boolean;
  /** A group heading drawn above the first option that carries it. */
  section?: string;
  /** The words for type-select and the name, when the label is not plain text. */
  text?: string;
}

export interface PopupButtonProps<V extends string> {
  options: PopupOption<V>[];
  value: V | null;
  onChange: (value: V) => void;
  label: string;
  menuId?: string;
  size?: 'small' | 'mini';
  flat?: boolean;
  width?: number;
  menuWidth?: number;
  disabled?: boolean;
  className?: string;
  title?: string;
}

const optionText = (o: PopupOption) => o.text ?? (typeof o.label === 'string' ? o.label : '');

export function PopupButton<V extends string>(props: PopupButtonProps<V>) {
  const { options, value, onChange, label, menuId, size = 'small', flat, width, menuWidth = 186, disabled, className, title } = props;
  const menu = useMenu();
  const button = useRef<HTMLButtonElement>(null);
  const current = options.find((o) => o.value === value);
  const text = current ? optionText(current) : '';
  const entries: MenuEntry[] = [];
  let section: string | undefined;
  for (const o of options) {
    if (o.section !== undefined && o.section !== section) entries.push({ kind: 'section', label: o.section });
    section = o.section;
    entries.push({
      id: menuId ? `${menuId}:${o.value}` : undefined,
      label: o.label,
      text: o.text,
      hint: o.hint,
      disabled: o.disabled,
      radio: true,
      checked: o.value === value,
      onSelect: () => onChange(o.value),
    });
  }
  const open = () => button.current && menu.openFrom(button.current);
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
      e.preventDefault();
      open();
    }
  };
  return (
    <>
      <button
        ref={button}
        type="button"
        className={cx(flat ? 'popup popup--flat' : buttonClass('default', size, 'popup'), className)}
        style={width ? { width } : undefined}
        aria-haspopup="menu"
        aria-expanded={menu.open}
        aria-label={text ? `${label}: ${text}` : label}
        title={title}
        disabled={disabled}
        onClick={open}
        onKeyDown={onKeyDown}
      >
        <span className="popup__label">{current?.label ?? ''}</span>
        <span className="popup__badge" aria-hidden="true">
          {flat ? <ChevronDownIcon size={9} /> : <UpDownIcon size={9} />}
        </span>
      </button>
      {menu.anchor ? (
        <Menu anchor={menu.anchor} entries={entries} onClose={menu.close} width={menuWidth} label={label} start="checked" />
      ) : null}
    </>
  );
}

export interface PullDownButtonProps {
  label: ReactNode;
  entries: MenuEntry[];
  treatment?: Treatment;
  size?: ButtonProps['size'];
  menuWidth?: number;
  onPrimary?: () => void;
  disabled?: boolean;
  align?: 'start' | 'end';
  /** The menu's name when the label is not plain text. */
  menuLabel?: string;
}

/** A button with a divider and a chevron; with a primary action, only the chevron opens the menu. */
export function PullDownButton(props: PullDownButtonProps) {
  const { label, entries, treatment, size, menuWidth, onPrimary, disabled, align = 'start' } = props;
  const menu = useMenu();
  const whole = useRef<HTMLSpanElement>(null);
  const open = () => whole.current && menu.openFrom(whole.current, align);
  const name = props.menuLabel ?? (typeof label === 'string' ? label : '');
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      open();
    }
  };
  return (
    <>
      <span ref={whole} className={cx(buttonClass(treatment, size, 'pulldown'), disabled && 'is-disabled')}>
        {onPrimary ? (
          <>
            <button type="button" className="pulldown__primary" disabled={disabled} onClick={onPrimary} onKeyDown={onKeyDown}>
              {label}
            </button>
            <button
              type="button"
              className="pulldown__chevron"
              aria-label={`More ${name}`.trim()}
              aria-haspopup="menu"
              aria-expanded={menu.open}
              disabled={disabled}
              tabIndex={-1}
              onClick={open}
            >
              <ChevronDownIcon size={9} />
            </button>
          </>
        ) : (
          <button
            type="button"
            className="pulldown__primary pulldown__whole"
            aria-haspopup="menu"
            aria-expanded={menu.open}
            disabled={disabled}
            onClick={open}
            onKeyDown={onKeyDown}
          >
            {label}
            <span className="pulldown__divider" aria-hidden="true" />
            <ChevronDownIcon size={9} />
          </button>
        )}
      </span>
      {menu.anchor ? <Menu anchor={menu.anchor} entries={entries} onClose={menu.close} width={menuWidth} label={name} /> : null}
    </>
  );
}
