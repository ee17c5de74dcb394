// Each play's length in pages, counted in the background one play at a time, most recently
// written first, giving the frame back between plays; a pass whose inputs changed stops where it is.
import { useEffect, useState } from 'react';
import { loadFormatRegistry } from '../../format';
import { announce } from '../../ui/announce/announce';
import type { VaultPlay } from '../../workspace/discovery';
import { PAGES_CACHE, playPages, type PlayPages } from '../../workspace/page-counts';
import { useServices } from '../services/services';

const yieldFrame = () => new Promise<void>((r) => setTimeout(r, 0));

const same = (a: PlayPages | undefined, b: PlayPages) => a !== undefined && JSON.stringify(a) === JSON.stringify(b);

export function countedSentence(n: number): string {
  return n === 1 ? 'Pages counted for 1 play.' : `Pages counted for ${n} plays.`;
}

export function usePlayPages(plays: readonly VaultPlay[], enabled: boolean): ReadonlyMap<string, PlayPages> {
  const { client, formats } = useServices();
  const [pages, setPages] = useState<ReadonlyMap<string, PlayPages>>(() => new Map());
  const [formatTick, setFormatTick] = useState(0);
  useEffect(() => formats.subscribe(() => setFormatTick((t) => t + 1)), [formats]);
  useEffect(() => {
    if (!enabled || plays.length === 0) return;
    let live = true;
    (async () => {
      const registry = await loadFormatRegistry(() => client.formats.listUser());
      let counted = 0;
      for (const play of plays) {
        if (!live) return;
        const { pages: got, counted: ran } = await playPages(play, registry, {
          read: async (rel) => {
            const text = (await client.vault.read(rel)).content;
            // Stopped meanwhile (a play is opening): the count is not worked out now.
            if (!live) throw new Error('stopped');
            return text;
          },
          cacheRead: (id) => client.playStore.read(id, PAGES_CACHE),
          cacheWrite: (id, content) => client.playStore.write(id, PAGES_CACHE, content),
        });
        if (!live) return;
        if (ran) counted++;
        setPages((map) => {
          if (same(map.get(play.dir), got)) return map;
          const next = new Map(map);
          next.set(play.dir, got);
          return next;
        });
        await yieldFrame();
      }
      if (live && counted > 0) announce(countedSentence(counted));
    })().catch(() => undefined);
    return () => {
      live = false;
    };
  }, [plays, enabled, client, formatTick]);
  return pages;
}
