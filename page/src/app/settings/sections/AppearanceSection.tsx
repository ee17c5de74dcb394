// Appearance: the interface's text size, its accent colour, and light or dark.
import { useRef, type KeyboardEvent } from 'react';
import { ACCENTS } from '../../../ui/appearance/accent';
import { Chip } from '../../../ui/controls/labels';
import { PopupButton } from '../../../ui/controls/PopupButton';
import { CheckIcon } from '../../../ui/icons/icons';
import { useSystemWords } from '../../../ui/kit-context';
import { useSettings, useSettingsStore } from '../../../ui/settings/settings-context';
import type { AccentId, AppearanceChoice } from '../../../storage/settings';
import { useSystemAccent } from '../appearance';
import { Group, Note, Row, SectionBody } from '../../parts/settings-layout';

const SIZES = [100, 125, 150, 175, 200];

/** The sizes offered: the five steps, and the stored size among them when it is none of them. */
export function textSizes(current: number): number[] {
  return [...new Set([...SIZES, current])].sort((a, b) => a - b);
}

/** The accent an arrow, Home or End moves to from `current`, or null for another key. */
export function stepAccent(current: AccentId, key: string): AccentId | null {
  const ids = ACCENTS.map((a) => a.id);
  const at = Math.max(0, ids.indexOf(current));
  if (key === 'ArrowRight' || key === 'ArrowDown') return ids[(at + 1) % ids.length]!;
  if (key === 'ArrowLeft' || key === 'ArrowUp') return ids[(at - 1 + ids.length) % ids.length]!;
  if (key === 'Home') return ids[0]!;
  if (key === 'End') return ids[ids.length - 1]!;
  return null;
}

export function AppearanceSection() {
  const settings = useSettings();
  const store = useSettingsStore();
  const words = useSystemWords();
  const systemColour = useSystemAccent();
  const swatches = useRef<HTMLDivElement>(null);
  const follow = words.followSystem;
  const chosen = ACCENTS.find((a) => a.id === settings.accent) ?? ACCENTS[0]!;

  const choose = (id: AccentId, focus: boolean) => {
    store.update({ accent: id });
    if (focus) swatches.current?.querySelector<HTMLElement>(`[data-accent-id="${id}"]`)?.focus();
  };
  const onKeyDown = (e: KeyboardEvent) => {
    if (e.altKey || e.ctrlKey || e.metaKey || e.shiftKey) return;
    const next = stepAccent(settings.accent, e.key);
    if (!next) return;
    e.preventDefault();
    choose(next, true);
  };

  return (
    <SectionBody title="Appearance">
      <Group label="Text">
        <Row label="Text size">
          <PopupButton
            label="Text size"
            options={textSizes(settings.interfaceTextSize).map((n) => ({ value: String(n), label: `${n}%` }))}
            value={String(settings.interfaceTextSize)}
            onChange={(v) => store.update({ interfaceTextSize: Number(v) })}
          />
        </Row>
        <Note id="settings-text-size-note">
          Applies to menus, panels and buttons. The pages you write on keep their size; to enlarge them, choose View › Zoom In.
        </Note>
      </Group>
      <Group label="Accent color">
        <div ref={swatches} className="accent-swatches" role="radiogroup" aria-label="Accent color" aria-describedby="settings-accent-note" onKeyDown={onKeyDown}>
          {ACCENTS.map((a) => {
            const name = words.accentName(a);
            const on = a.id === settings.accent;
            const colour = a.id === 'system' && systemColour ? systemColour : a.swatch;
            return (
              <button
                key={a.id}
                type="button"
                role="radio"
                aria-checked={on}
                aria-label={name}
                title={name}
                data-accent-id={a.id}
                tabIndex={on ? 0 : -1}
                className={['accent-swatch', on ? 'is-on' : ''].filter(Boolean).join(' ')}
                style={{ background: colour }}
                onClick={() => choose(a.id, false)}
              >
                {on ? <CheckIcon size={12} /> : null}
              </button>
            );
          })}
        </div>
        <p className="accent-swatches__name">
          {words.accentName(chosen)} {chosen.id === 'gilt' ? <Chip tiny>Default</Chip> : null}
        </p>
        <Note id="settings-accent-note">
          {'Used for selections, switches, links and the text cursor.'}
          {settings.accent === 'system' ? ` ${follow} uses the accent color from ${words.accentSettings}, adjusted where needed so text stays readable.` : ''}
        </Note>
      </Group>
      <Group label="Light and dark">
        <Row label="Appearance">
          <PopupButton<AppearanceChoice>
            label="Appearance"
            options={[
              { value: 'system', label: follow },
              { value: 'light', label: 'Light' },
              { value: 'dark', label: 'Dark' },
            ]}
            value={settings.appearance}
            onChange={(v) => store.update({ appearance: v })}
          />
        </Row>
        <Note>In Dark, the pages you write on turn dark too. What you export or print is unchanged.</Note>
      </Group>
    </SectionBody>
  );
}
