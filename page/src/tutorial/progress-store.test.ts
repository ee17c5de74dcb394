import { describe, expect, it } from 'vitest';
import { createDevHost } from '../storage/dev-host';
import { MemoryStorage } from '../storage/dev-host/memory-storage';
import { TUTORIAL_TEXTS } from '../storage/dev-host/commands/tutorials';
import { PLACE_UNREADABLE } from './model';
import { KEPT_APART, ProgressStore, type ProgressHost } from './progress-store';

function setup(content: string | null = null) {
  const dev = createDevHost({ local: new MemoryStorage(), session: new MemoryStorage(), window: null });
  if (content !== null) dev.hooks.mockTutorialProgress!(content);
  const calls: { expected: string; preserve: boolean }[] = [];
  const host: ProgressHost = {
    read: () => dev.invoke('tutorials_read', {}) as Promise<{ content: string | null; hash: string }>,
    write: (c, expected, preserve = false) => {
      calls.push({ expected, preserve });
      return dev.invoke('tutorials_write', { content: c, expected, preserve }) as Promise<string>;
    },
  };
  const onDisk = async () => ((await host.read()).content === null ? null : JSON.parse((await host.read()).content!));
  return { dev, host, calls, onDisk, store: new ProgressStore(host) };
}

describe('the progress kept in step with its file', () => {
  it('writes each change in turn, each under the hash the one before produced', async () => {
    const { store, calls, onDisk } = setup();
    await store.load();
    store.checkpoint((s) => ({ ...s, moreHelp: true }));
    store.checkpoint((s) => ({ ...s, invitation: 'seen' }));
    await store.settled();
    expect(calls[0]!.expected).toBe('');
    expect(calls[1]!.expected).not.toBe('');
    expect(await onDisk()).toMatchObject({ moreHelp: true, invitation: 'seen' });
  });

  it('stops writing once another window wrote, until the progress is read again', async () => {
    const { store, dev, calls, onDisk } = setup();
    await store.load();
    dev.hooks.mockTutorialProgress!('{"version":1,"moreHelp":false,"attempts":[],"invitation":"dismissed"}');
    store.checkpoint((s) => ({ ...s, moreHelp: true }));
    await store.settled();
    expect(store.progressError).toBe(TUTORIAL_TEXTS.changed + KEPT_APART);
    expect(store.state.moreHelp).toBe(true);
    store.checkpoint((s) => ({ ...s, invitation: 'seen' }));
    await store.settled();
    expect(calls).toHaveLength(1);
    expect(await onDisk()).toMatchObject({ invitation: 'dismissed' });

    await store.reload();
    expect(store.progressError).toBeNull();
    expect(store.state.invitation).toBe('dismissed');
    store.checkpoint((s) => ({ ...s, moreHelp: true }));
    await store.settled();
    expect(await onDisk()).toMatchObject({ moreHelp: true });
  });

  it('works from the empty state without writing when the file cannot be read, and a reset keeps it', async () => {
    const { store, dev, calls } = setup('not json');
    await store.load();
    expect(store.ready).toBe(true);
    expect(store.progressError).toBeTruthy();
    store.checkpoint((s) => ({ ...s, moreHelp: true }));
    await store.settled();
    expect(calls).toEqual([]);
    await expect(store.reload()).rejects.toThrow();

    await store.reset();
    expect(calls).toEqual([{ expected: expect.any(String), preserve: true }]);
    expect(dev.hooks.mockPreservedProgress!()).toEqual(['not json']);
    expect(store.state).toMatchObject({ invitation: 'dismissed', moreHelp: false });
    expect(store.progressError).toBeNull();
  });

  it('refuses a document it cannot understand with its sentence', async () => {
    const { store } = setup('{}');
    await store.load();
    expect(store.progressError).toBe(PLACE_UNREADABLE);
    expect(store.hash).toBeNull();
  });
});
