// Answers the host's quit requests with what the page holds, and asks the writer when words
// would be lost.
import { useEffect, useRef } from 'react';
import { Alert } from '../ui/sheet/Alert';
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
  return <QuitAlert title={words.title} body={words.body} onDontQuit={dontQuit} onQuitAnyway={() => void quitAnyway()} />;
}

// Don't Quit is the default and takes the keyboard, so Return never quits.
function QuitAlert(props: { title: string; body: string; onDontQuit: () => void; onQuitAnyway: () => void }) {
  return (
    <Alert
      testId="quit-hold"
      title={props.title}
      body={props.body}
      confirmLabel="Quit Anyway"
      cancelLabel="Don't Quit"
      destructive
      cancelIsDefault
      focusDefault
      onConfirm={props.onQuitAnyway}
      onCancel={props.onDontQuit}
    />
  );
}
