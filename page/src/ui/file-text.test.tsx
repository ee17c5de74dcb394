// @vitest-environment jsdom
import './test-support/dom';
import { act, render, screen } from '@testing-library/react';
import { expect, test, vi } from 'vitest';
import { Menu } from './menu/Menu';
import { Alert } from './sheet/Alert';
import { ToastHost, useToast } from './toast/ToastHost';

// A title as a file may hold it reaches the page as these characters, never as markup.
const TITLE = '<img src=x onerror=alert(1)>';

test('a title from a file shows as its characters in a menu, a toast and an alert', () => {
  const fired = vi.fn();
  window.alert = fired;
  function Raise() {
    const toast = useToast();
    return <button onClick={() => toast({ title: TITLE, detail: TITLE })}>Raise</button>;
  }
  render(
    <ToastHost>
      <Raise />
      <Menu anchor={{ kind: 'point', x: 0, y: 0 }} label={TITLE} entries={[{ label: TITLE, hint: TITLE }]} onClose={() => undefined} />
      <Alert title={TITLE} body={TITLE} confirmLabel="Revert" onConfirm={() => undefined} onCancel={() => undefined} />
    </ToastHost>,
  );
  act(() => screen.getByRole('button', { name: 'Raise' }).click());
  expect(screen.getByRole('menuitem').querySelector('.menu__label')!.textContent).toBe(TITLE);
  expect(document.querySelector('.toast__title')!.textContent).toBe(TITLE);
  expect(document.querySelector('.alert__title')!.textContent).toBe(TITLE);
  expect(screen.getByRole('menu').getAttribute('aria-label')).toBe(TITLE);
  expect(document.querySelectorAll('img')).toHaveLength(0);
  expect(fired).not.toHaveBeenCalled();
});
