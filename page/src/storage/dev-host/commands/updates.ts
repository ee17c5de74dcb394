// The update track's state; a restart into an update waits for no unsaved words.
import type { DevState } from '../state';
import { command, O, type Domain } from '../table';

// N.N.N or N.N.N-beta.N, each N of one to six digits: the versions with release notes.
function isReleaseVersion(v: string): boolean {
  return /^\d{1,6}\.\d{1,6}\.\d{1,6}(-beta\.\d{1,6})?$/.test(v);
}

export function updateCommands(s: DevState): Domain {
  let updateState: Record<string, unknown> = { kind: 'unconfigured' };
  let restartWaiting: (() => void) | null = null;
  return {
    commands: {
      update_state: command([], () => updateState),
      update_check: command([], () => ({ kind: 'unconfigured' })),
      update_restart: command([], () => {
        if (s.dirty) return { kind: 'unsaved' };
        if (updateState.kind !== 'ready') return { kind: 'notReady' };
        return new Promise((_ok, refuse) => {
          restartWaiting = () => refuse('Test replacement refused');
        });
      }),
      // Opens nothing here; a version without notes is refused as the program refuses it.
      update_release_notes: command([['version', O]], (a) => {
        const version = a.version;
        if (typeof version === 'string' && !isReleaseVersion(version)) throw `"${version}" is not a version`;
        return null;
      }),
    },
    hooks: {
      mockUpdate: (finish?: boolean) => {
        if (finish) {
          const w = restartWaiting;
          restartWaiting = null;
          w?.();
          return;
        }
        updateState = { kind: 'ready', version: '9.9.9', notes: null, publishedAt: null };
        s.emit('updates://state', updateState);
      },
      mockUpdateState: (next: Record<string, unknown>) => {
        updateState = next;
        s.emit('updates://state', next);
      },
      mockUpdateHeld: () => restartWaiting !== null,
    },
  };
}
