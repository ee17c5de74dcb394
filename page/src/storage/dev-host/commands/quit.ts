// The quit protocol: the host asks, the page says it heard and then whether to go.
import type { DevState } from '../state';
import { command, type Domain } from '../table';

export function quitCommands(s: DevState): Domain {
  let quitCounter = 0;
  let quitAsk: { id: number; heard: boolean; settle: (go: boolean) => void } | null = null;
  let gone = false;
  return {
    commands: {
      quit_heard: command([['id', 'number']], (a) => {
        if (quitAsk && quitAsk.id === a.id) quitAsk.heard = true;
        return null;
      }),
      quit_settled: command([['id', 'number'], ['go', 'bool']], (a) => {
        if (quitAsk && quitAsk.id === a.id) quitAsk.settle(a.go as boolean);
        return null;
      }),
      quit_now: command([], () => {
        gone = true;
        return null;
      }),
    },
    hooks: {
      mockQuit: () =>
        new Promise<{ heard: boolean; go: boolean }>((resolve) => {
          const id = ++quitCounter;
          const ask = {
            id,
            heard: false,
            settle: (go: boolean) => {
              if (quitAsk !== ask) return;
              quitAsk = null;
              if (go) gone = true;
              resolve({ heard: ask.heard, go });
            },
          };
          quitAsk = ask;
          s.emit('app://quit-requested', { id });
        }),
      mockQuitGone: () => gone,
    },
  };
}
