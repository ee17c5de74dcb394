// @vitest-environment jsdom
import { act, render, screen } from '@testing-library/react';
import { expect, test, vi } from 'vitest';
import { createSettingsStore, readSettings } from '../../storage/settings';
import { SettingsProvider, useSettings, useSettingsLoaded, useSettingsStore } from './settings-context';

test('two spelling controls read one snapshot; the first use loads it', async () => {
  const get = vi.fn(() => Promise.resolve(readSettings({ spellcheck: false })));
  const store = createSettingsStore({ get, update: (p) => Promise.resolve(readSettings(p)) }, null);
  function SpellSwitch({ name }: { name: string }) {
    const settings = useSettings();
    const loaded = useSettingsLoaded();
    const { update } = useSettingsStore();
    return (
      <button aria-pressed={settings.spellcheck} data-loaded={loaded} onClick={() => update({ spellcheck: !settings.spellcheck })}>
        {name}
      </button>
    );
  }
  render(
    <SettingsProvider store={store}>
      <SpellSwitch name="Menu" />
      <SpellSwitch name="Settings" />
    </SettingsProvider>,
  );
  const both = () => screen.getAllByRole('button').map((b) => [b.getAttribute('aria-pressed'), b.getAttribute('data-loaded')]);
  expect(both()).toEqual([['true', 'false'], ['true', 'false']]);
  await act(async () => undefined);
  expect(get).toHaveBeenCalledTimes(1);
  expect(both()).toEqual([['false', 'true'], ['false', 'true']]);
  act(() => screen.getByRole('button', { name: 'Menu' }).click());
  expect(both()).toEqual([['true', 'true'], ['true', 'true']]);
});
