import { describe, expect, it, vi } from 'vitest';
import { mergeDomains } from './handlers';
import { createDevHost, devHash, devHostCommandNames, ROOT } from './index';
import { command } from './table';
import { MemoryStorage } from './memory-storage';
import { TUTORIAL_TEXTS } from './commands/tutorials';

const SCRIPT = 'The Weight of Water/The Weight of Water.fountain';

function host(opts: { local?: Storage; session?: Storage; now?: () => number } = {}) {
  const local = opts.local ?? new MemoryStorage();
  const session = opts.session ?? new MemoryStorage();
  const h = createDevHost({ local, session, window: null, ...(opts.now ? { now: opts.now } : {}) });
  const call = (command: string, args: Record<string, unknown> = {}) => h.invoke(command, args) as Promise<any>;
  return { ...h, call, local, session };
}

describe('the command boundary', () => {
  it.each<[string, Record<string, unknown>, string]>([
    ['Vault_read', { rel: 'x' }, 'Command Vault_read not found'],
    ['vault_read ', { rel: 'x' }, 'Command vault_read  not found'],
    ['toString', {}, 'Command toString not found'],
    ['vault_read', {}, 'invalid args `rel` for command `vault_read`: command vault_read missing required key rel'],
    ['quit_settled', { id: 1, go: 'yes' }, 'invalid args `go` for command `quit_settled`: invalid type: string "yes", expected a boolean'],
    ['vault_write', { rel: 'a', content: 'x', expected: 3, rebasable: false }, 'invalid args `expected` for command `vault_write`: invalid type: integer `3`, expected a string'],
    ['vault_open', { handle: 'nope' }, 'choose this folder in Vorlandine before opening it'],
    ['feedback_send', { draft: { message: 'x', email: '' } }, 'invalid args `draft` for command `feedback_send`: missing field `includeDetails`'],
    ['telemetry_record', { event: { name: 'clicked' } }, 'invalid args `event` for command `telemetry_record`: unknown variant `clicked`, expected one of `play_opened`, `surface_shown`, `pdf_exported`, `format_saved`, `error_shown`'],
    ['telemetry_record', { event: { name: 'play_opened', playsInFolder: -1 } }, 'invalid args `event` for command `telemetry_record`: invalid value: integer `-1`, expected u64'],
    ['vault_read', { rel: '../outside' }, 'path escapes the vault'],
  ])('%s %j rejects with the native words', async (command, args, error) => {
    await expect(host().call(command, args)).rejects.toBe(error);
  });

  it('reads a missing optional argument as null and ignores extra keys', async () => {
    const h = host();
    await expect(h.call('vault_pick_folder', { junk: 1 })).resolves.toMatchObject({ path: ROOT });
    await expect(h.call('vault_reveal')).resolves.toBeNull();
  });

  it('answers JSON copies, so callers never hold the host\'s own state', async () => {
    const h = host();
    const caps = await h.call('capabilities');
    caps.keys = 'changed';
    expect((await h.call('capabilities')).keys).toBe('mac');
    expect(await h.call('formatting_symbols')).toEqual({});
    expect(await h.call('steady_caret')).toBe(false);
  });
});

describe('the handler table', () => {
  it('lists every command once, and each one is answered', async () => {
    const names = devHostCommandNames();
    expect(names).toEqual([...new Set(names)].sort());
    expect(names).toEqual(expect.arrayContaining(['vault_write', 'get_settings', 'store_read', 'quit_settled', 'tutorials_copy_file']));
    const h = host();
    for (const name of names) {
      // No arguments: the call is answered or refused for an argument, never as an unknown command.
      const refusal = await h.call(name).then(
        () => null,
        (e: unknown) => String(e),
      );
      expect(refusal ?? '').not.toBe(`Command ${name} not found`);
    }
  });

  it('refuses a command or hook that two families both answer', () => {
    const one = { commands: { app_info: command([], () => 1) }, hooks: { mockX: () => 1 } };
    expect(() => mergeDomains([one, { commands: { app_info: command([], () => 2) } }])).toThrow('The development host answers app_info twice.');
    expect(() => mergeDomains([one, { commands: {}, hooks: { mockX: () => 2 } }])).toThrow('The development host has the hook mockX twice.');
  });
});

