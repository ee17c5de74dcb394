import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import {
  alreadyThereText,
  createCommandClient,
  NOT_GRANTED_TEXT,
  VERSION_KEPT_EVENT,
  type WriteFollower,
} from './command-client';
import { fakeBridge } from './fake-bridge';
import { chooseHost, NO_HOST_TEXT } from './host';
import { createCapabilityRecord } from './capabilities';
import { DocumentSizeError, MAX_DOCUMENT_BYTES } from './read-limit';
import { VaultWriteError } from './vault-write-error';

const HASH = `sha256:${'a'.repeat(64)}`;
const NEW_HASH = `sha256:${'b'.repeat(64)}`;

function recordingFollower(log: string[]): WriteFollower {
  return {
    vaultOpenedAt: (playId) => log.push(`opened-at ${playId}`),
    sendingWrite: (rel) => {
      log.push(`sending ${rel}`);
      return (landed) => log.push(`landed ${rel} ${landed}`);
    },
  };
}

function setup(answers: Parameters<typeof fakeBridge>[0] = {}) {
  const shell = fakeBridge(answers);
  const log: string[] = [];
  const events = new EventTarget();
  const client = createCommandClient({ kind: 'native', native: shell, writes: recordingFollower(log), events });
  return { shell, log, client, events };
}

const grant = (handle: string, path: string) => () => ({ handle, path });

describe('folder grants', () => {
  function granted() {
    const s = setup({
      vault_open: (a) => ({
        root: 'x',
        identity: '1-2',
        moves: [],
        conflicts: [],
        ...(a.below ? { grant: { handle: `below-${String(a.below)}`, path: `C:\\Plays\\Act\\${String(a.below)}` } } : {}),
      }),
      vault_folder_below: (a) => ({ handle: `below-${String(a.relative)}`, path: `C:\\Plays\\Act\\${String(a.relative)}` }),
    });
    s.shell.answer('vault_pick_folder', grant('plays', 'C:\\Plays'));
    return s;
  }

  test('a path below granted folders asks the host from the nearest one', async () => {
    const { shell, client } = granted();
    await client.vault.pickFolder();
    shell.answer('vault_pick_folder', grant('act', 'C:\\Plays\\Act'));
    await client.vault.pickFolder('C:\\Plays', 'Choose');
    shell.sent.length = 0;

    expect(await client.vault.open('C:\\Plays\\Act\\Scene', 'P1')).toEqual({ root: 'x', identity: '1-2', moves: [], conflicts: [] });
    expect(shell.sent).toEqual([{ command: 'vault_open', args: { handle: 'act', playId: 'P1', below: 'Scene' } }]);
    // The new grant is remembered: the same folder again goes straight to vault_open.
    shell.sent.length = 0;
    await client.vault.open('C:\\Plays\\Act\\Scene');
    expect(shell.sent).toEqual([{ command: 'vault_open', args: { handle: 'below-Scene', playId: null } }]);
  });

  test.each([
    ['another letter case of a granted folder', 'c:\\plays'],
    ['a folder beside it', 'C:\\Playground'],
    ['a folder above it', 'C:\\'],
  ])('%s is refused before any command', async (_name, path) => {
    const { shell, client } = granted();
    await client.vault.pickFolder();
    shell.sent.length = 0;
    await expect(client.vault.open(path)).rejects.toBe(NOT_GRANTED_TEXT);
    await expect(client.settings.setLastVault(path)).rejects.toBe(NOT_GRANTED_TEXT);
    expect(shell.sent).toEqual([]);
  });

  test('below a folder in another letter case, the relative part keeps the given spelling', async () => {
    const { shell, client } = granted();
    await client.vault.pickFolder();
    shell.answer('set_last_vault', () => null);
    shell.sent.length = 0;
    await client.settings.setLastVault('c:\\PLAYS\\Act One\\Draft');
    expect(shell.sent[0]).toEqual({ command: 'vault_folder_below', args: { handle: 'plays', relative: 'Act One/Draft' } });
    expect(shell.sent[1]!.command).toBe('set_last_vault');
  });

  test.each([
    ['pickFolder', (c: Client) => c.vault.pickFolder(), 'vault_pick_folder'],
    ['reopenLastVault', (c: Client) => c.settings.reopenLastVault(), 'vault_reopen_last'],
    ['documentsRoot', (c: Client) => c.vault.documentsRoot(), 'vault_documents_root'],
    ['defaultRoot', (c: Client) => c.vault.defaultRoot(), 'vault_default_root'],
    ['cloudRoot', (c: Client) => c.vault.cloudRoot(), 'vault_cloud_root'],
    ['tutorials.root', (c: Client) => c.tutorials.root(), 'tutorials_root'],
    ['tutorials.session', (c: Client) => c.tutorials.session('s1', true), 'tutorials_session'],
  ])('%s remembers the grant and answers its path', async (_name, run, command) => {
    const { shell, client } = setup({ vault_open: () => ({}) });
    shell.answer(command, grant('h1', '/home/w/Plays'));
    await expect(run(client)).resolves.toBe('/home/w/Plays');
    shell.sent.length = 0;
    await client.vault.open('/home/w/Plays');
    expect(shell.sent).toEqual([{ command: 'vault_open', args: { handle: 'h1', playId: null } }]);
  });

  test('opened facts remember their folder grant; a cancelled pick answers null', async () => {
    const { client } = setup({
      opened_facts: () => ({ path: '/x/P/S.fountain', exists: true, isDir: false, playDirs: [], folder: { handle: 'f', path: '/x/P' } }),
      vault_pick_folder: () => null,
    });
    await client.opened.facts('/x/P/S.fountain');
    expect(client.folderGrants.get('/x/P')).toEqual({ handle: 'f', path: '/x/P' });
    await expect(client.vault.pickFolder()).resolves.toBeNull();
    expect([...client.folderGrants.keys()]).toEqual(['/x/P']);
  });
});

