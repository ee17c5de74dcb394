// A cue's sentence: plain words as this system says them, keys as key caps, text to type in the
// script's type, a control's name in bold. Punctuation after a part stays on its line.
import type { ReactNode } from 'react';
import { useKeys, useSystemWords } from '../ui/kit-context';
import type { Part } from './coach';

const GLUE = /^[.,;:!?)]+/;

export function Say({ parts }: { parts: readonly Part[] }) {
  const keys = useKeys();
  const { forThisSystem } = useSystemWords();
  const out: ReactNode[] = [];
  for (let i = 0; i < parts.length; i++) {
    const p = parts[i]!;
    if (typeof p === 'string') {
      out.push(forThisSystem(p));
      continue;
    }
    const piece =
      'key' in p ? (
        <kbd className="tutorial-key" aria-label={keys.style === 'mac' ? p.key : keys.keyCap(p.key)}>
          {keys.keyCap(p.key)}
        </kbd>
      ) : 'type' in p ? (
        <span className="tutorial-type">{p.type}</span>
      ) : (
        <strong>{p.ui}</strong>
      );
    const next = parts[i + 1];
    const glued = typeof next === 'string' ? GLUE.exec(next)?.[0] : undefined;
    if (glued) {
      out.push(
        <span key={i} className="tutorial-nowrap">
          {piece}
          {glued}
        </span>,
      );
      out.push(forThisSystem((next as string).slice(glued.length)));
      i++;
    } else out.push(<span key={i}>{piece}</span>);
  }
  return <>{out}</>;
}
