// @vitest-environment jsdom
import { act, render } from '@testing-library/react';
import { useState } from 'react';
import { describe, expect, test } from 'vitest';
import { keepReactOutOfTheWords } from './words-apart';

// jsdom has no `contentEditable`; browsers answer from the attribute.
if (!('contentEditable' in HTMLElement.prototype))
  Object.defineProperty(HTMLElement.prototype, 'contentEditable', {
    configurable: true,
    get(this: HTMLElement) {
      const a = this.getAttribute('contenteditable');
      return a === 'true' || a === '' ? 'true' : a === 'false' ? 'false' : 'inherit';
    },
  });

let bump: () => void = () => {};
function Counter() {
  const [n, setN] = useState(0);
  bump = () => setN((k) => k + 1);
  return <span>{n}</span>;
}

/** How many times a React commit read the words of a focused editable element holding the caret. */
function wordsReadByACommit(apart: boolean): number {
  const words = document.createElement('div');
  words.setAttribute('contenteditable', 'true');
  words.tabIndex = 0;
  const text = document.createTextNode('The tide comes in.');
  words.append(text);
  document.body.append(words);
  if (apart) keepReactOutOfTheWords(words);
  let reads = 0;
  const own = Object.getOwnPropertyDescriptor(Node.prototype, 'nodeValue')!;
  Object.defineProperty(text, 'nodeValue', { configurable: true, get: () => (reads++, own.get!.call(text)) });
  render(<Counter />);
  words.focus();
  getSelection()!.collapse(text, 4);
  reads = 0;
  act(() => bump());
  words.remove();
  return reads;
}

describe('the editor kept out of React’s selection keeping', () => {
  test('a commit elsewhere reads none of the script’s words', () => {
    expect(wordsReadByACommit(false)).toBeGreaterThan(0);
    expect(wordsReadByACommit(true)).toBe(0);
  });

  test('the element still says whether it can be edited, and takes a new answer', () => {
    const dom = document.createElement('div');
    dom.setAttribute('contenteditable', 'false');
    keepReactOutOfTheWords(dom);
    expect(dom.contentEditable).toBe('false');
    dom.contentEditable = 'true';
    expect(dom.getAttribute('contenteditable')).toBe('true');
    expect(dom.contentEditable).not.toBe('false');
  });
});