describe('files of the sample Plays folder', () => {
  it('lists the sample plays and reads a script with its hash', async () => {
    const h = host();
    const root = await h.call('vault_list', { relDir: '' });
    expect(root).toEqual([
      { name: 'The Lighthouse', relPath: 'The Lighthouse', isDir: true, isSyncArtifact: false, modifiedMs: null },
      { name: 'The Weight of Water', relPath: 'The Weight of Water', isDir: true, isSyncArtifact: false, modifiedMs: null },
    ]);
    const inside = await h.call('vault_list', { relDir: 'The Weight of Water' });
    expect(inside.map((e: any) => e.name)).toEqual(['Characters', 'Loglines', 'Notes', 'Research', 'The Weight of Water.fountain', 'The Weight of Water.vorlandine']);
    expect(inside[4]).toMatchObject({ relPath: SCRIPT, modifiedMs: Date.parse('2026-06-18T22:10:13Z') });
    const read = await h.call('vault_read', { rel: SCRIPT });
    expect(read.content).toMatch(/^Title: The Weight of Water\n/);
    expect(read.hash).toBe(devHash(read.content));
    await expect(h.call('vault_read', { rel: 'The Lighthouse/gone.md' })).rejects.toBe('ENOENT The Lighthouse/gone.md');
    await expect(h.call('vault_list', { relDir: 'Gone' })).rejects.toBe('ENOENT Gone');
    await h.call('vault_mkdir', { rel: '.trash/old' });
    expect(await h.call('vault_list', { relDir: './.trash/' })).toEqual([{ name: 'old', relPath: '.trash/old', isDir: true, isSyncArtifact: false, modifiedMs: null }]);
  });

  it('hashes as "sha256:" + UTF-16 length + the 31-multiplier hash', () => {
    expect(devHash('')).toBe('sha256:0-0');
    expect(devHash('ab')).toBe(`sha256:2-${(97 * 31 + 98).toString(16)}`);
  });

  it('guards writes by the expected hash and stores nothing on a mismatch', async () => {
    const h = host();
    const { hash } = await h.call('vault_read', { rel: SCRIPT });
    h.hooks.mockExternalChange!(SCRIPT, 'changed elsewhere');
    for (const [rebasable, status] of [[false, 'collision'], [true, 'stale']] as const) {
      const out = await h.call('vault_write', { rel: SCRIPT, content: 'mine', expected: hash, rebasable });
      expect(out).toEqual({ status, hash: devHash('changed elsewhere') });
    }
    expect(h.hooks.mockPeek!(SCRIPT)).toBe('changed elsewhere');
    await expect(h.call('vault_write', { rel: SCRIPT, content: 'mine', expected: devHash('changed elsewhere'), rebasable: false })).resolves.toEqual({
      status: 'ok',
      hash: devHash('mine'),
    });
    // The empty expected hash lands only where nothing is.
    expect((await h.call('vault_write', { rel: SCRIPT, content: 'x', expected: '', rebasable: false })).status).toBe('collision');
    expect((await h.call('vault_write', { rel: 'New/a.md', content: 'x', expected: '', rebasable: false })).status).toBe('ok');
    expect(await h.call('vault_exists', { rel: 'New' })).toBe(true);
  });

  it('tells the page after each write while a saved copy waits', async () => {
    const h = host();
    const roots: unknown[] = [];
    await h.listen('vault://saved-copies', (root) => roots.push(root));
    await h.call('vault_write', { rel: 'a.md', content: 'x', expected: null, rebasable: false });
    expect(roots).toEqual([]);
    const id = h.hooks.mockSavedCopy!('a.md', 'kept words');
    await h.call('vault_write', { rel: 'a.md', content: 'y', expected: 'wrong', rebasable: false });
    expect(roots).toEqual([ROOT, ROOT]);
    expect(await h.call('vault_saved_copies')).toEqual([{ id, rel: 'a.md', hash: devHash('kept words'), createdMs: expect.any(Number) }]);
    expect(await h.call('vault_read_saved_copy', { id })).toBe('kept words');
  });

  it('renames, trashes and makes folders', async () => {
    const h = host();
    await expect(h.call('vault_rename', { from: 'The Lighthouse', to: 'The Weight of Water' })).rejects.toBe(
      'Something is already at that name, so nothing was moved.',
    );
    await expect(h.call('vault_rename', { from: 'Nothing', to: 'Else' })).rejects.toBe('The original file is missing.');
    await h.call('vault_rename', { from: 'The Lighthouse', to: 'Lamp' });
    expect(h.hooks.mockPeek!('Lamp/The Lighthouse.fountain')).toMatch(/^Title: The Lighthouse/);
    await h.call('vault_trash', { rel: 'Lamp' });
    expect(await h.call('vault_exists', { rel: 'Lamp/Notes/Ideas.md' })).toBe(false);
    await h.call('vault_mkdir', { rel: 'Empty' });
    expect((await h.call('vault_list', { relDir: '' })).find((e: any) => e.name === 'Empty')).toMatchObject({ isDir: true });
  });

  it('keeps an unfinished move pending and refuses saves and further moves until it finishes', async () => {
    const h = host();
    const start = await h.call('vault_begin_move', { from: 'The Lighthouse/Notes', to: 'The Lighthouse/Ideas', manifest: 'The Lighthouse/The Lighthouse.vorlandine', payload: '{}' });
    expect(start).toEqual({
      status: 'ok',
      intent: { id: 'move1', from: 'The Lighthouse/Notes', to: 'The Lighthouse/Ideas', manifest: 'The Lighthouse/The Lighthouse.vorlandine', payload: '{}' },
    });
    expect(await h.call('vault_begin_move', { from: 'a', to: 'b', manifest: 'm', payload: 'p' })).toEqual({
      status: 'refused',
      message: 'An earlier file move needs recovery. Reopen the play.',
      blocked: true,
    });
    await expect(h.call('vault_write', { rel: SCRIPT, content: 'x', expected: null, rebasable: false })).rejects.toBe('A file move needs to finish before saving.');
    // The play file the move carries may still be saved.
    await expect(h.call('vault_write', { rel: 'The Lighthouse/The Lighthouse.vorlandine', content: '{}', expected: null, rebasable: true })).resolves.toMatchObject({ status: 'ok' });
    expect((await h.call('vault_open', { handle: (await h.call('vault_default_root')).handle })).moves).toHaveLength(1);
    await h.call('vault_rollback_move', { id: 'move1' });
    expect(await h.call('vault_exists', { rel: 'The Lighthouse/Notes/Ideas.md' })).toBe(true);
    await h.call('vault_finish_move', { id: 'move1' });
    expect((await h.call('vault_begin_move', { from: 'x', to: 'y', manifest: 'm', payload: 'p' })).status).toBe('refused');
    expect((await h.call('vault_begin_move', { from: 'x', to: 'y', manifest: 'm', payload: 'p' })).blocked).toBe(false);
  });
});

