// Carries out "When Vorlandine opens": once per launch, walks back into the play the writer left,
// and says how long the launch screen stands: until the play is in place, within its patience.
import { useEffect, useRef, useState } from 'react';
import { loadEditorCode } from '../shell/deferred-loader';
import type { LaunchWalk } from '../workspace/live';
import { IN_PLACE_PATIENCE_MS, LAUNCH_PATIENCE_MS, launchPlay, launchStep, leftOff, openPlay, type LaunchChoice, type LaunchPlay } from './launch';

export interface LaunchInputs<P extends LaunchPlay> {
  booted: boolean;
  practicing: boolean;
  mode: 'picker' | 'workspace';
  root: string | null;
  vaultRoot: string | null;
  plays: readonly P[];
  enterPlay(play: P): Promise<void>;
  /** The open play is read, laid out and where the writer left it. */
  inPlace: boolean;
  settingsLoaded: boolean;
  openAtLaunch: LaunchChoice;
  lastPlay: string | null;
  setLastPlay(id: string | null): void;
  getLastVault(): Promise<string | null>;
  /** The workspace's own walk straight into the play left, when it took one. */
  walkedBack?: LaunchWalk | null;
}

export interface Launch {
  launching: boolean;
  opening: string | null;
}

type Phase = 'waiting' | 'walking' | 'entered' | 'arrived';

export function useOpenAtLaunch<P extends LaunchPlay>(inp: LaunchInputs<P>): Launch {
  const [launchVault, setLaunchVault] = useState<string | null | undefined>(undefined);
  const [phase, setPhase] = useState<Phase>('waiting');
  const [opening, setOpening] = useState<string | null>(null);
  const left = useRef<string | null>(null);
  const shown = useRef(false);
  const enter = useRef(inp.enterPlay);
  enter.current = inp.enterPlay;

  useEffect(() => {
    let live = true;
    inp.getLastVault().then(
      (v) => live && setLaunchVault(v),
      () => live && setLaunchVault(null),
    );
    return () => {
      live = false;
    };
    // Asked once, at mount.
  }, []);

  const current = openPlay(inp.root, inp.vaultRoot, inp.plays);

  // The decision, taken once.
  const step = launchStep({
    booted: inp.booted,
    practicing: inp.practicing,
    playOpen: current !== null || (inp.mode === 'workspace' && inp.root !== null),
    root: inp.root,
    mode: inp.mode,
    vaultRoot: inp.vaultRoot,
    settingsLoaded: inp.settingsLoaded,
    launchVault,
  });
  const choice = step === 'decide' ? launchPlay(inp.openAtLaunch, inp.lastPlay, inp.vaultRoot, launchVault, inp.plays) : null;
  const walkedBack = inp.walkedBack ?? null;
  const walkTitle = walkedBack?.title ?? null;
  const walkDone = walkedBack?.done ?? false;
  useEffect(() => {
    if (phase !== 'waiting' || walkTitle === null) return;
    setPhase(walkDone ? 'entered' : 'walking');
    setOpening(walkTitle);
  }, [phase, walkTitle, walkDone]);
  useEffect(() => {
    if (phase === 'walking' && walkDone) setPhase('entered');
  }, [phase, walkDone]);
  useEffect(() => {
    if (phase !== 'waiting' || step === 'waiting' || walkTitle !== null) return;
    if (!choice) {
      setPhase('arrived');
      return;
    }
    setPhase('walking');
    setOpening(choice.title);
    // The editor's code is fetched while the play's folder is read, not once the workspace is drawn.
    void loadEditorCode().catch(() => undefined);
    void enter.current(choice).finally(() => setPhase((p) => (p === 'walking' ? 'entered' : p)));
  }, [phase, step, choice, walkTitle]);

  // After the walk: arrive once the play is in place or could not be opened, else after the patience.
  const inWorkspace = inp.mode === 'workspace';
  useEffect(() => {
    if (phase !== 'entered') return;
    if (!inWorkspace || inp.inPlace) {
      setPhase('arrived');
      return;
    }
    const timer = setTimeout(() => setPhase('arrived'), IN_PLACE_PATIENCE_MS);
    return () => clearTimeout(timer);
  }, [phase, inWorkspace, inp.inPlace]);

  // The safety net: plays listed and still undecided after the patience is a state nothing expected.
  const undecided = inp.booted && phase === 'waiting';
  useEffect(() => {
    if (!undecided) return;
    const timer = setTimeout(() => setPhase((p) => (p === 'waiting' ? 'arrived' : p)), LAUNCH_PATIENCE_MS);
    return () => clearTimeout(timer);
  }, [undecided]);

  // Whichever play is open is the one the next launch goes back to.
  const { setLastPlay } = inp;
  const openId = current?.id ?? null;
  useEffect(() => {
    if (inp.practicing) return;
    const next = leftOff(openId, left.current, inp.mode, inp.lastPlay);
    left.current = next.left;
    if (next.lastPlay !== undefined) setLastPlay(next.lastPlay);
  }, [openId, inp.mode, inp.lastPlay, inp.practicing, setLastPlay]);

  // The render that finds the walked-into play in place takes the launch screen away: the walk's
  // own end (the play's file listing after it) and an effect after that each cost the writer a
  // frame of the launch screen over a page already drawn. Once gone it stays gone.
  if (phase === 'arrived' || (phase !== 'waiting' && inWorkspace && inp.inPlace)) shown.current = true;

  return { launching: !shown.current, opening };
}
