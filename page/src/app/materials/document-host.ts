// The workspace's side of the sheets' and the outline note's stores, made from the command client
// and the few live cells only the workspace holds.
import type { CommandClient } from '../../storage/command-client';
import type { RefusedSaves } from '../../storage/refused-saves';
import type { SaveProblem } from '../../storage/save-refusal';
import { keepWritingVersion, type WritingVersions } from '../../storage/writing-versions';
import type { SaveStatus } from '../saving/settled';
import type { DocumentScope } from '../saving/scope';
import type { MaterialHost } from './material-sessions';

export interface DocumentHostCells {
  client: Pick<CommandClient, 'versions'>;
  versions: WritingVersions;
  refused: RefusedSaves;
  scope(): DocumentScope;
  bufferGeneration(): number;
  beacon(): void;
  captureRecovery(): void;
  say(message: string | SaveProblem | null): void;
  preserve(name: string): void;
  playFolder(): string;
  changed(): void;
  /** The one status line, as a sheet sets it. */
  status(status: SaveStatus): void;
  /** The script's choice banner is up, or it holds unsaved words: a sheet does not read louder. */
  scriptGate?(): boolean;
  scriptDirty?(): boolean;
  activeRow?(id: string): void;
  baseline?(path: string, content: string): void;
}

export function documentHost(cells: DocumentHostCells): MaterialHost {
  const playId = () => cells.scope().playId;
  const need = () => {
    const id = playId();
    if (id === null) throw new Error('no play open');
    return id;
  };
  return {
    scope: cells.scope,
    bufferGeneration: cells.bufferGeneration,
    beacon: cells.beacon,
    captureRecovery: cells.captureRecovery,
    say: cells.say,
    preserve: cells.preserve,
    refused: cells.refused,
    playFolder: cells.playFolder,
    changed: cells.changed,
    status(status) {
      let shown = status;
      if (cells.scriptGate?.() && (status === 'saved' || status === 'idle')) shown = 'conflict';
      else if (cells.scriptDirty?.() && status !== 'conflict') shown = 'dirty';
      cells.status(shown);
    },
    keepVersion: (id, reason, content) => cells.client.versions.snapshot(need(), id, reason, content, 'md'),
    listVersions: (id) => cells.client.versions.list(need(), id),
    readVersion: (id, name) => cells.client.versions.read(need(), id, name),
    keepWritingVersion: (id, content, before) => void keepWritingVersion(cells.versions, playId(), id, content, 'md', before),
    activeRow: (id) => cells.activeRow?.(id),
    ...(cells.baseline ? { baseline: cells.baseline } : {}),
  };
}
