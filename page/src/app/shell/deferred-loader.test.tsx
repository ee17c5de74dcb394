// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

// Each part stands for its chunk.
vi.mock('./deferred-editor', () => ({ PlayEditor: 'editor' }));
vi.mock('./deferred', () => ({ PlayEditor: 'editor', SettingsSheet: 'sheet' }));

type Loader = typeof import('./deferred-loader');

// A fresh loader each time: the module keeps what it loaded.
async function freshLoader(): Promise<Loader> {
  vi.resetModules();
  return import('./deferred-loader');
}

// The frame on screen and the task after it, as `afterFrame` waits for them.
async function frameAndTask(): Promise<void> {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(50);
  });
}

describe('the deferred code', () => {
  beforeEach(() => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'requestAnimationFrame', 'cancelAnimationFrame'] });
  });
  afterEach(() => vi.useRealTimers());

  it('mounts the editor with its own part only, the rest not yet evaluated', async () => {
    const loader = await freshLoader();
    const mounted = loader.editorMounted();
    await act(async () => {
      await loader.loadEditorCode();
    });
    expect(loader.editorCode()).not.toBeNull();
    expect(loader.deferredCode()).toBeNull();
    loader.noteEditorMounted(true);
    await mounted;
    expect(loader.deferredCode()).toBeNull();
  });

  it('holds the hooks’ ask for the rest until the release and the frame after it; an explicit load is never held', async () => {
    const loader = await freshLoader();
    const release = loader.holdDeferredCode();
    const editor = renderHook(() => loader.useEditorCode());
    const rest = renderHook(() => loader.useDeferredCode());
    await frameAndTask();
    expect(editor.result.current).not.toBeNull();
    expect(rest.result.current).toBeNull();

    release();
    await act(async () => {
      await Promise.resolve();
    });
    expect(loader.deferredCode()).toBeNull();
    await frameAndTask();
    expect(rest.result.current?.SettingsSheet).toBe('sheet');

    const again = await freshLoader();
    again.holdDeferredCode();
    await act(async () => {
      await again.loadDeferredCode();
    });
    expect(again.deferredCode()?.SettingsSheet).toBe('sheet');
  });

  it('asks at the first frame when nothing holds it, and a hook gone before its ask asks nothing', async () => {
    const loader = await freshLoader();
    const gone = renderHook(() => loader.useDeferredCode());
    const release = loader.holdDeferredCode();
    await frameAndTask();
    gone.unmount();
    release();
    await frameAndTask();
    expect(loader.deferredCode()).toBeNull();

    const rest = renderHook(() => loader.useDeferredCode());
    await frameAndTask();
    expect(rest.result.current?.SettingsSheet).toBe('sheet');
    expect(loader.editorCode()).not.toBeNull();
  });
});