describe('folders, grants and facts', () => {
  it('opens a granted play folder, and anything it does not hold as the sample Plays folder', async () => {
    const h = host();
    const plays = await h.call('vault_pick_folder', { start: null, message: null });
    const play = await h.call('vault_folder_below', { handle: plays.handle, relative: './The Lighthouse' });
    expect(play.path).toBe(`${ROOT}/The Lighthouse`);
    expect(await h.call('vault_open', { handle: play.handle, playId: null })).toEqual({ root: `${ROOT}/The Lighthouse`, identity: `${ROOT}/The Lighthouse`, conflicts: [], moves: [] });
    expect((await h.call('vault_list', { relDir: '' })).map((e: any) => e.name)).toContain('The Lighthouse.fountain');
    h.hooks.mockNextPick!('/nope');
    const nope = await h.call('vault_pick_folder');
    expect((await h.call('vault_open', { handle: nope.handle })).root).toBe(ROOT);
    await expect(h.call('vault_folder_below', { handle: plays.handle, relative: '../x' })).rejects.toBe('path escapes the chosen folder');
    await expect(h.call('vault_folder_below', { handle: plays.handle, relative: 'Missing' })).rejects.toBe('No such file or directory (os error 2)');
  });

  it('answers folder facts and the facts of opened files', async () => {
    const h = host();
    expect(await h.call('vault_folder_facts', { path: `${ROOT}/The Lighthouse/` })).toEqual({
      path: `${ROOT}/The Lighthouse`, isPlay: true, insidePlay: null, providers: [], listable: true,
    });
    expect(await h.call('vault_folder_facts', { path: `${ROOT}/The Lighthouse/Notes` })).toMatchObject({ isPlay: false, insidePlay: `${ROOT}/The Lighthouse` });
    expect(await h.call('vault_folder_facts', { path: '/dev/none' })).toMatchObject({ isPlay: false, insidePlay: null, listable: false });
    const lear = await h.call('opened_facts', { path: '/dev/elsewhere/Lear/Lear.fountain' });
    expect(lear).toMatchObject({ exists: true, isDir: false, playDirs: [{ dir: '/dev/elsewhere/Lear', playFiles: ['Lear.vorlandine'] }], folder: { path: '/dev/elsewhere/Lear' } });
    expect(await h.call('opened_facts', { path: '/dev/outside/Draft.fountain' })).toMatchObject({ exists: true, playDirs: [], folder: null });
    expect((await h.call('opened_read', { path: '/dev/elsewhere/Lear/Lear.fountain' })).content).toBe('Title: Lear\n');
    expect(atob(await h.call('opened_read_binary', { path: '/dev/outside/Draft.fountain' }))).toMatch(/^Title: Draft/);
  });

  it('hands over opened paths once and tells the page they arrived', async () => {
    const h = host();
    const heard = vi.fn();
    await h.listen('app://opened', heard);
    h.hooks.mockOpenFiles!(['/dev/outside/Hamlet.fdx']);
    expect(heard).toHaveBeenCalledTimes(1);
    expect(await h.call('opens_take')).toEqual(['/dev/outside/Hamlet.fdx']);
    expect(await h.call('opens_take')).toEqual([]);
  });
});

