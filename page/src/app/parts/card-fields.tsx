// The fields a card and an outline row share: text that follows the stored value until the writer
// types and hands over only a real change, and the colour popup.
import { useEffect, useRef, useState, type CSSProperties, type ChangeEvent } from 'react';
import { PopupButton } from '../../ui/controls/PopupButton';
import type { CardColor } from '../../workspace/play-file';
import { CARD_COLOR_NAMES, colorName } from '../../workspace/scene-cards';

export interface FieldDraft {
  value: string;
  onChange(e: ChangeEvent<HTMLTextAreaElement>): void;
  onBlur(): void;
}

/**
 * The stored value shows (also when it changes from outside) until the writer types; leaving the
 * field hands over the typed text only when it differs from the stored value. A handed-over text
 * stays on screen until its answer arrives.
 */
export function useFieldDraft(stored: string, commit: (text: string) => unknown): FieldDraft {
  const [draft, setDraft] = useState<string | null>(null);
  const [sent, setSent] = useState<string | null>(null);
  // A field taken away with the keyboard in it (the view switched) hears no blur: what it held is kept all the same.
  const held = useRef({ draft, stored, commit });
  held.current = { draft, stored, commit };
  useEffect(
    () => () => {
      const { draft: typed, stored: was, commit: keep } = held.current;
      if (typed !== null && typed !== was) void Promise.resolve(keep(typed)).catch(() => undefined);
    },
    [],
  );
  return {
    value: draft ?? sent ?? stored,
    onChange: (e) => setDraft(e.target.value),
    onBlur: () => {
      const typed = draft;
      setDraft(null);
      if (typed === null || typed === stored) return;
      setSent(typed);
      void Promise.resolve(commit(typed))
        .catch(() => undefined)
        .finally(() => setSent((now) => (now === typed ? null : now)));
    },
  };
}

const known = (color: unknown): (typeof CARD_COLOR_NAMES)[number] => CARD_COLOR_NAMES.find((c) => c.id === color) ?? CARD_COLOR_NAMES[0]!;

/** The colour's two theme values, for the stylesheet to pick from. */
export function colorStyle(color: unknown): CSSProperties {
  const c = known(color);
  return { ['--card-color' as string]: c.light ?? 'transparent', ['--card-color-dark' as string]: c.dark ?? 'transparent' };
}

export function Swatch({ color }: { color: unknown }) {
  const c = known(color);
  return <span className={c.light ? 'card-swatch' : 'card-swatch card-swatch--none'} style={colorStyle(c.id)} aria-hidden="true" />;
}

export function ColorPopup({ color, name, onChange, disabled }: { color: unknown; name: string; onChange(color: CardColor): void; disabled?: boolean }) {
  const options = CARD_COLOR_NAMES.map((c) => ({
    value: c.id,
    text: c.name,
    label: (
      <span className="card-color-option">
        <Swatch color={c.id} />
        {c.name}
      </span>
    ),
  }));
  const value = known(color).id;
  return (
    <PopupButton
      options={options}
      value={value}
      onChange={onChange}
      label={`Color \u2014 ${name}`}
      title={colorName(color)}
      size="mini"
      flat
      disabled={disabled}
      menuWidth={170}
    />
  );
}
