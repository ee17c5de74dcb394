// @vitest-environment jsdom
import { act } from 'react';
import { createRoot } from 'react-dom/client';
import { afterEach, describe, expect, it } from 'vitest';
import { KitProvider } from '../ui/kit-context';
import { keyCap } from '../ui/keys/chords';
import { PC_WORDS } from '../ui/keys/system-words';
import { Say } from './Say';
import type { Part } from './coach';

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
afterEach(() => document.body.replaceChildren());

function render(parts: Part[]): HTMLElement {
  const host = document.createElement('p');
  document.body.append(host);
  act(() =>
    createRoot(host).render(
      <KitProvider keyStyle="pc" words={PC_WORDS}>
        <Say parts={parts} />
      </KitProvider>,
    ),
  );
  return host;
}

describe('Say', () => {
  it('says a cue as this system does, the stop kept with the key before it', () => {
    const p = render(['Choose ', { ui: 'Page Break' }, ' — or press ', { key: '⌘Return' }, '. It goes after the line.']);
    const cap = keyCap('⌘Return', 'pc');
    expect(p.querySelector('kbd')!.textContent).toBe(cap);
    expect(p.textContent).toBe(`Choose Page Break — or press ${cap}. It goes after the line.`);
    expect(p.querySelector('strong')!.textContent).toBe('Page Break');
    const glued = p.querySelector('.tutorial-nowrap')!;
    expect(glued.textContent).toBe(`${cap}.`);
  });

  it('shows text to type apart from the words around it', () => {
    const p = render(['Type ', { type: 'MARA' }, ', then press ', { key: 'Return' }, '.']);
    expect(p.querySelector('.tutorial-type')!.textContent).toBe('MARA');
    expect(p.querySelector('kbd')!.textContent).toBe('Enter');
    expect(p.textContent).toBe('Type MARA, then press Enter.');
  });
});