describe('subscriptions', () => {
  it('gives each subscription its own box, so one unsubscribe leaves the other', async () => {
    const h = host();
    const cb = vi.fn();
    const un1 = await h.listen('vault://external-change', cb);
    await h.listen('vault://external-change', cb);
    un1();
    h.hooks.mockExternalChange!('The Lighthouse/Notes/Ideas.md', 'x');
    expect(cb).toHaveBeenCalledTimes(1);
    expect(cb).toHaveBeenCalledWith({ root: ROOT, relPath: 'The Lighthouse/Notes/Ideas.md', hash: devHash('x') });
    h.hooks.mockExternalRemove!('The Lighthouse/Notes/Ideas.md');
    expect(cb).toHaveBeenLastCalledWith({ root: ROOT, relPath: 'The Lighthouse/Notes/Ideas.md', hash: null });
  });
});

describe('versions', () => {
  const snap = (h: ReturnType<typeof host>, reason: string, content: string) =>
    h.call('versions_snapshot', { playId: 'P', scriptId: 'S', reason, content, ext: 'fountain' });

  it('adds a pinned entry for unchanged content after an unpinned one, never the reverse', async () => {
    const h = host({ now: () => Date.parse('2026-07-01T10:20:30.456Z') });
    const first = await snap(h, 'autosave', 'a');
    expect(first).toBe('20260701-102030-456-autosave.fountain');
    expect(await snap(h, 'autosave', 'a')).toBe(first);
    const pinned = await snap(h, 'collision', 'a');
    expect(await snap(h, 'autosave', 'a')).toBe(pinned);
    expect(await snap(h, 'collision', 'b')).toBe('20260701-102030-456-collision-1.fountain');
    const list = await h.call('versions_list', { playId: 'P', scriptId: 'S' });
    expect(list.map((e: any) => [e.reason, e.pinned, e.size])).toEqual([['collision', true, 1], ['collision', true, 1], ['autosave', false, 1]]);
    await expect(h.call('versions_read', { playId: 'P', scriptId: 'S', name: 'none' })).rejects.toBe('ENOENT none');
  });

  it('keeps the newest 300 unpinned entries and every pinned one', async () => {
    let t = 0;
    const h = host({ now: () => ++t });
    await snap(h, 'recovery', 'pinned');
    for (let i = 0; i < 301; i++) await snap(h, 'autosave', `v${i}`);
    const list = await h.call('versions_list', { playId: 'P', scriptId: 'S' });
    expect(list.filter((e: any) => !e.pinned)).toHaveLength(300);
    expect(list.filter((e: any) => e.pinned)).toHaveLength(1);
    expect(h.hooks.mockVersionsWith!('v0')).toEqual([]);
  });
});