type Client = ReturnType<typeof createCommandClient>;

describe('opening and writing tell the write follower', () => {
  test('open says "no play" before the call and the play after it lands', async () => {
    const { shell, log, client } = setup({ vault_pick_folder: grant('h', '/P') });
    await client.vault.pickFolder();
    shell.answer('vault_open', () => {
      log.push('vault_open sent');
      return {};
    });
    await client.vault.open('/P', 'PLAY1');
    expect(log).toEqual(['opened-at null', 'vault_open sent', 'opened-at PLAY1']);

    log.length = 0;
    shell.answer('vault_open', () => {
      throw 'the chosen folder is not available';
    });
    await expect(client.vault.open('/P', 'PLAY2')).rejects.toBe('the chosen folder is not available');
    expect(log).toEqual(['opened-at null']);
  });

  test.each([
    ['ok', true],
    ['collision', false],
    ['stale', false],
  ] as const)('a write answered %s resolves and tells the follower %s', async (status, landed) => {
    const { shell, log, client } = setup();
    shell.answer('vault_write', () => {
      log.push('vault_write sent');
      return { status, hash: NEW_HASH };
    });
    await expect(client.vault.write('a.fountain', 'x', HASH, status === 'stale')).resolves.toEqual({ status, hash: NEW_HASH });
    expect(log).toEqual(['sending a.fountain', 'vault_write sent', `landed a.fountain ${landed}`]);
    expect(shell.sent[0]!.args).toEqual({ rel: 'a.fountain', content: 'x', expected: HASH, rebasable: status === 'stale' });
  });

  test('a refused write rejects with a VaultWriteError carrying the host text unchanged', async () => {
    const { shell, log, client } = setup();
    shell.answer('vault_write', () => {
      throw 'locked: Permission denied';
    });
    const error = await client.vault.write('a.md', 'x', HASH).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(VaultWriteError);
    expect((error as Error).message).toBe('locked: Permission denied');
    expect(String(error)).toBe('locked: Permission denied');
    expect(log).toEqual(['sending a.md', 'landed a.md false']);
  });

  test.each([null, undefined])('a write with expected %s is sent guarded: it may only create', async (expected) => {
    const { shell, client } = setup({ vault_write: () => ({ status: 'collision', hash: HASH }) });
    await client.vault.write('a.md', 'x', expected as unknown as string);
    expect(shell.sent[0]!.args.expected).toBe('');
  });

  test('create lands only where nothing is, and says so when something is', async () => {
    const { shell, client } = setup({ vault_write: () => ({ status: 'ok', hash: NEW_HASH }) });
    await expect(client.vault.create('Notes/a.md', 'x')).resolves.toBe(NEW_HASH);
    expect(shell.sent[0]!.args).toEqual({ rel: 'Notes/a.md', content: 'x', expected: '', rebasable: false });
    shell.answer('vault_write', () => ({ status: 'collision', hash: HASH }));
    await expect(client.vault.create('Notes/a.md', 'y')).rejects.toBe(alreadyThereText('Notes/a.md'));
    expect(alreadyThereText('a.md')).toBe('\u201ca.md\u201d is already there, so it was left alone.');
  });

  test('createBinary checks the size before any call and does not tell the follower', async () => {
    const { shell, log, client } = setup({ vault_create_binary: () => ({ status: 'ok', hash: NEW_HASH }) });
    const overLimit = 'A'.repeat(((MAX_DOCUMENT_BYTES + 3) / 3) * 4);
    await expect(client.vault.createBinary('Originals/a.docx', overLimit)).rejects.toBeInstanceOf(DocumentSizeError);
    expect(shell.sent).toEqual([]);

    await expect(client.vault.createBinary('Originals/a.docx', 'AAEC')).resolves.toBe(NEW_HASH);
    expect(shell.sent).toEqual([{ command: 'vault_create_binary', args: { rel: 'Originals/a.docx', base64: 'AAEC' } }]);
    shell.answer('vault_create_binary', () => ({ status: 'collision', hash: HASH }));
    await expect(client.vault.createBinary('Originals/a.docx', 'AAEC')).rejects.toBe(alreadyThereText('Originals/a.docx'));
    expect(log).toEqual([]);
  });
});

