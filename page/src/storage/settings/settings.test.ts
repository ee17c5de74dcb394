import { describe, expect, test, vi } from 'vitest';
import { legacyMigration, readMirror, SETTINGS_MIRROR_KEY, writeMirror, type KeyValueStorage } from './mirror';
import { applyPatch, applyPatchToObject, DEFAULT_SETTINGS, readSettings, validatePatch, type Settings } from './model';
import { createSettingsStore, type SettingsBackend } from './store';

function memory(init: Record<string, string> = {}): KeyValueStorage & { data: Map<string, string> } {
  const data = new Map(Object.entries(init));
  return {
    data,
    getItem: (k) => data.get(k) ?? null,
    setItem: (k, v) => void data.set(k, v),
    removeItem: (k) => void data.delete(k),
  };
}

/** A host whose answers the test releases one by one. */
function slowHost(stored: Record<string, unknown> = {}) {
  let file: Record<string, unknown> = { ...stored };
  const pending: { patch: unknown; release: (fail?: string) => void }[] = [];
  const backend: SettingsBackend = {
    get: vi.fn(() => Promise.resolve(readSettings(file))),
    update: vi.fn(
      (patch) =>
        new Promise((ok, no) => {
          pending.push({
            patch,
            release: (fail) => {
              if (fail) return no(fail);
              file = applyPatchToObject(file, patch);
              ok(readSettings(file));
            },
          });
        }),
    ),
  };
  return { backend, pending, file: () => file };
}

const tick = () => new Promise((r) => setTimeout(r, 0));

describe('reading and patch rules', () => {
  test.each<[string, unknown, Partial<Settings>]>([
    ['a non-object', [1, 2], {}],
    ['an unknown accent beside a kept switch', { accent: 'teal', spellcheck: false }, { spellcheck: false }],
    ['text size out of range or not whole', { interfaceTextSize: 150.5 }, {}],
    ['statuses merged ignoring case', { playStatuses: ['idea', 'Idea', ' workshop', ''] }, { playStatuses: ['idea'] }],
    ['an empty status list stays empty', { playStatuses: [] }, { playStatuses: [] }],
    ['format order deduplicated', { formatOrder: ['a', 'a', 'B', 'b-c'] }, { formatOrder: ['a', 'b-c'] }],
    ['a blank last play', { lastPlay: '   ' }, {}],
    ['the mirror’s key flag', { hasUpdateTrackKey: true }, { hasUpdateTrackKey: true }],
  ])('%s', (_, value, changed) => {
    expect(readSettings(value)).toEqual({ ...DEFAULT_SETTINGS, ...changed });
  });

  test.each<[unknown, string | null]>([
    [{ zoom: 3 }, '"zoom" is not a setting'],
    [{ appearance: 'sepia' }, 'Unknown appearance'],
    [{ formatOrder: ['a', 'a'] }, 'Invalid format order'],
    [{ interfaceTextSize: 250 }, 'interfaceTextSize must be a whole percentage from 100 to 200'],
    [{ accent: 'teal' }, '"teal" is not an accent'],
    [{ showProgress: 'yes' }, 'showProgress is not true or false'],
    [{ openAtLaunch: 'welcome' }, '"welcome" is not a launch choice'],
    [{ updateTrack: 'nightly' }, '"nightly" is not an update track'],
    [{ updateTrackKey: 'short' }, 'That is not a key'],
    [{ commentName: 'a:b' }, 'That is not a name comments can be signed with'],
    [{ lastPlay: '' }, '"" is not a play'],
    [{ playStatuses: ['a', 'A'] }, '"A" is in the list twice'],
    [{ defaultFormat: 'Upper' }, '"Upper" is not a format id'],
    [{ learnedWords: ['x'] }, 'learnedWords takes lists to add and remove'],
    [{ learnedWords: { add: ['  '] } }, '"  " is not a word the dictionary can hold'],
    [{ accent: 'teal', appearance: 'sepia' }, 'Unknown appearance'],
    [{ accent: 'iris', lastPlay: null, learnedWords: { add: ['Hamlet'] } }, null],
  ])('validatePatch(%j)', (patch, why) => expect(validatePatch(patch)).toBe(why));

  test('learned words: trimmed, added once ignoring case, removed ignoring case, sorted', () => {
    const s = applyPatch({ ...DEFAULT_SETTINGS, learnedWords: ['Ophelia', 'banquo'] }, {
      learnedWords: { add: [' hamlet ', 'OPHELIA', 'Yorick'], remove: ['BANQUO'] },
    });
    expect(s.learnedWords).toEqual(['hamlet', 'Ophelia', 'Yorick']);
    expect(applyPatchToObject({ learnedWords: ['x'] }, { learnedWords: { remove: ['X'] } })).toEqual({});
  });

  test('none removes its key; unknown keys stay; a cleared track key clears the flag', () => {
    expect(applyPatchToObject({ zoom: 3, lastPlay: 'p' }, { lastPlay: null })).toEqual({ zoom: 3 });
    const keyed = applyPatch(DEFAULT_SETTINGS, { updateTrackKey: 'A'.repeat(43) });
    expect(keyed.hasUpdateTrackKey).toBe(true);
    expect(applyPatch(keyed, { updateTrackKey: null }).hasUpdateTrackKey).toBe(false);
  });
});

