// @vitest-environment jsdom
import { act, render, renderHook } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, test } from 'vitest';
import { useFocusReturn, useLayer } from '../layers/use-layer';
import { usePageTarget } from './page-focus-dom';

const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

function aPage(id: string) {
  const area = document.createElement('textarea');
  document.body.append(area);
  const hook = renderHook(() =>
    usePageTarget(id, { hasFocus: () => document.activeElement === area, ready: () => area.isConnected, focus: () => area.focus() }),
  );
  return { area, unmount: hook.unmount };
}

afterEach(() => {
  document.body.innerHTML = '';
});

describe('the keyboard left on nothing goes back to the page', () => {
  test('a focused control taken out of the page (a banner answered) hands the keys back', async () => {
    const { area, unmount } = aPage('script-a');
    area.focus();
    const answer = document.createElement('button');
    document.body.append(answer);
    answer.focus();
    answer.remove();
    await pause(120);
    expect(document.activeElement).toBe(area);
    unmount();
  });

  test('a sheet opened with the keyboard on nothing gives it to the page when it closes', async () => {
    const { area, unmount } = aPage('script-b');
    area.focus();
    area.blur();
    function Sheet() {
      useLayer();
      useFocusReturn();
      return <button autoFocus>Close</button>;
    }
    function Host() {
      const [open, setOpen] = useState(true);
      return open ? (
        <div onClick={() => setOpen(false)}>
          <Sheet />
        </div>
      ) : null;
    }
    const shown = render(<Host />);
    act(() => shown.getByText('Close').click());
    expect(document.activeElement).toBe(area);
    shown.unmount();
    unmount();
  });
});
