// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { TelemetryEvent } from '../../storage/records';
import { boot, installErrorHandlers, NO_HOST_DETAIL, type BootDeps } from './boot';
import { arrangePaintedSignal } from './painted';
import { reportBootFailure } from './report-boot-failure';

function page(rootHtml: string | null = '<div class="launch-screen"></div>') {
  document.body.innerHTML = rootHtml === null ? '' : `<div id="root">${rootHtml}</div>`;
}

function alerts() {
  return [...document.querySelectorAll('pre[role="alert"]')].map((p) => p.textContent);
}

afterEach(() => {
  vi.useRealTimers();
  document.documentElement.className = '';
});

describe('reportBootFailure', () => {
  test.each([
    ['an empty root', ''],
    ['only the first frame', '<div class="launch-screen"></div>'],
    ['only text', 'loading'],
  ])('shows the failure over %s and records E-BOOT', (_name, html) => {
    page(html);
    const record = vi.fn();
    expect(reportBootFailure('boom', 'at main.js:1', { document, record })).toBe(true);
    expect(alerts()).toEqual(['Vorlandine could not start.\n\nboom\nat main.js:1']);
    expect(document.getElementById('root')!.children).toHaveLength(1);
    expect(record.mock.calls).toEqual([[{ name: 'error_shown', code: 'E-BOOT' }]]);
    const pre = document.querySelector('pre')!;
    expect(pre.style.color).toBe('rgb(31, 41, 51)');
    expect(pre.style.background).toContain('rgb(244, 236, 216)');
    expect(pre.style.padding).toBe('24px');
  });

  test.each([
    ['a drawn shell', '<main>Plays</main>'],
    ['a launch screen beside other content', '<div class="launch-screen"></div><main></main>'],
    ['a failure already shown', '<pre role="alert">Vorlandine could not start.</pre>'],
  ])('leaves %s alone and records nothing', (_name, html) => {
    page(html);
    const record = vi.fn();
    expect(reportBootFailure('boom', '', { document, record })).toBe(false);
    expect(document.getElementById('root')!.innerHTML).toBe(html);
    expect(record).not.toHaveBeenCalled();
  });
});

describe('uncaught errors', () => {
  function listening() {
    const record = vi.fn<(e: TelemetryEvent) => void>();
    const pageError = vi.fn();
    const target = new EventTarget();
    // Listeners go on a private target so the test runner's own window handlers stay out of it.
    const win = Object.assign(target, { document }) as unknown as Window;
    installErrorHandlers({ window: win, record, pageError });
    return { target, record, pageError };
  }

  function errorEvent(init: ErrorEventInit) {
    return new ErrorEvent('error', init);
  }

  function rejection(reason: unknown) {
    const event = new Event('unhandledrejection') as PromiseRejectionEvent;
    Object.defineProperty(event, 'reason', { value: reason });
    return event;
  }

  test('an error on a blank page: crash signal, failure text, E-BOOT once', () => {
    page();
    const { target, record, pageError } = listening();
    const error = new TypeError('x is undefined');
    error.stack = 'TypeError: x is undefined\n    at run (http://localhost:3000/assets/index-AbC1.js:12:34)';
    target.dispatchEvent(errorEvent({ message: 'Uncaught TypeError: x is undefined', error, filename: 'http://localhost:3000/assets/index-AbC1.js', lineno: 12, colno: 34 }));
    expect(pageError.mock.calls).toEqual([['TypeError', [{ lineno: 12, colno: 34 }]]]);
    expect(alerts()).toEqual([`Vorlandine could not start.\n\nUncaught TypeError: x is undefined\n${error.stack}`]);
    expect(record).toHaveBeenCalledTimes(1);

    // A second error while the failure is up sends its signal but shows and records nothing more.
    target.dispatchEvent(errorEvent({ message: 'again', error: new RangeError('r') }));
    expect(pageError).toHaveBeenCalledTimes(2);
    expect(record).toHaveBeenCalledTimes(1);
    expect(alerts()).toHaveLength(1);
  });

  test('once the shell is drawn, only the crash signal is sent', () => {
    page('<main>shell</main>');
    const { target, record, pageError } = listening();
    target.dispatchEvent(errorEvent({ message: 'late', error: new Error('late') }));
    target.dispatchEvent(rejection(new Error('late too')));
    expect(pageError).toHaveBeenCalledTimes(2);
    expect(record).not.toHaveBeenCalled();
    expect(document.getElementById('root')!.innerHTML).toBe('<main>shell</main>');
  });

  test('an error event with no error object shows the failure but sends no signal', () => {
    page();
    const { target, record, pageError } = listening();
    target.dispatchEvent(errorEvent({ message: 'Script error.', filename: 'http://other.example/x.js', lineno: 3 }));
    expect(pageError).not.toHaveBeenCalled();
    expect(alerts()).toEqual(['Vorlandine could not start.\n\nScript error.\nhttp://other.example/x.js:3']);
    expect(record).toHaveBeenCalledOnce();
  });

  test('a rejection with a value that is not an error', () => {
    page();
    const { target, pageError } = listening();
    target.dispatchEvent(rejection('boom'));
    expect(pageError.mock.calls).toEqual([['UnhandledRejection', []]]);
    expect(alerts()).toEqual(['Vorlandine could not start.\n\nUnhandled rejection\nboom']);
  });

  test('no message text ever reaches the crash signal', () => {
    page();
    const { target, pageError } = listening();
    const error = new Error('the writer typed /home/w/Secret Play');
    error.name = 'MyError';
    target.dispatchEvent(rejection(error));
    expect(JSON.stringify(pageError.mock.calls)).not.toContain('Secret');
    expect(pageError.mock.calls[0]![0]).toBe('Error');
  });
});

