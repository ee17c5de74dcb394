// The page's answer to a quit: it says at once that it heard, lets the workspace settle, and lets
// the program go only when every word is on disk or kept. Words that can be kept nowhere, or a
// settle past ten seconds, hold the quit and put the question to the writer.
import { useEffect, useRef, useState } from 'react';
import type { SaveProblem } from '../../storage/save-refusal';
import { useServices } from '../services/services';
import type { QuitSettled } from '../saving/settled';

export const SETTLE_WITHIN_MS = 10_000;


export type QuitHold = { kind: 'not-kept'; lost: string[]; problem: SaveProblem | null } | { kind: 'still-saving' };

export interface QuitChannel {
  heard(id: number): Promise<void>;
  settled(id: number, go: boolean): Promise<void>;
  now(): Promise<void>;
}

const ignore = () => undefined;
const TIMED_OUT = Symbol('timed out');

export class QuitAnswerer {
  private queue: Promise<unknown> = Promise.resolve();
  private wanted = false;
  private last: QuitSettled | null = null;
  // A settle that threw names nothing lost, yet nothing is known to be kept either.
  private readonly unknown = new WeakSet<QuitSettled>();

  constructor(
    private readonly settle: () => Promise<QuitSettled>,
    private readonly channel: QuitChannel,
    private readonly show: (hold: QuitHold | null) => void,
    private readonly sleep: (ms: number) => Promise<void> = (ms) => new Promise((r) => setTimeout(r, ms)),
    private readonly within: number = SETTLE_WITHIN_MS,
  ) {}

  async request(id: number): Promise<void> {
    this.channel.heard(id).catch(ignore);
    this.wanted = true;
    const settled: Promise<QuitSettled> = this.queue.then(() =>
      this.settle().then(
        (outcome) => {
          this.last = outcome;
          return outcome;
        },
        () => {
          const outcome: QuitSettled = { lost: [], problem: null, leave: async () => undefined };
          this.unknown.add(outcome);
          return outcome;
        },
      ),
    );
    this.queue = settled;
    const first = await Promise.race([settled, this.sleep(this.within).then(() => TIMED_OUT)]);
    if (first !== TIMED_OUT) {
      const outcome = first as QuitSettled;
      if (this.kept(outcome)) {
        await outcome.leave().catch(ignore);
        await this.channel.settled(id, true).catch(ignore);
        return;
      }
      await this.channel.settled(id, false).catch(ignore);
      if (this.wanted) this.show({ kind: 'not-kept', lost: outcome.lost, problem: outcome.problem });
      return;
    }
    await this.channel.settled(id, false).catch(ignore);
    if (!this.wanted) return;
    this.show({ kind: 'still-saving' });
    const late = await settled;
    if (!this.wanted) return;
    if (this.kept(late)) {
      this.wanted = false;
      this.show(null);
      await late.leave().catch(ignore);
      await this.channel.now().catch(ignore);
      return;
    }
    this.show({ kind: 'not-kept', lost: late.lost, problem: late.problem });
  }

  dontQuit(): void {
    this.wanted = false;
    this.show(null);
  }

  async quitAnyway(): Promise<void> {
    this.wanted = false;
    this.show(null);
    if (this.last) await this.last.leave().catch(ignore);
    await this.channel.now().catch(ignore);
  }

  private kept(outcome: QuitSettled): boolean {
    return outcome.lost.length === 0 && !this.unknown.has(outcome);
  }
}

const quoted = (name: string) => `\u201c${name}\u201d`;

export function quitHoldWords(hold: QuitHold): { title: string; body: string } {
  if (hold.kind === 'still-saving') {
    return {
      title: 'Vorlandine is still saving what was typed.',
      body: "It quits once everything is saved or kept. If it quits now, what hasn't been saved yet is lost.",
    };
  }
  const names = hold.lost.map(quoted).join(', ');
  return {
    title: names ? `What was typed in ${names} couldn't be saved or kept.` : "What was typed couldn't be saved or kept.",
    body: hold.problem ? `${hold.problem.title} ${hold.problem.detail}` : 'If Vorlandine quits now, what was typed is lost.',
  };
}

/** The shell's hook: answers every quit request with the current workspace's settle. */
export function useQuitGate(settle: () => Promise<QuitSettled>) {
  const { quit } = useServices().client;
  const [hold, setHold] = useState<QuitHold | null>(null);
  const current = useRef(settle);
  current.current = settle;
  const answerer = useRef<QuitAnswerer | null>(null);
  answerer.current ??= new QuitAnswerer(() => current.current(), quit, setHold);

  useEffect(() => {
    let mounted = true;
    let stop: (() => void) | null = null;
    quit
      .onRequested((id) => void answerer.current?.request(id))
      .then(
        (unlisten) => {
          // A listener left behind would answer every quit twice.
          if (mounted) stop = unlisten;
          else unlisten();
        },
        ignore,
      );
    return () => {
      mounted = false;
      stop?.();
    };
  }, [quit]);

  const a = answerer.current;
  return { hold, dontQuit: () => a.dontQuit(), quitAnyway: () => a.quitAnyway() };
}