describe('recovery and the per-play store across a reload', () => {
  it('finds snapshots written before a reload as another session\'s', async () => {
    const session = new MemoryStorage();
    const before = host({ session });
    await before.call('recovery_write', { playId: 'P', scriptId: 'S', owner: 'o1', content: 'unsaved words' });
    await before.call('store_write', { playId: 'P', rel: 'kept-at-quit.json', content: '{"kept":true}' });
    await before.call('store_write', { playId: 'P', rel: 'cache/pages.json', content: '{}' });
    expect(session.getItem('vorlandine:dev:recovery:P/S/o1')).toBe('unsaved words');
    expect(session.getItem('vorlandine:dev:kept-at-quit:P')).toBe('{"kept":true}');

    const after = host({ session });
    expect(await after.call('store_read', { playId: 'P', rel: 'kept-at-quit.json' })).toBe('{"kept":true}');
    expect(await after.call('store_read', { playId: 'P', rel: 'cache/pages.json' })).toBeNull();
    await expect(after.call('recovery_write', { playId: 'P', scriptId: 'S', owner: 'o1', content: 'x' })).rejects.toBe('An earlier session owns those recovery words.');
    await expect(after.call('recovery_write', { playId: 'P', scriptId: 'S', owner: 'legacy', content: 'x' })).rejects.toBe('legacy recovery files are read-only');
    await expect(after.call('recovery_remove', { playId: 'P', scriptId: 'S', owner: 'o1' })).rejects.toBe('The recovery file belongs to another session.');
    expect(await after.call('recovery_list', { playId: 'P', scriptId: null })).toEqual([{ scriptId: 'S', owner: 'o1', content: 'unsaved words' }]);
    await after.call('recovery_remove', { playId: 'P', scriptId: 'S', owner: 'o1' });
    expect(await after.call('recovery_read', { playId: 'P', scriptId: 'S', owner: 'o1' })).toBeNull();
  });

  it('lists a key without an owner part as legacy, and not the page\'s own snapshots', async () => {
    const session = new MemoryStorage();
    session.setItem('vorlandine:dev:recovery:P/S', 'old');
    const h = host({ session });
    await h.call('recovery_write', { playId: 'P', scriptId: 'T', owner: 'me', content: 'mine' });
    expect(await h.call('recovery_list', { playId: 'P' })).toEqual([{ scriptId: 'S', owner: 'legacy', content: 'old' }]);
  });
});

describe('browser storage keys', () => {
  it('keeps the last folder, settings, formats, tutorial progress and switches under vorlandine:dev:', async () => {
    const local = new MemoryStorage();
    const h = host({ local });
    const g = await h.call('vault_default_root');
    await h.call('set_last_vault', { handle: g.handle });
    expect(local.getItem('vorlandine:dev:lastVault')).toBe(ROOT);
    expect(await h.call('get_last_vault')).toBe(ROOT);
    expect((await h.call('vault_reopen_last')).path).toBe(ROOT);

    expect(await h.call('update_settings', { patch: { accent: 'iris', updateTrackKey: 'k'.repeat(43) } })).toMatchObject({ accent: 'iris', hasUpdateTrackKey: true });
    expect(JSON.parse(local.getItem('vorlandine:dev:settings')!)).toMatchObject({ accent: 'iris' });
    expect(local.getItem('vorlandine:dev:settings')).not.toContain('k'.repeat(43));
    await expect(h.call('update_settings', { patch: { accent: 'red' } })).rejects.toBe('"red" is not an accent');
    await expect(h.call('update_settings', { patch: { colour: 1 } })).rejects.toBe('"colour" is not a setting');
    expect((await h.call('get_settings')).accent).toBe('iris');

    await h.call('save_user_format', { fileName: 'mine.json', content: '{"id":"mine"}' });
    expect(JSON.parse(local.getItem('vorlandine:dev:formats')!)).toEqual({ 'mine.json': '{"id":"mine"}' });

    const hash = await h.call('tutorials_write', { content: '{"version":1}', expected: '', preserve: false });
    expect(local.getItem('vorlandine:dev:tutorial-progress')).toBe('{"version":1}');
    await h.call('tutorials_write', { content: '{"version":1,"n":2}', expected: hash, preserve: true });
    expect(local.getItem(`vorlandine:dev:tutorial-progress:preserved:${hash}`)).toBe('{"version":1}');

    h.hooks.mockAnalyticsKey!(true);
    expect(local.getItem('vorlandine:dev:analytics-key')).toBe('true');
    expect(await h.call('telemetry_configured')).toBe(true);
    await h.call('feedback_save', { draft: { message: 'hi', email: '', includeDetails: false } });
    expect(JSON.parse(local.getItem('vorlandine:dev:feedback-draft')!).draft.message).toBe('hi');

    // A new host on the same storage finds them again.
    const again = host({ local });
    expect((await again.call('get_settings')).accent).toBe('iris');
    expect(await again.call('list_user_formats')).toEqual([{ fileName: 'mine.json', content: '{"id":"mine"}' }]);
  });

  it('never turns usage reports on from a damaged settings copy', async () => {
    const local = new MemoryStorage();
    local.setItem('vorlandine:dev:settings', '{ damaged');
    const h = host({ local });
    expect(await h.call('get_settings')).toMatchObject({ accent: 'gilt', shareAnalytics: false });
    expect(await h.call('update_settings', { patch: { accent: 'iris' } })).toMatchObject({ accent: 'iris', shareAnalytics: false });
  });

  it.each([
    ['.json', '{}', '".json" is not a format file name'],
    ['a/b.json', '{}', '"a/b.json" is not a format file name'],
    ['a.txt', '{}', '"a.txt" is not a format file name'],
    ['a.json', '[1]', 'a format file is a JSON object'],
  ])('refuses the user format %j', async (fileName, content, error) => {
    await expect(host().call('save_user_format', { fileName, content })).rejects.toBe(error);
  });

  it('refuses content that is not JSON with the parser\'s words', async () => {
    await expect(host().call('save_user_format', { fileName: 'a.json', content: '{' })).rejects.toMatch(/^not valid JSON: /);
  });
});

