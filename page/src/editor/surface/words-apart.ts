// React keeps the focused element's selection across each of its commits, and for an element it
// reads as editable it counts every character of that element to find the caret's offset: on a
// long play, every text node of the script at every commit the surface makes while the writer
// types. The editor's element keeps its own selection and React never changes its words, so
// React is told it is not an editable field; the browser, the framework and the attribute still
// say it is.

export function keepReactOutOfTheWords(dom: HTMLElement): void {
  Object.defineProperty(dom, 'contentEditable', {
    configurable: true,
    get(this: HTMLElement) {
      return this.getAttribute('contenteditable') === 'false' ? 'false' : 'inherit';
    },
    set(this: HTMLElement, value: string) {
      this.setAttribute('contenteditable', value);
    },
  });
}
