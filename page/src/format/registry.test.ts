import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { builtinFormats } from './builtins';
import { FormatRegistry, loadFormatRegistry } from './registry';
import { createFormatStore } from './store';
import { formatFileText } from './validate';

const userFile = (id: string, name = 'Mine') => {
  const spec = builtinFormats()[0]!;
  return formatFileText({ ...spec, id, name });
};

describe('built-in formats', () => {
  it('are the seven files in order, each stored in its canonical form', () => {
    const specs = builtinFormats();
    expect(specs.map((s) => [s.id, s.name])).toEqual([
      ['dg-modern', 'Dramatists Guild — Modern'],
      ['stage-us-modern', 'Vorlandine House'],
      ['stage-uk', 'UK / International (BBC)'],
      ['samuel-french', 'Samuel French / Concord — Manuscript'],
      ['dg-traditional', 'Dramatists Guild — Traditional'],
      ['dg-musical', 'Dramatists Guild — Musical'],
      ['sketch-comedy', 'Sketch Comedy — Raroduravir'],
    ]);
    for (const s of specs) {
      const file = readFileSync(new URL(`./formats/${s.id}.json`, import.meta.url), 'utf8');
      expect(file).toBe(formatFileText(s));
    }
  });

  it('carry the page furniture and rules of their tables', () => {
    const row = (id: string) => {
      const s = builtinFormats().find((f) => f.id === id)!;
      return [s.header.content, s.header.suppressOnFirstPage, s.footer.content, s.pagination.continuedMarker, s.pagination.repeatCharacterOnSplit];
    };
    expect(row('dg-modern')).toEqual([{ right: '{page}.' }, true, {}, " (CONT'D)", true]);
    expect(row('stage-uk')).toEqual([{}, true, { center: '-{page}-' }, " (CONT'D)", false]);
    expect(row('samuel-french')).toEqual([{ right: '{page}.' }, false, {}, ' (Cont.)', true]);
    expect(row('sketch-comedy')).toEqual([{ right: '{page}' }, false, {}, " (CONT'D)", true]);
    const sketch = builtinFormats().find((f) => f.id === 'sketch-comedy')!;
    expect(sketch.frontMatter).toMatchObject({ placement: 'inline', titleGapRows: 0, sectionTopRows: 0, titleFontStyle: 'bold' });
  });
});

describe('format registry', () => {
  it('lets a later file with the same id replace an earlier one in its place', () => {
    const r = FormatRegistry.withBuiltins();
    r.addUserFormat('a.json', userFile('mine', 'A'));
    r.addUserFormat('c.json', userFile('other'));
    r.addUserFormat('b.json', userFile('mine', 'B'));
    const ids = r.list().map((s) => s.id);
    expect(ids.slice(7)).toEqual(['mine', 'other']);
    expect(r.get('mine')?.name).toBe('B');
    expect(r.origin('mine')).toEqual({ kind: 'user', fileName: 'b.json' });
    expect(r.warnings).toEqual([{ source: 'b.json', message: 'has the same ID as another format file (mine) and replaces it' }]);
  });

  it('keeps built-ins read-only and skips bad files with a warning', () => {
    const r = FormatRegistry.withBuiltins();
    r.addUserFormat('x.json', userFile('dg-modern', 'Impostor'));
    r.addUserFormat('bad.json', '{');
    r.addUserFormat('empty.json', userFile(''));
    expect(r.get('dg-modern')?.name).toBe('Dramatists Guild — Modern');
    expect(r.isBuiltin('dg-modern')).toBe(true);
    expect(r.has('')).toBe(false);
    expect(r.warnings[0]).toEqual({
      source: 'x.json',
      message: 'Built-in format "dg-modern" is read-only. Import this file with a new name to use your copy.',
    });
    expect(r.warnings[1]!.source).toBe('bad.json');
    expect(r.warnings[1]!.message).toMatch(/^bad\.json: not valid JSON — /);
    expect(r.warnings[2]).toEqual({ source: 'empty.json', message: 'empty.json: id: must be lowercase letters/digits/hyphens, got ""' });
  });

  it('resolves ids, falling back visibly', () => {
    const r = FormatRegistry.withBuiltins();
    expect(r.resolve(undefined)).toEqual({ spec: r.get('dg-modern') });
    expect(r.resolve('')).toEqual({ spec: r.get('dg-modern') });
    expect(r.resolve('stage-uk').spec.id).toBe('stage-uk');
    expect(r.resolve('zzz')).toEqual({ spec: r.get('dg-modern'), warning: 'unknown format "zzz" — using "dg-modern"' });
    expect(() => new FormatRegistry().resolve('x')).toThrow('default format "dg-modern" is not registered');
  });

  it('loads user files after the built-ins and survives an unreadable folder', async () => {
    const r = await loadFormatRegistry(async () => [{ fileName: 'a.json', content: userFile('mine') }]);
    expect(r.list().map((s) => s.id).at(-1)).toBe('mine');
    const broken = await loadFormatRegistry(async () => {
      throw new Error('no vault is open');
    });
    expect(broken.list()).toHaveLength(7);
    expect(broken.warnings).toEqual([{ source: 'Formats folder', message: 'could not be read: no vault is open' }]);
  });
});

describe('the page registry', () => {
  it('serves built-ins before any reload', () => {
    const store = createFormatStore(async () => []);
    expect(store.snapshot().list()).toHaveLength(7);
  });

  it('publishes only the latest requested reload', async () => {
    const answers: Array<(files: { fileName: string; content: string }[]) => void> = [];
    const store = createFormatStore(() => new Promise((resolve) => answers.push(resolve)));
    let calls = 0;
    store.subscribe(() => calls++);
    const a = store.reload();
    const b = store.reload();
    answers[1]!([]);
    await b;
    expect(calls).toBe(1);
    answers[0]!([{ fileName: 'late.json', content: userFile('deleted-since') }]);
    await a;
    expect(calls).toBe(1);
    expect(store.snapshot().has('deleted-since')).toBe(false);
  });

  it('starts the first load once', async () => {
    let listings = 0;
    const store = createFormatStore(async () => {
      listings++;
      return [{ fileName: 'a.json', content: userFile('mine') }];
    });
    const published = new Promise<void>((resolve) => store.subscribe(resolve));
    store.ensureLoaded();
    store.ensureLoaded();
    await published;
    store.ensureLoaded();
    expect(listings).toBe(1);
    expect(store.snapshot().has('mine')).toBe(true);
  });
});
