// @vitest-environment jsdom
import '../../../ui/test-support/dom';
import { screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, test } from 'vitest';
import { renderSettings } from '../test-support/settings-fixture';

const tab = (name: string) => screen.getByRole('tab', { name });

describe('the Settings sheet', () => {
  test('opening at Privacy puts the focus on its tab, the one tab in the Tab order', () => {
    renderSettings('privacy');
    expect(document.activeElement).toBe(tab('Privacy'));
    expect(document.activeElement?.id).toBe('settings-tab-privacy');
    const stops = screen.getAllByRole('tab').filter((t) => t.tabIndex === 0);
    expect(stops.map((t) => t.textContent)).toEqual(['Privacy']);
    expect(screen.getByRole('tabpanel').getAttribute('aria-labelledby')).toBe('settings-tab-privacy');
  });

  test('Down, Up, Home and End choose at once and carry the focus; a modifier leaves the list alone', async () => {
    renderSettings('about');
    const user = userEvent.setup();
    await user.keyboard('{ArrowDown}');
    expect(document.activeElement).toBe(tab('General'));
    expect(screen.getByRole('heading', { name: 'General' })).toBeTruthy();
    await user.keyboard('{ArrowUp}');
    expect(document.activeElement).toBe(tab('About'));
    await user.keyboard('{Home}');
    expect(tab('General').getAttribute('aria-selected')).toBe('true');
    await user.keyboard('{Shift>}{ArrowDown}{/Shift}');
    expect(tab('General').getAttribute('aria-selected')).toBe('true');
    await user.keyboard('{End}');
    expect(document.activeElement).toBe(tab('About'));
    await user.keyboard('{ArrowLeft}{ArrowRight}');
    expect(tab('About').getAttribute('aria-selected')).toBe('true');
  });

  test('a panel with no control is a Tab stop itself; one with controls is not', async () => {
    renderSettings('shortcuts');
    const panel = screen.getByRole('tabpanel');
    expect(panel.tabIndex).toBe(0);
    await userEvent.click(tab('General'));
    expect(panel.hasAttribute('tabindex')).toBe(false);
  });

  test('Tab goes from the list into the panel, and past the last control back to the chosen tab', async () => {
    renderSettings('privacy');
    const user = userEvent.setup();
    await user.tab();
    expect(document.activeElement?.getAttribute('role')).toBe('switch');
    await user.tab();
    expect(document.activeElement?.textContent).toBe('Read the Privacy Policy');
    await user.tab();
    expect(document.activeElement?.textContent).toBe('Done');
    await user.tab();
    expect(document.activeElement).toBe(tab('Privacy'));
  });

  test('Check for Updates… opens at Updates, with this version', async () => {
    renderSettings('updates');
    expect(tab('Updates').getAttribute('aria-selected')).toBe('true');
    await waitFor(() => expect(screen.getByText('Vorlandine 1.4.0.')).toBeTruthy());
  });

  test('the footer says where settings live, and Done closes', async () => {
    const s = renderSettings('general');
    expect(screen.getByText('Settings are saved on this PC, not in your plays.')).toBeTruthy();
    await userEvent.click(screen.getByRole('button', { name: 'Done' }));
    expect(s.closed).toHaveBeenCalled();
  });
});
