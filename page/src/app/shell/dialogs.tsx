// The pieces the shell places around the work: the shortcuts overlay, Go to Scene, the sheet of
// a damaged play file, the launch screen and the Help section's words.
import { useEffect, useMemo, useRef, useState } from 'react';
import { Button } from '../../ui/controls/Button';
import { AppMarkIcon } from '../../ui/icons/app-mark';
import { useKeys } from '../../ui/kit-context';
import { Menu } from '../../ui/menu/Menu';
import type { MenuEntry } from '../../ui/menu/types';
import { Sheet } from '../../ui/sheet/Sheet';
import { announce } from '../../ui/announce/announce';
import { openFeedback } from '../../ui/focus/openers';
import { GROUPS, goToSceneRows, LEADER_ROWS, scenesFoundWords, SHORTCUTS, type SceneRow } from './keyboard/shortcuts';

export function ShortcutList() {
  const keys = useKeys();
  return (
    <div className="shortcut-list">
      {GROUPS.map((g) => (
        <section key={g} className="shortcut-list__group">
          <h3>{g}</h3>
          <dl>
            {SHORTCUTS.filter((s) => s.group === g).map((s) => (
              <div key={s.what} className="shortcut-list__row">
                <dt>
                  <kbd>{keys.keys(s.keys)}</kbd>
                </dt>
                <dd>{s.what}</dd>
              </div>
            ))}
          </dl>
        </section>
      ))}
      <section className="shortcut-list__group">
        <h3>Element menu: ; then a key</h3>
        <dl>
          {LEADER_ROWS.map((r) => (
            <div key={r.key} className="shortcut-list__row">
              <dt>
                <kbd className="key-badge">{r.key.toUpperCase()}</kbd>
              </dt>
              <dd>{r.label}</dd>
            </div>
          ))}
        </dl>
      </section>
    </div>
  );
}

export function ShortcutsOverlay({ onClose }: { onClose: () => void }) {
  return (
    <Sheet
      title="Keyboard Shortcuts"
      floating
      width={760}
      onClose={onClose}
      footer={
        <>
          <span className="sheet__spacer" />
          <Button treatment="primary" onClick={onClose}>
            Done
          </Button>
        </>
      }
    >
      <ShortcutList />
    </Sheet>
  );
}

export function GoToScene(props: { cards: SceneRow[]; scenePages: ReadonlyMap<number, { first: number; count: number }>; onPick: (ordinal: number) => void; onClose: () => void }) {
  const { cards, scenePages, onPick, onClose } = props;
  const [query, setQuery] = useState('');
  const rows = useMemo(() => goToSceneRows(cards, scenePages, query), [cards, scenePages, query]);
  const count = rows.length;
  const words = scenesFoundWords(rows);
  const said = useRef(false);
  useEffect(() => {
    if (!said.current && query === '') {
      said.current = true;
      return;
    }
    const t = setTimeout(() => announce(words), 200);
    return () => clearTimeout(t);
  }, [query, count, words]);
  const entries: MenuEntry[] = rows.map((r) =>
    r.kind === 'section'
      ? { kind: 'section', label: r.label }
      : r.kind === 'hint'
        ? { kind: 'hint', label: r.label }
        : { id: r.id, label: r.label, text: r.name, ...(r.hint ? { hint: r.hint } : {}), onSelect: () => onPick(r.ordinal) },
  );
  const x = Math.round(window.innerWidth / 2) - 150;
  return (
    <Menu
      anchor={{ kind: 'point', x, y: 96 }}
      entries={entries}
      width={320}
      label="Scenes"
      onClose={onClose}
      search={{ value: query, onChange: setQuery, label: 'Filter scenes' }}
    />
  );
}

export function RawPlaySheet(props: { play: string; text: string | null; message: string; onClose: () => void; onRetry: () => void; onReveal: () => void }) {
  const { play, text, message, onClose, onRetry, onReveal } = props;
  const area = useRef<HTMLTextAreaElement>(null);
  useEffect(() => {
    area.current?.focus();
    area.current?.select();
  }, [text, message]);
  return (
    <Sheet
      title={play}
      width={640}
      labelledBy="raw-play-title"
      onClose={onClose}
      footer={
        <>
          <Button onClick={onReveal}>Show in Folder</Button>
          <span className="sheet__spacer" />
          <Button onClick={onClose}>Close</Button>
          <Button treatment="primary" onClick={onRetry}>
            Try Again
          </Button>
        </>
      }
    >
      <p id="raw-play-message">{`${message} Show in Folder opens the location of the original file.`}</p>
      {text !== null ? <textarea ref={area} className="raw-play__text" readOnly aria-label="Original play file" aria-describedby="raw-play-message" value={text} /> : null}
    </Sheet>
  );
}

export const LAUNCH_CARD_DELAY_MS = 1000;

export function LaunchScreen({ play }: { play: string | null }) {
  return (
    <div className="launch-screen" aria-busy="true">
      <div className="launch-screen__strip" data-drag-region="" />
      <div className="launch-screen__card" style={{ animationDelay: `${LAUNCH_CARD_DELAY_MS}ms` }}>
        <AppMarkIcon size={64} />
        <p>{play ? `Opening \u201c${play}\u201d…` : 'Opening your plays…'}</p>
      </div>
    </div>
  );
}

export function HelpContent({ onOpen }: { onOpen: () => void }) {
  return (
    <div className="help-content">
      <p>
        Six short tutorials write one practice play. The guide appears where you work and tells you as you go. Send Feedback lets you share an idea, ask a
        question, or tell us what could be better.
      </p>
      <div className="help-content__buttons">
        <Button onClick={onOpen}>Open Help &amp; Tutorials</Button>
        <Button onClick={() => openFeedback()}>Send Feedback…</Button>
      </div>
    </div>
  );
}
