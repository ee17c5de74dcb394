// @vitest-environment jsdom
import { cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { builtinFormats } from '../../format';
import { RedlineScript, NO_SCRIPT_LINE_CHANGED, OPENING_PAGES_CHANGED } from './RedlineScript';
import { Comparison, DETAILS_CHANGED, RedlineDocument } from './redline-views';
import { pageScale } from './scale';

afterEach(cleanup);

const format = builtinFormats()[0]!;
const HOSTILE = '<img src=x onerror="window.hit=1">';

describe('the redline pages', () => {
  it('draws the cut line of a script as text, never markup, with the change marked', () => {
    const before = `INT. HALL - NIGHT\n\nShe waits.\n\n${HOSTILE} the end.\n`;
    const after = 'INT. HALL - NIGHT\n\nShe waits alone.\n';
    const { container } = render(<RedlineScript before={before} after={after} format={format} label="Play.fountain, with its changes marked" />);
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('[data-redline="del"] .redline-del')!.textContent).toBe(`${HOSTILE} the end.`);
    expect(container.querySelector('[data-redline="mod"] .redline-add')!.textContent).toBe('alone');
    expect(container.querySelector('[role="group"]')!.getAttribute('aria-label')).toBe('Play.fountain, with its changes marked');
  });

  it('labels a skip rule by the act and scene of the element after it, in text', () => {
    const scenes = Array.from({ length: 12 }, (_, i) => `Line ${i}.`).join('\n\n');
    const before = `# ACT ONE ${HOSTILE}\n\n## SCENE 3\n\n${scenes}\n`;
    const after = before.replace('Line 10.', 'Line ten.');
    const { container } = render(<RedlineScript before={before} after={after} format={format} label="x" />);
    const rule = container.querySelector('.redline-skip')!;
    expect(rule.getAttribute('aria-label')).toBe(`9 unchanged elements not shown. ACT ONE ${HOSTILE} \u00b7 SCENE 3`);
    expect(rule.textContent).toBe(`\u22ef ACT ONE ${HOSTILE} \u00b7 SCENE 3`);
    expect(container.querySelector('img')).toBeNull();
  });

  it.each([
    ['a title page edited alone', 'Title: One\n\nShe waits.\n', 'Title: Two\n\nShe waits.\n', OPENING_PAGES_CHANGED],
    ['words marked for a comment and nothing else', 'She waits.[[Robin: why?]]\n', '[[{]]She waits.[[}]][[Robin: why?]]\n', NO_SCRIPT_LINE_CHANGED],
  ])('says so for %s and draws no page', (_, before, after, said) => {
    const { container } = render(<RedlineScript before={before} after={after} format={format} label="x" />);
    expect(container.querySelector('.redline-note')!.textContent).toBe(said);
    expect((container.querySelector('.redline-page') as HTMLElement).hidden).toBe(true);
  });

  it('draws a document with its headings and lists, its words as text', () => {
    const before = '---\ntitle: A\n---\n# Notes\n\n- one\n- two\n';
    const after = `---\ntitle: B\n---\n# Notes\n\n- one\n- two ${HOSTILE}\n`;
    const { container } = render(<RedlineDocument before={before} after={after} format={format} label="x" />);
    expect(container.querySelector('.redline-note')!.textContent).toBe(DETAILS_CHANGED);
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelector('li[data-redline], li [data-redline="mod"]')).not.toBeNull();
    expect(container.querySelector('ins.redline-add')!.textContent).toContain(HOSTILE);
  });

  it('chooses Line by Line, the drawers, or plain lines', () => {
    const page = () => <b data-drawn="page" />;
    const cases: [Parameters<typeof Comparison>[0], string][] = [
      [{ before: 'a', after: 'b', look: 'lines', script: true, scriptPage: page, label: 'x' }, '.difflines'],
      [{ before: 'a', after: 'b', look: 'page', script: true, scriptPage: page, label: 'x' }, '[data-drawn]'],
      [{ before: 'a', after: 'b', look: 'page', script: false, document: true, documentPage: page, label: 'x' }, '[data-drawn]'],
      [{ before: 'a', after: 'b', look: 'page', script: true, label: 'x' }, '.redline-text'],
    ];
    for (const [props, sel] of cases) {
      const { container, unmount } = render(<Comparison {...props} />);
      expect(container.querySelector(sel)).not.toBeNull();
      unmount();
    }
  });

  it.each([
    [600, 1200, 1],
    [600, 301, 0.5],
    [600, 300, 0.49],
    [600, null, 1],
  ])('scales a page %i px wide in a pane of %s px to %d', (natural, pane, want) => {
    expect(pageScale(natural, pane)).toBe(want);
  });
});