describe('gates', () => {
  it('holds reads until opened, in arrival order, and fails writes with the gate\'s text', async () => {
    const h = host();
    h.hooks.mockGate!('read', 'The Lighthouse/*');
    const order: string[] = [];
    const a = h.call('vault_read', { rel: 'The Lighthouse/The Lighthouse.fountain' }).then(() => order.push('a'));
    const b = h.call('vault_read', { rel: 'The Lighthouse/Notes/Ideas.md' }).then(() => order.push('b'));
    await h.call('vault_read', { rel: SCRIPT });
    expect(h.hooks.mockHeld!('read')).toBe(2);
    h.hooks.mockOpenGates!('read');
    await Promise.all([a, b]);
    expect(order).toEqual(['a', 'b']);

    h.hooks.mockGate!('write', null, { fail: 'No space left on device' });
    await expect(h.call('vault_write', { rel: SCRIPT, content: 'x', expected: null, rebasable: false })).rejects.toBe('No space left on device');
    expect(h.hooks.mockFailed!('write')).toBe(1);
    expect(h.hooks.mockPeek!(SCRIPT)).toMatch(/^Title/);
  });
});

describe('quit, updates and reports', () => {
  it('settles a quit request once, and only with its own id', async () => {
    const h = host();
    const ids: number[] = [];
    await h.listen('app://quit-requested', (p) => ids.push((p as { id: number }).id));
    const asked = h.hooks.mockQuit!() as Promise<{ heard: boolean; go: boolean }>;
    const id = ids[0]!;
    await h.call('quit_heard', { id: id + 1 });
    await h.call('quit_heard', { id });
    await h.call('quit_settled', { id, go: false });
    await h.call('quit_settled', { id, go: true });
    expect(await asked).toEqual({ heard: true, go: false });
    expect(h.hooks.mockQuitGone!()).toBe(false);
  });

  it('refuses a restart while words are unsaved or no update is ready', async () => {
    const h = host();
    expect(await h.call('update_restart')).toEqual({ kind: 'notReady' });
    h.hooks.mockUpdate!();
    await h.call('set_buffer_state', { dirty: true });
    expect(await h.call('update_restart')).toEqual({ kind: 'unsaved' });
    await h.call('set_buffer_state', { dirty: false });
    const restart = h.call('update_restart');
    await h.call('update_state');
    h.hooks.mockUpdate!(true);
    await expect(restart).rejects.toBe('Test replacement refused');
  });

  it('queues nothing with reports off and surfaces once per page', async () => {
    const h = host();
    await h.call('telemetry_record', { event: { name: 'surface_shown', surface: 'board' } });
    await h.call('telemetry_record', { event: { name: 'surface_shown', surface: 'board' } });
    await h.call('telemetry_record', { event: { name: 'error_shown', code: 'E-SAVE' } });
    expect((h.hooks.mockTelemetry!() as any).queued).toHaveLength(2);
    await h.call('update_settings', { patch: { shareAnalytics: false } });
    await h.call('telemetry_record', { event: { name: 'error_shown', code: 'E-WATCH' } });
    const t = h.hooks.mockTelemetry!() as any;
    expect(t.queued).toEqual([]);
    expect(t.errors).toEqual(['E-SAVE', 'E-WATCH']);
    expect(await h.call('diagnostics_review', { formatsInUse: [] })).toContain('Recent error codes: E-WATCH, E-SAVE');
  });

  it('keeps the feedback draft when offline', async () => {
    const h = host();
    h.hooks.mockFeedbackOffline!(true);
    const draft = { message: 'Hello', email: '', includeDetails: true };
    await expect(h.call('feedback_send', { draft, details: 'Program: Vorlandine' })).rejects.toBe("You're offline. Your message is saved here; try again once you're connected.");
    expect(await h.call('feedback_load')).toEqual(draft);
    h.hooks.mockFeedbackOffline!(false);
    await expect(h.call('feedback_send', { draft, details: null })).rejects.toBe(
      'Technical details are unavailable. Uncheck Include technical details to send.',
    );
    await h.call('feedback_send', { draft, details: 'Program: Vorlandine' });
    expect((h.hooks.mockFeedback!() as any).sent).toHaveLength(1);
    expect(await h.call('feedback_load')).toEqual({ message: '', email: '', includeDetails: false });
  });
});

