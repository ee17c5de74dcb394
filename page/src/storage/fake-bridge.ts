// A scripted stand-in for the native bridge, for tests of the page's command client and boot.
import type { NativeBridge } from './bridge';

export interface Sent {
  command: string;
  args: Record<string, unknown>;
}

type Answer = (args: Record<string, unknown>) => unknown;

export interface FakeBridge extends NativeBridge {
  sent: Sent[];
  /** Answers `command` with what `answer` returns, or rejects with what it throws. */
  answer(command: string, answer: Answer): void;
  /** Delivers an event to every live subscription of `event`. */
  emit(event: string, payload?: unknown): void;
  /** How many times the shell's unlisten of each subscription was tried. */
  unlistenTries: number[];
  /** The shell's unlisten throws this many times before it succeeds (Infinity: never). */
  unlistenFailures: number;
  commands(): string[];
}

export function fakeBridge(answers: Record<string, Answer> = {}): FakeBridge {
  const table = new Map<string, Answer>(Object.entries(answers));
  const subs: { event: string; handler: (payload: unknown) => void; live: boolean }[] = [];
  const fake: FakeBridge = {
    sent: [],
    unlistenTries: [],
    unlistenFailures: 0,
    answer(command, answer) {
      table.set(command, answer);
    },
    emit(event, payload) {
      for (const s of subs) if (s.live && s.event === event) s.handler(payload);
    },
    commands() {
      return fake.sent.map((s) => s.command);
    },
    invoke(command, args) {
      fake.sent.push({ command, args });
      const answer = table.get(command);
      if (!answer) return Promise.reject(`Command ${command} not found`);
      try {
        return Promise.resolve(answer(args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    listen(event, handler) {
      const sub = { event, handler, live: true };
      subs.push(sub);
      const index = fake.unlistenTries.push(0) - 1;
      return Promise.resolve(() => {
        const tries = ++fake.unlistenTries[index]!;
        if (tries <= fake.unlistenFailures) throw new Error('listener not registered yet');
        sub.live = false;
      });
    },
  };
  return fake;
}
