// Answers the host's quit requests with what the page holds, and asks the writer when words
// would be lost. The shell takes this over once it exists.
import { useEffect, useRef } from 'react';
import { BufferBeacon } from '../storage/buffer-beacon';
import { quitHoldWords, useQuitGate } from './quit';
import { useServices } from './services';
import { wordsInHand, type WordsInHand } from './words-in-hand';

declare global {
  interface Window {
    /** The desktop tests hold words here, since nothing else can yet. */
    __VORLANDINE_WORDS_IN_HAND__?: WordsInHand;
  }
}

export function QuitGate() {
  const { hold, dontQuit, quitAnyway } = useQuitGate(() => wordsInHand.settleForQuit());
  const { settings } = useServices().client;
  const beacon = useRef<BufferBeacon | null>(null);
  beacon.current ??= new BufferBeacon((dirty) => settings.setBufferState(dirty));

  useEffect(() => {
    window.__VORLANDINE_WORDS_IN_HAND__ = wordsInHand;
    const report = () =>
      void beacon.current?.run({
        status: 'idle',
        scriptDirty: wordsInHand.unsafe,
        bannerUp: false,
        materialsUnsafe: false,
        outlineUnsafe: false,
      });
    report();
    return wordsInHand.onChange(report);
  }, []);

  if (!hold) return null;
  const words = quitHoldWords(hold);
  return (
    <div role="alertdialog" aria-modal="true" aria-labelledby="quit-hold-title" aria-describedby="quit-hold-body" data-testid="quit-hold">
      <h2 id="quit-hold-title">{words.title}</h2>
      <p id="quit-hold-body">{words.body}</p>
      <button type="button" autoFocus onClick={dontQuit}>
        Don't Quit
      </button>
      <button type="button" data-destructive="true" onClick={() => void quitAnyway()}>
        Quit Anyway
      </button>
    </div>
  );
}
