// The recovery panel: exactly what recovering would change in the script, read once when the
// panel opens, so the writer compares against what they saw when they asked. Enter never rewrites
// the script: no button is the default.
import { useMemo, useState } from 'react';
import { readableLine } from '../../comments';
import { compactDiff, diffLines, type DiffLine } from '../../review';
import { Button } from '../../ui/controls/Button';
import { Sheet } from '../../ui/sheet/Sheet';
import type { RecoveryOffer } from '../script/recovery-review';
import './recovery-panel.css';

export interface RecoveryPanelProps {
  offer: RecoveryOffer;
  currentScriptText: () => string;
  onRecover: () => Promise<boolean>;
  onDiscard: () => Promise<void>;
  onClose: () => void;
  /** The clock "today" is read by. */
  now?: () => number;
}

const sameLocalDay = (a: Date, b: Date) => a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();

export function recoveredWhen(savedAt: string, now: number): string {
  const at = new Date(savedAt);
  const time = new Intl.DateTimeFormat(undefined, { hour: 'numeric', minute: '2-digit' }).format(at);
  if (sameLocalDay(at, new Date(now))) return `today at ${time}`;
  const date = new Intl.DateTimeFormat(undefined, { month: 'short', day: 'numeric' }).format(at);
  return `${date} at ${time}`;
}

export function RecoveryPanel({ offer, currentScriptText, onRecover, onDiscard, onClose, now = Date.now }: RecoveryPanelProps) {
  // Read once: the comparison must not move while the writer reads it.
  const [current] = useState(currentScriptText);
  const [busy, setBusy] = useState(false);
  const lines = useMemo(() => diffLines(current, offer.words), [current, offer.words]);
  const added = lines.filter((l) => l.kind === 'add').length;
  const removed = lines.filter((l) => l.kind === 'del').length;
  const shown = useMemo(() => compactDiff(lines, 2), [lines]);

  const run = async (action: () => Promise<boolean>) => {
    setBusy(true);
    try {
      if (await action()) onClose();
    } finally {
      setBusy(false);
    }
  };

  return (
    <Sheet
      title="Unsaved Changes"
      subtitle={`${offer.title} \u00B7 from ${recoveredWhen(offer.savedAt, now())}`}
      width={720}
      height={480}
      onClose={onClose}
      footer={
        <>
          <span className="recovery-panel__hint">Discarded changes stay in Versions.</span>
          <Button disabled={busy} onClick={() => void run(async () => (await onDiscard(), true))}>
            Discard
          </Button>
          <Button disabled={busy} onClick={onClose}>
            Not Now
          </Button>
          <Button treatment="primary" disabled={busy} onClick={() => void run(onRecover)}>
            Recover These Changes
          </Button>
        </>
      }
    >
      <p>
        Vorlandine closed before these changes were saved. Recover puts them back into the script; what the script says now is kept in Versions
        first.
      </p>
      <p className="recovery-panel__counts">{`+${added} \u2212${removed}`}</p>
      {added + removed === 0 ? (
        <p>The script already says the same thing — there is nothing to put back.</p>
      ) : (
        <div className="recovery-panel__diff" role="region" aria-label="What Recover would change" tabIndex={0}>
          {shown.map((line, i) => (
            <DiffRow key={i} line={line} />
          ))}
        </div>
      )}
    </Sheet>
  );
}

function DiffRow({ line }: { line: DiffLine }) {
  if (line.kind === 'skip') return <div className="recovery-panel__skip">{`\u22EF ${line.count} unchanged lines \u22EF`}</div>;
  const mark = line.kind === 'add' ? 'added' : line.kind === 'del' ? 'removed' : 'unchanged';
  // The Fountain text as a writer reads it: no marker notes, a comment's words set apart.
  const pieces = readableLine(line.text);
  return (
    <div className={`recovery-panel__line recovery-panel__line--${mark}`} data-change={mark}>
      {pieces.length === 0
        ? ' '
        : pieces.map((p, i) =>
            p.comment ? (
              <span key={i} className="recovery-panel__comment" data-comment="">
                {p.text}
              </span>
            ) : (
              p.text
            ),
          )}
    </div>
  );
}
