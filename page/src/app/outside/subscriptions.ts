// The workspace's ears while it is mounted: the watcher's events to the judge, the watcher's
// health and the window's return to the revalidation, and the page's own landed writes to the
// Changes baselines, so that the writer's saves are never recorded as outside changes.
import type { StoreIo } from './changes-store';
import { openChanges } from './changes-store';
import { errorText } from '../../storage/error-text';
import type { OwnWrites } from '../../storage/own-writes';
import type { ConflictCopyEvent, ExternalChangeEvent, WatchHealth } from '../../storage/records';
import { isReviewable } from './classify';
import type { OutsideJudge } from './judge';
import type { Revalidation } from './revalidation';

type Unlisten = () => void;

export interface OutsideEars {
  onExternalChange(cb: (change: ExternalChangeEvent) => void): Promise<Unlisten>;
  onConflictCopy(cb: (copy: ConflictCopyEvent) => void): Promise<Unlisten>;
  onWatcherHealth(cb: (health: WatchHealth) => void): Promise<Unlisten>;
}

export interface OutsideMount {
  ears: OutsideEars;
  judge: OutsideJudge;
  revalidation: Revalidation;
  root(): string | null;
  onPlaysScreen(): boolean;
  say(text: string): void;
  ownWrites?: Pick<OwnWrites, 'onOwnWrite'>;
  store?: StoreIo;
  /** The window and its document; none in tests that drive the judge alone. */
  win?: Pick<Window, 'addEventListener' | 'removeEventListener'> | null;
  doc?: Pick<Document, 'addEventListener' | 'removeEventListener' | 'visibilityState'> | null;
}

export const watchFailedText = (failure: unknown) => `Vorlandine couldn't watch the folder for changes made outside: ${errorText(failure)}`;

/** Subscribes everything; the answer unsubscribes it all, including listeners whose handle comes late. */
export function mountOutside(m: OutsideMount): () => void {
  let live = true;
  let saidFailure = false;
  m.revalidation.resume();
  const handles: Unlisten[] = [];
  const keep = (subscribing: Promise<Unlisten>) => {
    subscribing.then(
      (unlisten) => {
        // Torn down before the subscription answered: otherwise each leaked listener would run
        // the judge, and its play file read, once more per change.
        if (!live) unlisten();
        else handles.push(unlisten);
      },
      (failure: unknown) => {
        if (!live || saidFailure) return;
        saidFailure = true;
        m.say(watchFailedText(failure));
      },
    );
  };
  keep(m.ears.onExternalChange((change) => void m.judge.handleExternalChange(change)));
  keep(m.ears.onConflictCopy((copy) => m.judge.handleConflictCopy(copy)));
  keep(
    m.ears.onWatcherHealth((health) => {
      if (health?.root === m.root()) void m.revalidation.run();
    }),
  );

  const stopFollowing = m.ownWrites?.onOwnWrite((write) => {
    if (m.store && isReviewable(write.rel)) void openChanges(write.playId, m.store).writeBaseline(write.rel, write.content);
  });

  const comeBack = () => {
    if (m.onPlaysScreen()) m.judge.lookForPlaysSoon();
    void m.revalidation.run();
  };
  const visible = () => {
    if (m.doc?.visibilityState === 'visible') void m.revalidation.run();
  };
  m.win?.addEventListener('focus', comeBack);
  m.doc?.addEventListener('visibilitychange', visible);

  return () => {
    live = false;
    for (const unlisten of handles.splice(0)) unlisten();
    stopFollowing?.();
    m.win?.removeEventListener('focus', comeBack);
    m.doc?.removeEventListener('visibilitychange', visible);
    m.revalidation.stop();
    m.judge.cancel();
  };
}
