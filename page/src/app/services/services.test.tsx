// @vitest-environment jsdom
import { act } from 'react';
import { createRoot, type Root } from 'react-dom/client';
import { afterEach, describe, expect, test } from 'vitest';
import { builtinFormats } from '../../format/builtins';
import { formatFileText } from '../../format/validate';
import { fakeBridge } from '../../storage/fake-bridge';
import { PC_WORDS } from '../../storage/capabilities';
import { App } from '../boot/App';
import { useFormatRegistry } from '../formats/use-format-registry';
import { createServices, NO_SERVICES_TEXT, ServicesProvider, useServices, type Services } from './services';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const HASH = `sha256:${'a'.repeat(64)}`;
let root: Root | null = null;

function draw(node: React.ReactNode) {
  const el = document.createElement('div');
  document.body.append(el);
  root = createRoot(el);
  act(() => root!.render(node));
  return el;
}

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.replaceChildren();
});

describe('the services of one page', () => {
  test('the client notes its writes and keeps its capability record in its own services', async () => {
    const shell = fakeBridge({
      vault_write: () => ({ status: 'ok', hash: HASH }),
      capabilities: () => ({ keys: 'pc', words: PC_WORDS }),
    });
    const mine = createServices({ kind: 'native', native: shell });
    const other = createServices({ kind: 'native', native: fakeBridge() });
    const heard: string[] = [];
    mine.ownWrites.onOwnWrite((w) => heard.push(`${w.playId} ${w.rel}`));
    mine.ownWrites.vaultOpenedAt('P1');

    await mine.client.vault.write('S.fountain', 'text', HASH);
    await mine.client.platform.capabilities();

    expect(heard).toEqual(['P1 S.fountain']);
    expect(mine.ownWrites.writeState('S.fountain')).toEqual({ sent: 1, out: false });
    expect(other.ownWrites.writeState('S.fountain')).toEqual({ sent: 0, out: false });
    expect(mine.capabilities.pcWords()).toBe(true);
    expect(other.capabilities.pcWords()).toBe(false);
  });

  test('the format registry lists the user formats through the client', async () => {
    const spec = { ...builtinFormats()[0]!, id: 'mine', name: 'Mine' };
    const shell = fakeBridge({ list_user_formats: () => [{ fileName: 'mine.json', content: formatFileText(spec) }] });
    const services = createServices({ kind: 'native', native: shell });
    expect(services.formats.snapshot().has('mine')).toBe(false);
    await services.formats.reload();
    expect(services.formats.snapshot().has('mine')).toBe(true);
    expect(shell.commands()).toEqual(['list_user_formats']);
  });
});

describe('context', () => {
  function Formats() {
    const registry = useFormatRegistry();
    return <p data-testid="formats">{registry.list().map((f) => f.id).join(' ')}</p>;
  }

  test('a component loads the formats once and redraws when a reload publishes', async () => {
    const spec = { ...builtinFormats()[0]!, id: 'mine', name: 'Mine' };
    let files: { fileName: string; content: string }[] = [];
    const shell = fakeBridge({ list_user_formats: () => files });
    const services = createServices({ kind: 'native', native: shell });
    const el = draw(
      <ServicesProvider services={services}>
        <Formats />
      </ServicesProvider>,
    );
    await act(async () => undefined);
    expect(shell.commands()).toEqual(['list_user_formats']);
    expect(el.textContent).not.toContain('mine');

    files = [{ fileName: 'mine.json', content: formatFileText(spec) }];
    await act(() => services.formats.reload());
    expect(el.textContent).toContain('mine');
  });

  test('the root renders with the system words its services were given', () => {
    const services: Services = createServices({ kind: 'native', native: fakeBridge() });
    services.system.setKeyStyle('pc');
    services.system.setSystemWords(PC_WORDS);
    const el = draw(
      <ServicesProvider services={services}>
        <App />
      </ServicesProvider>,
    );
    const main = el.querySelector('[data-testid="app-root"]')!;
    expect(main.getAttribute('data-keys')).toBe('pc');
    expect(main.getAttribute('data-file-manager')).toBe('File Explorer');
  });

  test('outside the provider a component says so', () => {
    function Bare() {
      useServices();
      return null;
    }
    const quiet = console.error;
    console.error = () => undefined;
    try {
      expect(() => draw(<Bare />)).toThrow(NO_SERVICES_TEXT);
    } finally {
      console.error = quiet;
    }
  });
});
