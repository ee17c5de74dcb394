// Previous and Next through the changes marked on one drawn comparison, and the word counts.
import { useCallback, useEffect, useState, type RefObject } from 'react';
import { Button } from '../../ui/controls/Button';
import { wordsSaid } from '../../review/timeline';
import { stepsSaid } from './changes-logic';

const MARKED = '[data-redline], .diffline--add, .diffline--del';

export function WordStats({ added, removed }: { added: number; removed: number }) {
  return (
    <>
      <span className="change-words" aria-hidden="true">{`+${added} \u2212${removed} words`}</span>
      <span className="visually-hidden">{wordsSaid(added, removed)}</span>
    </>
  );
}

/** Counted again whenever the drawn page changes; shown only with more than one change. */
export function ChangeSteps({ within }: { within: RefObject<HTMLElement | null> }) {
  const [count, setCount] = useState(0);
  const [index, setIndex] = useState(-1);
  useEffect(() => {
    const root = within.current;
    if (!root) return;
    const recount = () => setCount(root.querySelectorAll(MARKED).length);
    recount();
    const watch = new MutationObserver(recount);
    watch.observe(root, { childList: true, subtree: true });
    return () => watch.disconnect();
  }, [within]);
  useEffect(() => setIndex(-1), [count]);
  const go = useCallback(
    (delta: number) => {
      const stops = within.current?.querySelectorAll<HTMLElement>(MARKED);
      if (!stops?.length) return;
      const next = index < 0 ? 0 : Math.max(0, Math.min(stops.length - 1, index + delta));
      setIndex(next);
      stops[next]!.scrollIntoView({ block: 'center' });
    },
    [index, within],
  );
  if (count <= 1) return null;
  return (
    <div role="group" aria-label="Changes on this page" className="change-steps">
      <Button size="small" disabled={index <= 0} onClick={() => go(-1)}>
        Previous change
      </Button>
      <span className="change-steps__at">{stepsSaid(index, count)}</span>
      <Button size="small" disabled={index >= count - 1} onClick={() => go(1)}>
        Next change
      </Button>
    </div>
  );
}