describe('answers and errors', () => {
  test.each<[string, (c: Client) => Promise<unknown>, string, Record<string, unknown>]>([
    ['reveal()', (c) => c.vault.reveal(), 'vault_reveal', { rel: null }],
    ['reveal(rel)', (c) => c.vault.reveal('a.md'), 'vault_reveal', { rel: 'a.md' }],
    ['pickFolder()', (c) => c.vault.pickFolder(), 'vault_pick_folder', { start: null, message: null }],
    ['recovery.list', (c) => c.recovery.list('P'), 'recovery_list', { playId: 'P', scriptId: null }],
    ['recovery.write', (c) => c.recovery.write('P', 'S', 'words', 'O'), 'recovery_write', { playId: 'P', scriptId: 'S', content: 'words', owner: 'O' }],
    ['openReleaseNotes()', (c) => c.updates.openReleaseNotes(), 'update_release_notes', { version: null }],
    ['feedback.send', (c) => c.feedback.send({ message: 'm', email: '', includeDetails: false }), 'feedback_send', { draft: { message: 'm', email: '', includeDetails: false }, details: null }],
    ['copyFile from a session', (c) => c.tutorials.copyFile({ session: 's1', dir: '/old' }, 'a.fountain', 'Play'), 'tutorials_copy_file', { id: 's1', legacy: null, relative: 'a.fountain', destination: 'Play' }],
    ['copyFile from an older folder', (c) => c.tutorials.copyFile({ dir: '/old' }, 'a.fountain', 'Play'), 'tutorials_copy_file', { id: null, legacy: '/old', relative: 'a.fountain', destination: 'Play' }],
    ['tutorials.write', (c) => c.tutorials.write('{}', ''), 'tutorials_write', { content: '{}', expected: '', preserve: false }],
    ['beginMove', (c) => c.vault.beginMove('a', 'b', 'm', 'p'), 'vault_begin_move', { from: 'a', to: 'b', manifest: 'm', payload: 'p' }],
    ['quit.settled', (c) => c.quit.settled(7, true), 'quit_settled', { id: 7, go: true }],
    ['settings.update', (c) => c.settings.update({ appearance: 'dark' }), 'update_settings', { patch: { appearance: 'dark' } }],
    ['diagnostics.copy', (c) => c.diagnostics.copy(['dg-modern']), 'diagnostics_copy', { formatsInUse: ['dg-modern'] }],
    ['playStore.write', (c) => c.playStore.write('P', 'cache/pages.json', '{}'), 'store_write', { playId: 'P', rel: 'cache/pages.json', content: '{}' }],
  ])('%s sends its keys, optional ones as null', async (_name, run, command, args) => {
    const { shell, client } = setup();
    shell.answer(command, () => null);
    await run(client);
    expect(shell.sent).toEqual([{ command, args }]);
  });

  test.each<[string, (c: Client) => Promise<unknown>, string]>([
    ['vault.read', (c) => c.vault.read('a.md'), 'vault_read'],
    ['vault.list', (c) => c.vault.list(''), 'vault_list'],
    ['vault.trash', (c) => c.vault.trash('a.md'), 'vault_trash'],
    ['recovery.read', (c) => c.recovery.read('P', 'S', 'O'), 'recovery_read'],
    ['settings.get', (c) => c.settings.get(), 'get_settings'],
    ['updates.restart', (c) => c.updates.restart(), 'update_restart'],
    ['opened.take', (c) => c.opened.take(), 'opens_take'],
  ])('%s rejects with the host text unchanged', async (_name, run, command) => {
    const { shell, client } = setup();
    shell.answer(command, () => {
      throw 'no vault is open';
    });
    await expect(run(client)).rejects.toBe('no vault is open');
  });

  test('some failures become answers, telemetry never fails', async () => {
    const refuse = () => {
      throw 'Command not allowed';
    };
    const { client } = setup({
      system_accent: refuse,
      steady_caret: refuse,
      update_state: refuse,
      update_check: refuse,
      telemetry_record: refuse,
      telemetry_page_error: refuse,
    });
    await expect(client.settings.systemAccent()).resolves.toBeNull();
    await expect(client.settings.steadyCaret()).resolves.toBe(false);
    await expect(client.updates.state()).resolves.toEqual({ kind: 'unavailable' });
    await expect(client.updates.check()).resolves.toEqual({ kind: 'unavailable' });
    const rejections: unknown[] = [];
    const onRejection = (r: unknown) => rejections.push(r);
    process.on('unhandledRejection', onRejection);
    expect(client.telemetry.record({ name: 'error_shown', code: 'E-BOOT' })).toBeUndefined();
    expect(client.telemetry.pageError('TypeError', [{ lineno: 1, colno: 2 }])).toBeUndefined();
    await new Promise((r) => setTimeout(r, 10));
    process.off('unhandledRejection', onRejection);
    expect(rejections).toEqual([]);
  });

  test('a shell whose invoke throws at once still gives a rejection', async () => {
    const shell = fakeBridge();
    shell.invoke = () => {
      throw 'bridge broke';
    };
    const client = createCommandClient({ kind: 'native', native: shell });
    await expect(client.vault.list('')).rejects.toBe('bridge broke');
  });

  test('a kept version is announced on the window', async () => {
    const { client, events } = setup({ versions_snapshot: () => '20260618-221013-000-manual.fountain' });
    const heard = vi.fn();
    events.addEventListener(VERSION_KEPT_EVENT, heard);
    await expect(client.versions.snapshot('P', 'S', 'manual', 'words')).resolves.toBe('20260618-221013-000-manual.fountain');
    expect(heard).toHaveBeenCalledOnce();
  });

  test('bytes from opened files are decoded under the size limit', async () => {
    const { shell, client } = setup({
      opened_read_binary: () => 'AAEC/w==',
      opened_read_package: () => [{ path: 'index.xml', base64: 'aGk=' }],
    });
    await expect(client.opened.readBytes('/a.docx')).resolves.toEqual(new Uint8Array([0, 1, 2, 255]));
    await expect(client.opened.readPackage('/a.pages')).resolves.toEqual([{ path: 'index.xml', bytes: new Uint8Array([104, 105]) }]);
    shell.answer('opened_read_package', () => null);
    await expect(client.opened.readPackage('/a.txt')).resolves.toBeNull();
    shell.answer('opened_read_binary', () => 'A'.repeat(((MAX_DOCUMENT_BYTES + 3) / 3) * 4));
    await expect(client.opened.readBytes('/big.docx')).rejects.toBeInstanceOf(DocumentSizeError);
  });
});

