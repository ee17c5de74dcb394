import { describe, expect, it } from 'vitest';
import { FormatRegistry } from '../format';
import type { VaultPlay } from './discovery';
import { parse } from '../fountain';
import { paginateDoc } from '../layout';
import { cachedPages, countPages, playPages, specFingerprint, type PageCountIo } from './page-counts';
import { SAMPLE_PLAY } from './sample-play';

const registry = FormatRegistry.withBuiltins();
const play: VaultPlay = { dir: 'W', title: 'W', id: 'P', file: 'W.vorlandine', script: 'W/W.fountain', scriptModified: '2026-07-16T17:00:00.000Z' };

function io() {
  const store = new Map<string, string>();
  let reads = 0;
  const port: PageCountIo = {
    read: async () => (reads++, SAMPLE_PLAY),
    cacheRead: async (id) => store.get(id) ?? null,
    cacheWrite: async (id, c) => void store.set(id, c),
  };
  return { port, store, reads: () => reads };
}

describe('playPages', () => {
  it('counts once, then reads the cache until the script or format changes', async () => {
    const t = io();
    const first = await playPages(play, registry, t.port);
    expect(first.counted).toBe(true);
    expect(first.pages).toMatchObject({ kind: 'pages' });
    expect(t.store.get('P')).toMatch(/^\{"script":"W\/W.fountain","modified":"2026-07-16T17:00:00.000Z","format":"dg-modern","spec":"[0-9a-f]{8}","pages":\d+,"sheets":\d+\}\n$/);
    expect(await playPages(play, registry, t.port)).toEqual({ pages: first.pages, counted: false });
    expect((await playPages({ ...play, scriptModified: '2026-07-17T00:00:00.000Z' }, registry, t.port)).counted).toBe(true);
    expect(t.reads()).toBe(2);
  });

  it('counts every time without a file time, and never writes the cache', async () => {
    const t = io();
    const { scriptModified: _drop, ...bare } = play;
    expect((await playPages(bare, registry, t.port)).counted).toBe(true);
    expect((await playPages(bare, registry, t.port)).counted).toBe(true);
    expect(t.store.size).toBe(0);
  });

  it('says why a play is not counted', async () => {
    const t = io();
    expect((await playPages({ ...play, format: 'x' }, registry, t.port)).pages).toEqual({ kind: 'no-format', format: 'x' });
    expect((await playPages({ ...play, problem: 'malformed' }, registry, t.port)).pages).toEqual({ kind: 'unknown' });
  });

  it('trusts only a whole count made from the same key', () => {
    const spec = specFingerprint(registry.get('dg-modern')!);
    const key = { script: 's', modified: 'm', format: 'dg-modern', spec };
    const line = (pages: unknown, sheets: unknown = 0) => JSON.stringify({ ...key, pages, sheets });
    expect([cachedPages(line(3), key), cachedPages(line(-1), key), cachedPages(line(2.5), key), cachedPages('nope', key)]).toEqual([{ pages: 3, sheets: 0 }, null, null, null]);
    expect(cachedPages(line(3), { ...key, spec: '00000000' })).toBeNull();
    // Kept before the opening sheets were counted apart: counted again.
    expect(cachedPages(JSON.stringify({ ...key, pages: 5 }), key)).toBeNull();
  });

  it("counts the script's pages as the editor does, and its opening sheets apart", () => {
    const spec = registry.get('dg-modern')!;
    const body = 'INT. QUAY - DAWN\n\nNELL\nEvery morning.\n';
    const titled = `Title: Tide Tables\nCharacters:\n    NELL\n\n${body}`;
    const { doc } = parse(titled);
    expect(countPages(titled, spec)).toEqual({ pages: paginateDoc(doc, spec).pages.length, sheets: 2 });
    expect(countPages(body, spec)).toEqual({ pages: 1, sheets: 0 });
  });
});
