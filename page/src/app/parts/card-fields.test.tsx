// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import type { ChangeEvent } from 'react';
import { describe, expect, it, vi } from 'vitest';
import { useFieldDraft } from './card-fields';

const typing = (value: string) => ({ target: { value } }) as ChangeEvent<HTMLTextAreaElement>;

describe('a field over a value the store owns', () => {
  it('follows the store while untouched, and clicking in and out writes nothing', () => {
    const commit = vi.fn();
    const hook = renderHook(({ stored }) => useFieldDraft(stored, commit), { initialProps: { stored: 'Mara waits.' } });
    hook.rerender({ stored: 'Mara waits for the boat.' });
    expect(hook.result.current.value).toBe('Mara waits for the boat.');
    act(() => hook.result.current.onBlur());
    expect(commit).not.toHaveBeenCalled();
  });

  it('keeps typed text over a newer store value and gives it on leaving; retyping the old text gives nothing', async () => {
    const commit = vi.fn(async () => undefined);
    const hook = renderHook(({ stored }) => useFieldDraft(stored, commit), { initialProps: { stored: 'Old.' } });
    act(() => hook.result.current.onChange(typing('Typed.')));
    hook.rerender({ stored: 'Newer from the script.' });
    expect(hook.result.current.value).toBe('Typed.');
    await act(async () => hook.result.current.onBlur());
    expect(commit).toHaveBeenCalledExactlyOnceWith('Typed.');
    hook.rerender({ stored: 'Same.' });
    act(() => hook.result.current.onChange(typing('Same.')));
    act(() => hook.result.current.onBlur());
    expect(commit).toHaveBeenCalledTimes(1);
  });
});
