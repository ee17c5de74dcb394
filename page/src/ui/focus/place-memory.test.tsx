// @vitest-environment jsdom
import { render } from '@testing-library/react';
import { afterEach, describe, expect, test } from 'vitest';
import { requestPageFocus, typingSomewhere, usePlaceTarget } from './page-focus-dom';

// jsdom draws no boxes: everything in the document counts as on screen.
const shown = (el: Element) => el.isConnected;
const pause = (ms: number) => new Promise((r) => setTimeout(r, ms));

/** A board of cards, each a heading to enter by and a summary field; drawn anew each time, as a view switched back to is. */
function Board({ id, cards }: { id: string; cards: readonly string[] }) {
  return (
    <section data-testid="view">
      <button type="button">Across</button>
      {cards.map((c) => (
        <div key={c} data-place={c}>
          <button type="button" disabled>
            Move earlier
          </button>
          <button type="button" data-entry>
            {c.toUpperCase()}
          </button>
          <textarea aria-label={`Summary of ${c}`} defaultValue={`What happens at the ${c}.`} />
        </div>
      ))}
      <Target id={id} />
    </section>
  );
}

function Target({ id }: { id: string }) {
  usePlaceTarget(id, () => document.querySelector<HTMLElement>('[data-testid="view"]'), shown);
  return null;
}

const focused = () => `${document.activeElement?.tagName} ${document.activeElement?.getAttribute('aria-label') ?? document.activeElement?.textContent}`;

afterEach(() => {
  document.body.innerHTML = '';
});

describe('a view switched to takes the keyboard', () => {
  test.each([
    { name: 'the first card, at its entry', cards: ['dock', 'mill'], left: null, back: ['dock', 'mill'], lands: 'BUTTON DOCK', caret: null },
    { name: 'the field the writer left, with its caret', cards: ['dock', 'mill'], left: 'mill', back: ['dock', 'mill'], lands: 'TEXTAREA Summary of mill', caret: [4, 9] },
    { name: 'the same card after it moved on the board', cards: ['dock', 'mill'], left: 'mill', back: ['mill', 'dock'], lands: 'TEXTAREA Summary of mill', caret: [4, 9] },
    { name: 'the first card when that card went', cards: ['dock', 'mill'], left: 'mill', back: ['dock'], lands: 'BUTTON DOCK', caret: null },
    { name: 'its first control when it has no cards', cards: [], left: null, back: [], lands: 'BUTTON Across', caret: null },
  ])('back at $name', async ({ name, cards, left, back, lands, caret }) => {
    const id = `view:${name}`;
    const first = render(<Board id={id} cards={cards} />);
    if (left) {
      const field = first.getByLabelText(`Summary of ${left}`) as HTMLTextAreaElement;
      field.focus();
      field.setSelectionRange(4, 9);
      field.dispatchEvent(new KeyboardEvent('keyup', { bubbles: true }));
    }
    first.unmount();
    const again = render(<Board id={id} cards={back} />);
    requestPageFocus(id, true);
    await pause(120);
    expect(focused()).toBe(lands);
    if (caret) {
      const at = document.activeElement as HTMLTextAreaElement;
      expect([at.selectionStart, at.selectionEnd]).toEqual(caret);
    }
    again.unmount();
  });
});

test('a field put out of sight is not where the writer types', () => {
  const parked = document.createElement('textarea');
  document.body.append(parked);
  parked.focus();
  expect(typingSomewhere(document, () => true)).toBe(true);
  expect(typingSomewhere(document, () => false)).toBe(false);
});
