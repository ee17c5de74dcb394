// @vitest-environment jsdom
import '../../../ui/test-support/dom';
import { act, renderHook } from '@testing-library/react';
import { expect, test, vi } from 'vitest';
import { reportThrough } from '../../../diagnostics';
import { openFormatDesigner, useFormatDesignerRequest } from './open';

test('each request for the designer is reported as its surface, and shown', () => {
  const record = vi.fn();
  const unbind = reportThrough(record);
  const { result } = renderHook(() => useFormatDesignerRequest());
  act(() => openFormatDesigner({ kind: 'new' }));
  act(() => openFormatDesigner({ kind: 'edit', formatId: 'stage-uk' }));
  expect(result.current.request).toEqual({ kind: 'edit', formatId: 'stage-uk' });
  expect(record.mock.calls.map((c) => c[0])).toEqual([
    { name: 'surface_shown', surface: 'format-designer' },
    { name: 'surface_shown', surface: 'format-designer' },
  ]);
  unbind();
});