describe('Base64 of export bytes', () => {
  afterEach(() => vi.restoreAllMocks());

  test.each([
    [100_000, [32_768, 32_768, 32_768, 1_696]],
    [32_768, [32_768]],
    [0, []],
  ])('%i bytes are converted in chunks %j and encode like one step', async (size, chunks) => {
    const bytes = new Uint8Array(size);
    for (let i = 0; i < size; i++) bytes[i] = (i * 7 + 3) % 256;
    const { shell, client } = setup({ save_export: () => '/out/Script.pdf', print_export: () => null });
    const spy = vi.spyOn(String, 'fromCharCode');
    await expect(client.exporter.saveFile('Script.pdf', bytes)).resolves.toBe('/out/Script.pdf');
    expect(spy.mock.calls.map((c) => c.length)).toEqual(chunks);
    spy.mockRestore();
    await client.exporter.print('Script', bytes);
    const oneStep = Buffer.from(bytes).toString('base64');
    expect(shell.sent).toEqual([
      { command: 'save_export', args: { suggestedName: 'Script.pdf', base64: oneStep, kind: 'pdf' } },
      { command: 'print_export', args: { jobTitle: 'Script', base64: oneStep } },
    ]);
  });
});

describe('buffer state', () => {
  test('each call waits for the one before, failed or not, and rejects only on its own failure', async () => {
    const { shell, client } = setup();
    const pending: { dirty: unknown; settle: (ok: boolean) => void }[] = [];
    shell.answer('set_buffer_state', (args) =>
      new Promise((resolve, reject) => {
        pending.push({ dirty: args.dirty, settle: (ok) => (ok ? resolve(null) : reject('disk full')) });
      }),
    );
    const first = client.settings.setBufferState(true);
    const second = client.settings.setBufferState(false);
    const third = client.settings.setBufferState(true);
    await new Promise((r) => setTimeout(r, 0));
    expect(pending.map((p) => p.dirty)).toEqual([true]);
    pending[0]!.settle(false);
    await expect(first).rejects.toBe('disk full');
    await new Promise((r) => setTimeout(r, 0));
    expect(pending.map((p) => p.dirty)).toEqual([true, false]);
    pending[1]!.settle(true);
    await expect(second).resolves.toBeUndefined();
    await new Promise((r) => setTimeout(r, 0));
    pending[2]!.settle(true);
    await third;
    expect(shell.sent.map((s) => s.args.dirty)).toEqual([true, false, true]);
  });
});