describe('the mirror', () => {
  test('never holds the update track key', () => {
    const storage = memory();
    writeMirror(storage, applyPatch(DEFAULT_SETTINGS, { updateTrackKey: 'k'.repeat(43) }));
    expect(storage.data.get(SETTINGS_MIRROR_KEY)).not.toContain('kkkk');
    expect(readMirror(storage).hasUpdateTrackKey).toBe(true);
  });

  test('a torn mirror gives the defaults with the legacy values', () => {
    const storage = memory({ [SETTINGS_MIRROR_KEY]: '{"accent":', 'vorlandine:spellcheck': '0', 'vorlandine:accent': 'x' });
    expect(readMirror(storage)).toEqual({ ...DEFAULT_SETTINGS, spellcheck: false });
  });

  test('a refused storage is the defaults', () => {
    const refusing: KeyValueStorage = {
      getItem: () => {
        throw new Error('SecurityError');
      },
      setItem: () => {
        throw new Error('SecurityError');
      },
      removeItem: () => undefined,
    };
    expect(readMirror(refusing)).toEqual(DEFAULT_SETTINGS);
    expect(() => writeMirror(refusing, DEFAULT_SETTINGS)).not.toThrow();
  });

  test('a legacy value moves only onto a stored default', () => {
    const storage = memory({ 'vorlandine:accent': 'velvet', 'vorlandine:runningTimeStrip': '0' });
    expect(legacyMigration(storage, { ...DEFAULT_SETTINGS, accent: 'iris' })).toEqual({ runningTimeStrip: false });
    expect(legacyMigration(memory({ 'vorlandine:accent': 'gilt' }), DEFAULT_SETTINGS)).toBeNull();
  });
});