describe('the painted signal', () => {
  beforeEach(() => vi.useFakeTimers());

  test('two animation frames send it once; the timer after them does nothing', async () => {
    const frames: FrameRequestCallback[] = [];
    const painted = vi.fn(async () => undefined);
    arrangePaintedSignal({ requestAnimationFrame: (cb: FrameRequestCallback) => frames.push(cb), setTimeout } as unknown as Window, painted);
    frames.shift()!(0);
    expect(painted).not.toHaveBeenCalled();
    frames.shift()!(16);
    expect(painted).toHaveBeenCalledOnce();
    await vi.advanceTimersByTimeAsync(2_000);
    expect(painted).toHaveBeenCalledOnce();
  });

  test('a window that never gets a frame sends it after 1,000 ms, once, and a failure is ignored', async () => {
    const painted = vi.fn(() => Promise.reject('Command page_painted not found'));
    const frames: FrameRequestCallback[] = [];
    arrangePaintedSignal({ requestAnimationFrame: (cb: FrameRequestCallback) => frames.push(cb), setTimeout } as unknown as Window, painted);
    await vi.advanceTimersByTimeAsync(999);
    expect(painted).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(painted).toHaveBeenCalledOnce();
    frames.shift()!(0);
    frames.shift()?.(16);
    expect(painted).toHaveBeenCalledOnce();
  });
});

describe('boot order', () => {
  function deps(overrides: Partial<BootDeps> = {}) {
    const log: string[] = [];
    const d: BootDeps = {
      window,
      hostKind: 'native',
      noHostText: 'no bridge',
      capabilities: async () => {
        log.push('capabilities');
        return { keys: 'pc', words: { machine: 'PC', system: 'Windows', fileManager: 'File Explorer', trash: 'Recycle Bin' } } as never;
      },
      pagePainted: async () => undefined,
      record: (e) => log.push(`record ${JSON.stringify(e)}`),
      pageError: () => log.push('pageError'),
      applyStoredAccent: () => log.push('accent'),
      startSystemAccent: () => log.push('system accent'),
      startSystemCaret: () => log.push('system caret'),
      setKeyStyle: (k) => log.push(`keys ${k}`),
      setSystemWords: (w) => log.push(`words ${w.fileManager}`),
      render: (root) => {
        log.push('render');
        root.innerHTML = '<main>App</main>';
      },
      arrangePainted: () => log.push('painted signal'),
      ...overrides,
    };
    return { d, log };
  }

  test('accent, system followers, capabilities, then render and the painted signal', async () => {
    page();
    const { d, log } = deps();
    await boot(d);
    expect(log).toEqual(['accent', 'system accent', 'system caret', 'capabilities', 'keys pc', 'words File Explorer', 'render', 'painted signal']);
    expect(document.documentElement.classList.contains('is-macos')).toBe(false);
  });

  test('a failed capability record still renders, with the defaults left alone', async () => {
    page();
    const { d, log } = deps({
      capabilities: () => Promise.reject('Command capabilities not found'),
    });
    await boot(d);
    expect(log).toEqual(['accent', 'system accent', 'system caret', 'render', 'painted signal']);
  });

  test('without a host the failure shows and nothing else runs', async () => {
    page();
    const { d, log } = deps({ hostKind: 'none' });
    await boot(d);
    expect(alerts()).toEqual([`Vorlandine could not start.\n\nno bridge\n${NO_HOST_DETAIL}`]);
    expect(log).toEqual(['accent', 'record {"name":"error_shown","code":"E-BOOT"}']);
  });

  test('a missing root ends the boot before anything runs', async () => {
    page(null);
    const { d, log } = deps();
    await expect(boot(d)).rejects.toThrow('missing #root');
    expect(log).toEqual([]);
  });

  test.each([
    ['native', 'MacIntel', true],
    ['native', 'Linux x86_64', false],
    ['dev', 'MacIntel', false],
  ] as const)('host %s on %s: is-macos %s', async (hostKind, platform, mac) => {
    page();
    vi.spyOn(navigator, 'platform', 'get').mockReturnValue(platform);
    await boot(deps({ hostKind }).d);
    expect(document.documentElement.classList.contains('is-macos')).toBe(mac);
    vi.restoreAllMocks();
  });
});
