// Answers the host's quit requests with what the page holds, and asks the writer when words
// would be lost.
import { useEffect } from 'react';
import { Alert } from '../../ui/sheet/Alert';
import { quitHoldWords, useQuitGate } from './quit';
import type { QuitSettled } from '../saving/settled';
import { wordsInHand, type WordsInHand } from './words-in-hand';

declare global {
  interface Window {
    /** The desktop tests hold words here: a quit settles them with the workspace's. */
    __VORLANDINE_WORDS_IN_HAND__?: WordsInHand;
  }
}

/** `settle` is the workspace's: it lands or keeps what every open document holds. */
export function QuitGate({ settle }: { settle: () => Promise<QuitSettled> }) {
  const { hold, dontQuit, quitAnyway } = useQuitGate(settle);

  useEffect(() => {
    window.__VORLANDINE_WORDS_IN_HAND__ = wordsInHand;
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
