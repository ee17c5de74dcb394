// One channel for what the Changes surface says. While the count Versions… asked for is still
// being read, the chosen entry's words are held and said with it as one announcement.
import { createContext, useContext, useEffect } from 'react';
import { announce } from '../../ui/announce/announce';

export interface StatusSink {
  /** Whether words are being held for a count still to come. */
  holding: boolean;
  report(key: string, message: string, settled: boolean): void;
}

export const ChangeStatus = createContext<StatusSink | null>(null);

/** Says `message` for the entry `key`: through the sink while it holds, else once it holds still. */
export function useChangeStatus(key: string, message: string, settled: boolean): void {
  const sink = useContext(ChangeStatus);
  useEffect(() => {
    if (!message) return;
    if (sink?.holding) {
      sink.report(key, message, settled);
      return;
    }
    const timer = setTimeout(() => announce(message), 250);
    return () => clearTimeout(timer);
  }, [sink, key, message, settled]);
}