describe('events', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  test('payloads pass while live; unlisten silences at once and is idempotent', async () => {
    const { shell, client } = setup();
    const changes: unknown[] = [];
    const unlisten = await client.onExternalChange((c) => changes.push(c));
    const opened = vi.fn();
    await client.onOpened(opened);
    shell.emit('vault://external-change', { root: '/P', relPath: 'a.md', hash: null });
    shell.emit('app://opened', { anything: true });
    expect(changes).toEqual([{ root: '/P', relPath: 'a.md', hash: null }]);
    expect(opened).toHaveBeenCalledWith();

    shell.unlistenFailures = Infinity;
    unlisten();
    // The shell still holds the listener, but the handler is quiet from the first call on.
    shell.emit('vault://external-change', { root: '/P', relPath: 'b.md', hash: null });
    expect(() => unlisten()).not.toThrow();
    expect(changes).toHaveLength(1);
  });

  test('the shell unlisten is tried after the current job and retried every 20 ms until it succeeds', async () => {
    const { shell, client } = setup();
    const unlisten = await client.listen('vault://conflict-copy', () => undefined);
    shell.unlistenFailures = 3;
    unlisten();
    expect(shell.unlistenTries[0]).toBe(0);
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.unlistenTries[0]).toBe(1);
    await vi.advanceTimersByTimeAsync(19);
    expect(shell.unlistenTries[0]).toBe(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(shell.unlistenTries[0]).toBe(2);
    await vi.advanceTimersByTimeAsync(1_000);
    expect(shell.unlistenTries[0]).toBe(4);
  });

  test('a shell unlisten that never succeeds is tried 50 times, and one that rejects is retried too', async () => {
    const { shell, client } = setup();
    const a = await client.listen('x://a', () => undefined);
    shell.unlistenFailures = Infinity;
    a();
    a();
    await vi.advanceTimersByTimeAsync(5_000);
    expect(shell.unlistenTries[0]).toBe(50);

    let tries = 0;
    shell.listen = () => Promise.resolve((() => (++tries < 3 ? Promise.reject('not yet') : Promise.resolve())) as () => void);
    const b = await client.listen('x://b', () => undefined);
    b();
    await vi.advanceTimersByTimeAsync(1_000);
    expect(tries).toBe(3);
  });

  test('quit requests pass the id', async () => {
    const { shell, client } = setup();
    const ids: number[] = [];
    await client.quit.onRequested((id) => ids.push(id));
    shell.emit('app://quit-requested', { id: 42 });
    expect(ids).toEqual([42]);
  });
});

