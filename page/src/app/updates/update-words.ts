// What the page says about updates, and the small rules about tracks. Pure.
import type { UpdateState } from '../../storage/records';

export const UPDATE_TRACKS = ['stable', 'beta', 'alpha'] as const;
export type UpdateTrack = (typeof UPDATE_TRACKS)[number];

export const TRACK_LABELS: Record<UpdateTrack, string> = { stable: 'Stable', beta: 'Beta', alpha: 'Alpha' };
const SPEED: Record<UpdateTrack, number> = { stable: 0, beta: 1, alpha: 2 };
export const INTEL_TRACK_NOTE = 'Each new release. Test versions are made for Macs with Apple silicon only.';

/** The tracks the writer may choose, slowest first. */
export function offeredTracks(built: readonly string[] | null, current: string, hasKey: boolean): UpdateTrack[] {
  return UPDATE_TRACKS.filter(
    (t) => (built === null || built.includes(t)) && (t !== 'alpha' || hasKey || current === 'alpha'),
  );
}

export function stableOnly(built: readonly string[] | null): boolean {
  return built !== null && built.length === 1;
}

export function trackOfVersion(version: string): UpdateTrack {
  if (/^\d+\.\d+\.\d+-alpha\.\d+$/.test(version)) return 'alpha';
  if (/^\d+\.\d+\.\d+-beta\.\d+$/.test(version)) return 'beta';
  return 'stable';
}

export function slowerTrackNote(track: UpdateTrack, version: string | null): string | null {
  if (version === null || SPEED[trackOfVersion(version)] <= SPEED[track]) return null;
  return `Vorlandine never installs an older version, so ${TRACK_LABELS[track]} updates install once one is newer than ${version}.`;
}

export type RestartResult = 'unsaved' | 'notReady' | 'installing' | { failed: string };

export function restartProblem(result: RestartResult): string {
  if (result === 'unsaved') return 'Your latest changes haven’t finished saving, so Vorlandine didn’t restart. Try again in a moment.';
  if (result === 'notReady') return 'There’s no downloaded update to install yet.';
  if (result === 'installing') return 'Vorlandine is already installing the update.';
  return `The update couldn’t be installed: ${result.failed}`;
}

const num = (v: unknown): number | null => (typeof v === 'number' && Number.isFinite(v) ? v : null);
const str = (v: unknown): string => (typeof v === 'string' ? v : '');

/** The local time of a millisecond count: the weekday in full, the hour, the minutes as two digits. */
export function whenOf(ms: unknown, locale?: string): string {
  const at = num(ms);
  if (at === null) return '';
  return new Intl.DateTimeFormat(locale, { weekday: 'long', hour: 'numeric', minute: '2-digit' }).format(new Date(at));
}

/** The sentence for Settings › Updates. */
export function describeUpdates(
  state: UpdateState,
  version: string | null,
  storeName = 'the Microsoft Store',
  locale?: string,
): string {
  const self = version === null ? 'This version' : `Vorlandine ${version}`;
  switch (state.kind) {
    case 'idle': return `${self}.`;
    case 'unconfigured': return `${self}. This copy can’t check for updates.`;
    case 'unavailable': return `${self}. Updates for this copy come from ${storeName}.`;
    case 'checking': return 'Checking for updates…';
    case 'upToDate': return `${self} is up to date. Checked ${whenOf(state.checkedAt, locale)}.`;
    case 'downloading': {
      const total = num(state.total);
      const received = num(state.received) ?? 0;
      const pct = total ? ` ${Math.round((received / total) * 100)}%` : '';
      return `Downloading Vorlandine ${str(state.version)}…${pct}`;
    }
    case 'ready': return `Vorlandine ${str(state.version)} is ready to install.`;
    case 'installing': return `Installing Vorlandine ${str(state.version)}…`;
    case 'failed':
      switch (state.reason) {
        case 'offline': return `Couldn’t connect to check for updates. Tried ${whenOf(state.checkedAt, locale)}.`;
        case 'noKey': return `${self}. Alpha needs a key, so this copy didn’t check for updates.`;
        case 'signature': return 'An update failed Vorlandine’s security check and was discarded. Nothing was installed.';
        default: return `Couldn’t check for updates: ${str(state.message)}`;
      }
    default: return `${self}.`;
  }
}

/** Whether a state is one that `announceUpdates` speaks. */
export function spoken(state: UpdateState): boolean {
  return state.kind !== 'checking' && state.kind !== 'idle' && state.kind !== 'downloading';
}
