// Settings: one sheet with the section list down the left and the chosen section's panel beside
// it. The shell owns which section is chosen; each section is a panel in `SECTION_PANELS`, so a
// later panel only adds its entry there.
import { useLayoutEffect, useRef, type KeyboardEvent, type ReactNode } from 'react';
import type { AppInfo } from '../../../storage/records';
import { Button } from '../../../ui/controls/Button';
import { useSystemWords } from '../../../ui/kit-context';
import { tabbables } from '../../../ui/layers/focus';
import { Sheet } from '../../../ui/sheet/Sheet';
import { SETTINGS_SECTIONS, sectionShown, stepSection, type SettingsSection } from './sections';
import './settings.css';

/** What the sections ask of the host: the command client's settings members. */
export interface SettingsHostPort {
  revealPlaysFolder(): Promise<void>;
  openPrivacy(): Promise<void>;
  openLicense(): Promise<void>;
  openSupport(): Promise<void>;
  appInfo(): Promise<AppInfo>;
}

/** What every panel is given. */
export interface SectionProps {
  playsFolder: string | null;
  wherePlaysLive: string;
  onChangePlaysFolder: () => void;
  canReveal: boolean;
  /** The folder's plays, each by the format it names: who a removed format would leave. */
  plays: readonly { title: string; format?: string | null }[];
  /** Close Settings and open the format designer. */
  onOpenDesigner: () => void;
  /** Close Settings (a panel whose action leads elsewhere). */
  onClose: () => void;
  host: SettingsHostPort;
  /** Copy Diagnostics and Send Feedback…, naming the formats the listed plays use. */
  copyDiagnostics: () => void;
  sendFeedback: () => void;
}

export type SectionPanels = Partial<Record<SettingsSection, (props: SectionProps) => ReactNode>>;

export interface SettingsSheetProps extends SectionProps {
  section: SettingsSection;
  onSection: (section: SettingsSection) => void;
  panels: SectionPanels;
}

const tabId = (id: SettingsSection) => `settings-tab-${id}`;

export function SettingsSheet(props: SettingsSheetProps) {
  const { section, onSection, onClose, panels } = props;
  const words = useSystemWords();
  const list = SETTINGS_SECTIONS.filter((s) => panels[s.id]);
  const shown = list.map((s) => s.id);
  const chosen = sectionShown(section, shown);
  const tabs = useRef<HTMLDivElement>(null);
  const panel = useRef<HTMLDivElement>(null);
  const focusTab = useRef(true);

  // On open, and after a step through the list, the chosen tab holds the focus; it runs before
  // the sheet's own first focus, so a screen reader hears where it is.
  useLayoutEffect(() => {
    if (!focusTab.current) return;
    focusTab.current = false;
    tabs.current?.querySelector<HTMLElement>(`#${tabId(chosen)}`)?.focus({ preventScroll: true });
  }, [chosen]);

  // A new section starts at its top.
  useLayoutEffect(() => {
    if (panel.current) panel.current.scrollTop = 0;
  }, [chosen]);

  // A panel with nothing to land on is a stop itself, so its words can be reached and scrolled.
  // Asked after every draw, since a panel may fill in later.
  useLayoutEffect(() => {
    const el = panel.current;
    if (!el) return;
    const stop = tabbables(el).filter((t) => t !== el).length === 0;
    if (stop) el.tabIndex = 0;
    else el.removeAttribute('tabindex');
  });

  const onKeyDown = (e: KeyboardEvent) => {
    const next = stepSection(chosen, e, shown);
    if (!next) return;
    e.preventDefault();
    focusTab.current = true;
    if (next !== chosen) onSection(next);
    else tabs.current?.querySelector<HTMLElement>(`#${tabId(next)}`)?.focus({ preventScroll: true });
  };

  const render = panels[chosen];
  return (
    <Sheet
      title="Settings"
      width={700}
      height={520}
      onClose={onClose}
      footer={
        <>
          <span className="settings-sheet__hint">{`Settings are saved on this ${words.words.machine}, not in your plays.`}</span>
          <span className="sheet__spacer" />
          <Button treatment="primary" onClick={onClose}>
            Done
          </Button>
        </>
      }
    >
      <div className="settings-sheet">
        <div ref={tabs} className="settings-sheet__list" role="tablist" aria-orientation="vertical" aria-label="Settings sections" onKeyDown={onKeyDown}>
          {list.map((s) => (
            <button
              key={s.id}
              id={tabId(s.id)}
              type="button"
              role="tab"
              aria-selected={s.id === chosen}
              aria-controls="settings-panel"
              tabIndex={s.id === chosen ? 0 : -1}
              className="settings-sheet__tab"
              onClick={() => onSection(s.id)}
            >
              {s.label}
            </button>
          ))}
        </div>
        <div ref={panel} id="settings-panel" className="settings-sheet__panel" role="tabpanel" aria-labelledby={tabId(chosen)}>
          {render ? render(props) : null}
        </div>
      </div>
    </Sheet>
  );
}
