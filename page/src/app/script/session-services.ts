// What the editing sessions share across one page: the window's clock, the recovery writer, the
// version keeper, caret memory and the host's stores, made once at boot. The workspace makes its
// script session from these with the parts only it knows (the play, the binder, the error line).
import type { CommandClient } from '../../storage/command-client';
import { RecoverySnapshots } from '../../storage/recovery-snapshots';
import { afterFrameIn, WINDOW_TIMERS, type TimerHost } from '../../storage/timers';
import { whenQuiet } from '../../editor/quiet-time';
import { SAVE_BUCKET_MS, SAVE_QUIET_MS, WritingVersions, type VersionReason } from '../../storage/writing-versions';
import { localCaretMemory, type CaretMemory } from './caret-memory';
import type { ExportRenderers } from '../export-engine/handoff';
import { ScriptSession, type ScriptSessionDeps } from './script-session';

/** What the workspace hands a script session; the rest comes from the page's services. */
export type ScriptWorkspacePort = Omit<
  ScriptSessionDeps,
  'vault' | 'keepVersion' | 'versions' | 'recovery' | 'timers' | 'caretMemory' | 'recoveryFiles' | 'removeStoreFile'
>;

export interface SessionServices {
  readonly timers: TimerHost;
  readonly recovery: RecoverySnapshots;
  readonly versions: WritingVersions;
  readonly caretMemory: CaretMemory;
  keepVersion(playId: string, scriptId: string, reason: VersionReason, content: string, ext?: string): Promise<string>;
  /** The exporters behind the script tools' hand-off, loaded when an export runs. */
  exportRenderers(): Promise<ExportRenderers>;
  /** The open script's session for a workspace. */
  scriptSession(port: ScriptWorkspacePort): ScriptSession;
}

export function createSessionServices(client: CommandClient, win?: Window, timers: TimerHost = WINDOW_TIMERS): SessionServices {
  const recovery = new RecoverySnapshots(client.recovery, timers);
  const versions = new WritingVersions(
    (playId, id, content, ext) => client.versions.snapshot(playId, id, 'save', content, ext),
    SAVE_BUCKET_MS,
    SAVE_QUIET_MS,
    () => timers.now(),
    timers,
  );
  const caretMemory = localCaretMemory(() => {
    try {
      return win?.localStorage ?? null;
    } catch {
      return null;
    }
  });
  const keepVersion = (playId: string, scriptId: string, reason: VersionReason, content: string, ext = 'fountain') =>
    client.versions.snapshot(playId, scriptId, reason, content, ext);
  return {
    timers,
    recovery,
    versions,
    caretMemory,
    keepVersion,
    exportRenderers: async () => (await import('../export-engine/renderers')).exportRenderers(),
    scriptSession: (port) =>
      new ScriptSession({
        ...port,
        vault: client.vault,
        keepVersion,
        versions,
        recovery,
        timers,
        caretMemory,
        recoveryFiles: client.recovery,
        // Once the keys pause, after the frame in flight: steady typing on a long play is not held
        // up by the cards being read again after each of its saves.
        nextTask: win ? () => new Promise<void>((resolve) => void whenQuiet(() => void afterFrameIn(win, resolve, 0))) : undefined,
        removeStoreFile: (playId, rel) => client.playStore.remove(playId, rel),
      }),
  };
}
