// @vitest-environment jsdom
import { act, renderHook } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { draftToCommit, useFieldDraft } from './field-draft';

describe('a field over a value the store owns', () => {
  it('follows the store while untouched, and clicking in and out writes nothing', () => {
    const hook = renderHook(({ stored }) => useFieldDraft(stored), { initialProps: { stored: 'Mara waits.' } });
    hook.rerender({ stored: 'Mara waits for the boat.' });
    expect(hook.result.current.draft).toBe('Mara waits for the boat.');
    let out: string | null = 'x';
    act(() => void (out = hook.result.current.take()));
    expect(out).toBeNull();
  });

  it('keeps typed text over a newer store value and gives it on leaving; retyping the old text gives nothing', () => {
    const hook = renderHook(({ stored }) => useFieldDraft(stored), { initialProps: { stored: 'Old.' } });
    act(() => hook.result.current.change('Typed.'));
    hook.rerender({ stored: 'Newer from the script.' });
    expect(hook.result.current.draft).toBe('Typed.');
    let out: string | null = null;
    act(() => void (out = hook.result.current.take()));
    expect(out).toBe('Typed.');
    expect(draftToCommit('Same.', true, 'Same.')).toBeNull();
  });
});