describe('tutorials', () => {
  const ID = '01K05Q0000000000000000TU01';

  it('makes, lists, copies from and trashes a practice session', async () => {
    const h = host();
    await expect(h.call('tutorials_session', { id: 'bad', create: true })).rejects.toBe(TUTORIAL_TEXTS.badSession);
    await expect(h.call('tutorials_session', { id: ID, create: false })).rejects.toBe(TUTORIAL_TEXTS.gone);
    await h.call('tutorials_session', { id: ID, create: true });
    await expect(h.call('tutorials_session', { id: ID, create: true })).rejects.toBe(TUTORIAL_TEXTS.exists);
    expect(await h.call('tutorials_sessions')).toEqual([ID]);
    h.hooks.mockTutorialFiles!({ [`sessions/${ID}/Practice Play/Practice Play.fountain`]: 'Title: Practice\n' });
    await expect(h.call('tutorials_reserve_copy', { name: '..' })).rejects.toBe(TUTORIAL_TEXTS.badCopyName);
    await h.call('tutorials_reserve_copy', { name: 'Kept' });
    await expect(h.call('tutorials_reserve_copy', { name: 'Kept' })).rejects.toBe(TUTORIAL_TEXTS.exists);
    const copy = (over: Record<string, unknown>) =>
      h.call('tutorials_copy_file', { id: ID, legacy: null, relative: 'Practice Play.fountain', destination: 'Kept/Kept.fountain', ...over });
    await expect(copy({ relative: '../x' })).rejects.toBe(TUTORIAL_TEXTS.escapes);
    await expect(copy({ id: null, legacy: '/etc' })).rejects.toBe(TUTORIAL_TEXTS.badSource);
    await expect(copy({ legacy: 'Old' })).rejects.toBe(TUTORIAL_TEXTS.badSource);
    await expect(copy({ id: null, legacy: null })).rejects.toBe(TUTORIAL_TEXTS.badSource);
    await expect(copy({ relative: 'missing.fountain' })).rejects.toBe(TUTORIAL_TEXTS.missing);
    await copy({});
    expect(h.hooks.mockPeek!('Kept/Kept.fountain')).toBe('Title: Practice\n');
    await expect(copy({})).rejects.toBe(TUTORIAL_TEXTS.destinationExists);
    await h.call('tutorials_trash', { id: ID });
    expect(await h.call('tutorials_sessions')).toEqual([]);
    await expect(h.call('tutorials_trash', { id: ID })).rejects.toBe(TUTORIAL_TEXTS.gone);
  });

  it('refuses progress written over a newer one, of another version, or past its size', async () => {
    const h = host();
    await expect(h.call('tutorials_write', { content: '{"version":1}', expected: 'sha256:1-1', preserve: false })).rejects.toBe(TUTORIAL_TEXTS.changed);
    for (const content of ['{"version":2}', '[]', '{"version":1.0}', '{"version":"1"}'])
      await expect(h.call('tutorials_write', { content, expected: '', preserve: false })).rejects.toBe(TUTORIAL_TEXTS.otherVersion);
    const big = `{"version":1,"pad":"${'x'.repeat(1_048_576)}"}`;
    await expect(h.call('tutorials_write', { content: big, expected: '', preserve: false })).rejects.toBe(TUTORIAL_TEXTS.tooLarge);
    expect(await h.call('tutorials_read')).toEqual({ content: null, hash: '' });
  });

  it('replaces unreadable progress only through a reset that keeps it', async () => {
    const h = host();
    h.hooks.mockTutorialProgress!('not json');
    const { hash } = (await h.call('tutorials_read')) as { hash: string };
    await expect(h.call('tutorials_write', { content: '{"version":1}', expected: hash, preserve: false })).rejects.toBe(TUTORIAL_TEXTS.unreadable);
    await h.call('tutorials_write', { content: '{"version":1}', expected: hash, preserve: true });
    expect(h.hooks.mockPreservedProgress!()).toEqual(['not json']);
  });
});

