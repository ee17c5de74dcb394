// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { describe, expect, it } from 'vitest';
import { COPY_UNREADABLE, SavedCopies } from './SavedCopies';
import { createServices, ServicesProvider } from '../services/services';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

async function shown(read: (id: string) => Promise<string>) {
  const el = document.createElement('div');
  document.body.append(el);
  const root = createRoot(el);
  const copies = [
    { id: 'a', rel: 'Scripts/A.fountain', hash: 'sha256:x', createdMs: 0 },
    { id: 'b', rel: 'Notes.md', hash: 'sha256:y', createdMs: 1_700_000_000_000 },
  ];
  await act(async () =>
    root.render(
      <ServicesProvider services={createServices({ kind: 'none' })}>
        <SavedCopies copies={copies} error={null} read={read} />
      </ServicesProvider>,
    ),
  );
  return { el, unmount: () => act(() => root.unmount()) };
}

describe('SavedCopies', () => {
  it('lists each copy with its time and reads one into a field that takes the focus', async () => {
    const { el, unmount } = await shown(async (id) => `words of ${id}`);
    const rows = [...el.querySelectorAll('li')].map((li) => li.textContent);
    expect(rows[0]).toBe('Saved copy of Scripts/A.fountain Date unavailable');
    expect(rows[1]).not.toContain('Date unavailable');
    await act(async () => el.querySelector('button')!.click());
    const field = el.querySelector('textarea')!;
    expect(field.value).toBe('words of a');
    expect(field.readOnly).toBe(true);
    expect(field.getAttribute('aria-label')).toBe('Saved words from Scripts/A.fountain');
    expect(document.activeElement).toBe(field);
    await act(async () => [...el.querySelectorAll('button')].find((b) => b.textContent === 'Close')!.click());
    expect(el.querySelector('[role="dialog"]')).toBeNull();
    unmount();
  });

  it('says so when a copy cannot be read', async () => {
    const { el, unmount } = await shown(() => Promise.reject('gone'));
    await act(async () => el.querySelector('button')!.click());
    expect(el.querySelector('[role="alert"]')!.textContent).toBe(COPY_UNREADABLE);
    unmount();
  });
});