describe('the store', () => {
  test('first launch after the upgrade: spell check off from the first frame, migrated, keys cleared once stored', async () => {
    const storage = memory({ 'vorlandine:spellcheck': '0' });
    const host = slowHost();
    const store = createSettingsStore(host.backend, storage);
    expect(store.getSnapshot().spellcheck).toBe(false);
    const loading = store.load();
    await tick();
    expect(store.isLoaded()).toBe(true);
    expect(store.getSnapshot().spellcheck).toBe(false);
    expect(host.pending.map((p) => p.patch)).toEqual([{ spellcheck: false }]);
    expect(storage.data.has('vorlandine:spellcheck')).toBe(true);
    host.pending[0]!.release();
    await loading;
    expect(storage.data.has('vorlandine:spellcheck')).toBe(false);
    expect(host.file()).toEqual({ spellcheck: false });
  });

  test('a disagreeing legacy accent is dropped and its key cleared', async () => {
    const storage = memory({ 'vorlandine:accent': 'velvet' });
    const host = slowHost({ accent: 'iris' });
    const store = createSettingsStore(host.backend, storage);
    await store.load();
    expect(store.getSnapshot().accent).toBe('iris');
    expect(host.pending).toHaveLength(0);
    expect(storage.data.size).toBe(1); // only the mirror
  });

  test('two quick toggles: off throughout, sent in order, adopted only from the last answer', async () => {
    const host = slowHost();
    const seen: boolean[] = [];
    const store = createSettingsStore(host.backend, memory(), { onChange: (s) => seen.push(s.runningTimeStrip) });
    store.update({ runningTimeStrip: false });
    store.update({ runningTimeStrip: true });
    store.update({ runningTimeStrip: false });
    await tick();
    expect(host.pending).toHaveLength(1); // one at a time
    host.pending[0]!.release();
    await tick();
    expect(store.getSnapshot().runningTimeStrip).toBe(false); // the first answer is not adopted
    host.pending[1]!.release();
    await tick();
    host.pending[2]!.release();
    await tick();
    expect(host.pending.map((p) => p.patch)).toEqual([
      { runningTimeStrip: false },
      { runningTimeStrip: true },
      { runningTimeStrip: false },
    ]);
    expect(seen).toEqual([false, true, false]);
  });

  test('a refused patch is never sent', () => {
    const host = slowHost();
    const onError = vi.fn();
    const store = createSettingsStore(host.backend, memory(), { onError });
    const before = store.getSnapshot();
    store.update({ interfaceTextSize: 250 });
    expect(store.getSnapshot()).toBe(before);
    expect(host.backend.update).not.toHaveBeenCalled();
    expect(onError).toHaveBeenCalledWith(
      'refused a settings change: interfaceTextSize must be a whole percentage from 100 to 200',
    );
  });

  test('a failed patch returns to what the host holds', async () => {
    const host = slowHost({ accent: 'iris' });
    const onError = vi.fn();
    const store = createSettingsStore(host.backend, memory(), { onError });
    await store.load();
    store.update({ accent: 'velvet' });
    expect(store.getSnapshot().accent).toBe('velvet');
    await tick();
    host.pending[0]!.release('settings.json could not be written');
    await tick();
    await tick();
    expect(onError).toHaveBeenCalledWith('a settings change was not saved: settings.json could not be written');
    expect(store.getSnapshot().accent).toBe('iris');
  });

  test('a failed load marks the store loaded on the mirror', async () => {
    const onError = vi.fn();
    const store = createSettingsStore({ get: () => Promise.reject('no app data'), update: vi.fn() }, memory(), { onError });
    const heard = vi.fn();
    store.subscribe(heard);
    await store.load();
    expect(store.isLoaded()).toBe(true);
    expect(heard).toHaveBeenCalled();
    expect(onError).toHaveBeenCalledWith('settings could not be read: no app data');
  });

  test('learnWord ignores a known word in any case; an unchanged answer re-renders nobody', async () => {
    const host = slowHost({ learnedWords: ['Hamlet'] });
    const store = createSettingsStore(host.backend, memory());
    await store.load();
    const words = store.getSnapshot().learnedWords;
    const heard = vi.fn();
    store.subscribe(heard);
    store.learnWord('  hamlet ');
    store.learnWord('   ');
    expect(host.backend.update).not.toHaveBeenCalled();
    store.update({ accent: 'gilt' });
    await tick();
    host.pending[0]!.release();
    await tick();
    expect(heard).not.toHaveBeenCalled();
    store.learnWord(' Yorick ');
    expect(store.getSnapshot().learnedWords).toEqual(['Hamlet', 'Yorick']);
    expect(words).toEqual(['Hamlet']);
  });

  test('the list object survives a change elsewhere', async () => {
    const host = slowHost({ learnedWords: ['Hamlet'] });
    const store = createSettingsStore(host.backend, memory());
    await store.load();
    const words = store.getSnapshot().learnedWords;
    store.update({ spellcheck: false });
    expect(store.getSnapshot().learnedWords).toBe(words);
    await tick();
    host.pending[0]!.release();
    await tick();
    expect(store.getSnapshot().learnedWords).toBe(words);
  });
});