describe('window hooks', () => {
  it('sets every hook on the window and dispatches the page\'s window events', async () => {
    const win = Object.assign(new EventTarget(), {}) as EventTarget & Record<string, unknown>;
    const h = createDevHost({ local: new MemoryStorage(), session: new MemoryStorage(), window: win });
    for (const name of Object.keys(h.hooks)) expect(typeof win[`__vorlandine${name.slice(4)}`]).toBe('function');
    const count = win.__vorlandineListenerCount as () => number;
    const un = await h.listen('vault://external-change', () => undefined);
    expect(count()).toBe(1);
    un();
    expect(count()).toBe(0);
    const seen: unknown[] = [];
    for (const e of ['vorlandine:fixture-menu', 'vorlandine:system-accent', 'vorlandine:system-caret']) {
      win.addEventListener(e, (ev) => seen.push([e, (ev as CustomEvent).detail]));
    }
    (win.__vorlandineMenu as (id: string) => void)('export-pdf');
    (win.__vorlandineSystemAccent as (hex: string) => void)('#336699');
    (win.__vorlandineSteadyCaret as (on: boolean) => void)(true);
    expect(seen).toEqual([['vorlandine:fixture-menu', 'export-pdf'], ['vorlandine:system-accent', '#336699'], ['vorlandine:system-caret', true]]);
    expect(await h.invoke('system_accent', {})).toBe('#336699');
    expect(await h.invoke('steady_caret', {})).toBe(true);
    expect((win.__vorlandineUpdateHeld as () => boolean)()).toBe(false);
  });

  it('raises and clears the folder-access issue, and reads added outside files and packages', async () => {
    const h = host();
    const issues: unknown[] = [];
    await h.listen('folder-access://state', (i) => issues.push(i));
    h.hooks.mockFolderAccess!();
    expect(await h.call('folder_access_state')).toEqual({ path: ROOT, message: 'The folder opened, but its access could not be renewed for the next launch.' });
    await h.call('folder_access_retry');
    expect(await h.call('folder_access_state')).toBeNull();
    expect(issues).toHaveLength(2);
    expect(issues[1]).toBeNull();

    h.hooks.mockOutsideFile!('/dev/outside/Old.pages/index.xml', btoa('<x/>'));
    h.hooks.mockOutsideFile!('/dev/outside/Old.pages/Data/a.png', btoa('\u0001\u0002'));
    expect(await h.call('opened_read_package', { path: '/dev/outside/Old.pages' })).toEqual([
      { path: 'Data/a.png', base64: btoa('\u0001\u0002') },
      { path: 'index.xml', base64: btoa('<x/>') },
    ]);
    expect(await h.call('opened_read_package', { path: '/dev/outside/Hamlet.fdx' })).toBeNull();
    expect(await h.call('opened_read', { path: '/dev/outside/Old.pages/index.xml' })).toEqual({ content: '<x/>', hash: devHash('<x/>') });
    h.hooks.mockOutsideFile!('/dev/outside/bad.txt', btoa('\u00ff'));
    await expect(h.call('opened_read', { path: '/dev/outside/bad.txt' })).rejects.toBe('file is not valid UTF-8');
    expect(await h.call('opened_facts', { path: '/dev/outside/Old.pages' })).toMatchObject({ exists: true, isDir: true });
  });
});

describe('the play store refuses as the host does', () => {
  it.each([[''], ['.'], ['../x'], ['/x'], ['recovery'], ['./versions/S/v'], ['recovery-owners/S']])('%s', async (rel) => {
    const h = host();
    await h.call('recovery_write', { playId: 'P', scriptId: 'S', owner: 'o1', content: 'unsaved words' });
    expect(await h.call('store_read', { playId: 'P', rel })).toBeNull();
    await expect(h.call('store_write', { playId: 'P', rel, content: 'x' })).rejects.toMatch(/^path (escapes|names)/);
    await expect(h.call('store_remove', { playId: 'P', rel })).rejects.toMatch(/^path (escapes|names)/);
    await expect(h.call('store_read', { playId: 'a.b', rel: 'x' })).rejects.toBe('invalid play id');
  });
});