describe('capabilities', () => {
  function recording(answer: () => unknown) {
    const shell = fakeBridge({ capabilities: answer });
    const record = createCapabilityRecord();
    const client = createCommandClient({ kind: 'native', native: shell, capabilities: record });
    return { shell, client, record };
  }

  test('asked once per page; "pc" keys switch PC wording on', async () => {
    const answer = { keys: 'pc', words: { machine: 'PC' } };
    const { shell, client, record } = recording(() => answer);
    expect(record.pcWords()).toBe(false);
    expect(record.current()).toBeNull();
    const [a, b] = await Promise.all([client.platform.capabilities(), client.platform.capabilities()]);
    await client.platform.capabilities();
    expect(a).toBe(answer);
    expect(b).toBe(answer);
    expect(shell.commands()).toEqual(['capabilities']);
    expect(record.pcWords()).toBe(true);
    expect(record.current()).toBe(answer);
  });

  test('"pc" keys with a desktop\'s own words ask for that desktop\'s wording', async () => {
    const { client, record } = recording(() => ({ keys: 'pc', words: { machine: 'computer' } }));
    await client.platform.capabilities();
    expect(record.pcWords()).toBe('desktop');
  });

  test('"mac" keys leave PC wording off; a failed record is not asked again', async () => {
    const mac = recording(() => ({ keys: 'mac' }));
    await mac.client.platform.capabilities();
    expect(mac.record.pcWords()).toBe(false);

    const failing = recording(() => {
      throw 'Command capabilities not allowed by ACL';
    });
    await expect(failing.client.platform.capabilities()).rejects.toBe('Command capabilities not allowed by ACL');
    await expect(failing.client.platform.capabilities()).rejects.toBe('Command capabilities not allowed by ACL');
    expect(failing.shell.commands()).toEqual(['capabilities']);
    expect(failing.record.pcWords()).toBe(false);
    expect(failing.record.current()).toBeNull();
  });
});

describe('choosing the host', () => {
  const bridge = fakeBridge();
  test.each([
    ['the native bridge wins over every flag', { native: bridge, dev: true, fixture: true }, 'native'],
    ['a release page with the bridge', { native: bridge, dev: false, fixture: undefined }, 'native'],
    ['a development build without the bridge', { native: undefined, dev: true, fixture: undefined }, 'dev'],
    ['a test page that set the fixture flag', { native: undefined, dev: false, fixture: true }, 'dev'],
    ['a release page without the bridge', { native: undefined, dev: false, fixture: undefined }, 'none'],
    ['a fixture flag that is only truthy', { native: undefined, dev: false, fixture: 'true' }, 'none'],
    ['something else under the bridge name', { native: { invoke: 1 }, dev: false, fixture: undefined }, 'none'],
  ] as const)('%s', (_name, env, kind) => {
    expect(chooseHost(env)).toBe(kind);
  });

  test('with no host every call fails loudly, but a quit listener quietly does nothing', async () => {
    const client = createCommandClient({ kind: 'none' });
    await expect(client.vault.write('a.md', 'x', HASH)).rejects.toThrow(NO_HOST_TEXT);
    await expect(client.vault.list('')).rejects.toBe(NO_HOST_TEXT);
    await expect(client.platform.capabilities()).rejects.toBe(NO_HOST_TEXT);
    await expect(client.listen('vault://external-change', () => undefined)).rejects.toBe(NO_HOST_TEXT);
    const unlisten = await client.quit.onRequested(() => undefined);
    expect(() => unlisten()).not.toThrow();
  });

  test('the development host is loaded once, on first use, and takes every call', async () => {
    const dev = fakeBridge({ vault_list: () => [], capabilities: () => ({ keys: 'mac' }) });
    const load = vi.fn(async () => dev);
    const client = createCommandClient({ kind: 'dev', loadDevHost: load });
    expect(load).not.toHaveBeenCalled();
    await Promise.all([client.vault.list(''), client.platform.capabilities(), client.vault.list('Act')]);
    expect(load).toHaveBeenCalledOnce();
    expect(dev.commands()).toEqual(['vault_list', 'capabilities', 'vault_list']);
  });
});
