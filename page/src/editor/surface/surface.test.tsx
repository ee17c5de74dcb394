// @vitest-environment jsdom
import '../../ui/test-support/dom';
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import type { EditorView } from 'prosemirror-view';
import { TextSelection } from 'prosemirror-state';
import { undoDepth } from 'prosemirror-history';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { Doc } from '../../fountain';
import { format } from '../../layout/fixtures';
import { PC_WORDS } from '../../ui/keys/system-words';
import { KitProvider } from '../../ui/kit-context';
import { loadDoc } from '../history';
import { loadPending } from '../load-tail';
import { commentsKey } from '../comments';
import { liveRedlineTexts } from '../redline-live';
import { press } from '../test-support/view';
import { parse } from '../../fountain';
import { realLexicon } from '../../spell/test-support/lexicons';
import { findStorage } from '../find';
import { relayoutNow } from '../pagination';
import { FITS } from './ElementBar';
import { findStatus, scopeValue } from './FindBar';
import { scriptToOpen } from './memory';
import { PlayEditor, type PlayEditorProps } from './PlayEditor';
import { RunningTimeStrip } from './RunningTimeStrip';

globalThis.ResizeObserver ??= class {
  observe() {}
  unobserve() {}
  disconnect() {}
} as unknown as typeof ResizeObserver;
Range.prototype.getClientRects ??= () => [] as unknown as DOMRectList;
Range.prototype.getBoundingClientRect ??= () => new DOMRect();

beforeEach(() => localStorage.clear());
afterEach(() => vi.useRealTimers());

const SCRIPT: Doc = {
  type: 'doc',
  content: [
    { type: 'sceneHeading', content: [{ type: 'text', text: 'INT. PIER' }] },
    { type: 'character', content: [{ type: 'text', text: 'MARA' }] },
    { type: 'dialogue', content: [{ type: 'text', text: 'The tide turns at six, and I will not be here to see it.' }] },
  ],
};

function mount(props: Partial<PlayEditorProps> = {}) {
  let view: EditorView | null = null;
  const onChange = vi.fn();
  const utils = render(
    <KitProvider keyStyle="pc" words={PC_WORDS}>
      <PlayEditor
        format={format('dg-modern')}
        paginated
        onChange={onChange}
        onReady={(v) => {
          view = v;
        }}
        {...props}
      />
    </KitProvider>,
  );
  return { ...utils, onChange, view: () => view!, rerenderWith: (p: Partial<PlayEditorProps>) => utils.rerender(
    <KitProvider keyStyle="pc" words={PC_WORDS}>
      <PlayEditor format={format('dg-modern')} paginated onChange={onChange} onReady={(v) => (view = v)} {...props} {...p} />
    </KitProvider>,
  ) };
}

const type = (view: EditorView, text: string) =>
  act(() => {
    const { from, to } = view.state.selection;
    view.dispatch(view.state.tr.insertText(text, from, to));
  });

describe('the play editor surface', () => {
  test('a load, a relayout and toggling read-only and back report no edit; typing does, with the model document', () => {
    const s = mount({ initialDoc: SCRIPT });
    act(() => loadDoc(s.view(), SCRIPT));
    act(() => relayoutNow(s.view()));
    s.rerenderWith({ editable: false });
    s.rerenderWith({ editable: true });
    expect(s.onChange).not.toHaveBeenCalled();
    act(() => s.view().dispatch(s.view().state.tr.setSelection(TextSelection.atEnd(s.view().state.doc))));
    type(s.view(), '!');
    expect(s.onChange).toHaveBeenCalledTimes(1);
    const doc = s.onChange.mock.calls[0]![0] as Doc;
    expect(doc.content[2]).toEqual({ type: 'dialogue', content: [{ type: 'text', text: 'The tide turns at six, and I will not be here to see it.!' }] });
  });

  test('words typed while a long script is still coming in are reported with the whole play; its rest is no edit', async () => {
    const long = parse(Array.from({ length: 150 }, (_, i) => `INT. ROOM ${i + 1} - DAY\n\nMara counts the boats coming in.\n`).join('\n')).doc;
    const s = mount();
    act(() => loadDoc(s.view(), long));
    expect(loadPending(s.view().state)).toBe(true);
    const endOfFirst = 1 + s.view().state.doc.firstChild!.content.size;
    act(() => s.view().dispatch(s.view().state.tr.setSelection(TextSelection.create(s.view().state.doc, endOfFirst))));
    type(s.view(), '!');
    const reported = s.onChange.mock.calls[0]![0] as Doc;
    expect([reported.content.length, reported.content[0]]).toEqual([long.content.length, { type: 'sceneHeading', content: [{ type: 'text', text: 'INT. ROOM 1 - DAY!' }] }]);
    await act(() => vi.waitFor(() => expect(loadPending(s.view().state)).toBe(false)));
    expect(s.onChange).toHaveBeenCalledTimes(1);
    expect(s.view().state.doc.childCount).toBe(long.content.length);
  });

  test('the editing element says what it is and keeps the system from checking and correcting', () => {
    const s = mount();
    const dom = s.view().dom;
    expect(Object.fromEntries(['spellcheck', 'autocorrect', 'autocapitalize', 'writingsuggestions', 'role', 'aria-multiline', 'aria-label'].map((a) => [a, dom.getAttribute(a)]))).toEqual({
      spellcheck: 'false',
      autocorrect: 'off',
      autocapitalize: 'off',
      writingsuggestions: 'false',
      role: 'textbox',
      'aria-multiline': 'true',
      'aria-label': 'Script',
    });
    // An empty script shows the placeholder, as decoration only.
    expect(dom.querySelector('[data-placeholder]')?.getAttribute('data-placeholder')).toBe('Start writing…');
  });

  test('Ctrl+S in the script runs the save shortcut, in either letter case', () => {
    const onSaveShortcut = vi.fn();
    const s = mount({ onSaveShortcut });
    for (const key of ['s', 'S']) {
      const e = new KeyboardEvent('keydown', { key, ctrlKey: true, bubbles: true, cancelable: true });
      s.view().someProp('handleKeyDown', (f) => f(s.view(), e));
      expect(e.defaultPrevented).toBe(true);
    }
    expect(onSaveShortcut).toHaveBeenCalledTimes(2);
  });

  test('pasted text loses its ellipsis glyphs before it is read', () => {
    const s = mount();
    const out = s.view().someProp('transformPastedText', (f) => f('She waits…', false, s.view()));
    expect(out).toBe('She waits...');
  });

  test('the redline it is given is drawn over the script and taken off again, never as an edit or an undo step', () => {
    const after = 'INT. PIER\n\nMARA\nThe tide turns at six, and I will not be here to see it.\n';
    const redline = { before: after.replace('at six', 'at five'), after };
    const s = mount({ initialDoc: SCRIPT });
    const text = () => s.view().state.doc.toJSON();
    const was = text();
    s.rerenderWith({ initialDoc: SCRIPT, redline });
    const root = s.container;
    expect(root.querySelector('.pl-dialogue[data-redline="mod"]')).toBeTruthy();
    expect([...root.querySelectorAll('.redline-add')].map((e) => e.textContent)).toEqual(['six']);
    expect([...root.querySelectorAll('.redline-cut')].map((e) => e.textContent)).toEqual(['five']);
    // The same words handed in again as a new pair draw nothing anew.
    const drawn = liveRedlineTexts(s.view());
    s.rerenderWith({ initialDoc: SCRIPT, redline: { ...redline } });
    expect(liveRedlineTexts(s.view())).toBe(drawn);
    // The stylesheet carries the margin rule for the format's columns.
    expect(root.querySelector('style')?.textContent).toContain('--redline-in');
    s.rerenderWith({ initialDoc: SCRIPT, redline: null });
    expect(root.querySelector('[data-redline], .redline-add, .redline-cut')).toBeNull();
    expect(text()).toEqual(was);
    expect(undoDepth(s.view().state)).toBe(0);
    expect(s.onChange).not.toHaveBeenCalled();
  });

  test('the element bar names the line, fences emphasis with the reason, and counts pages once laid out', () => {
    const s = mount({ initialDoc: SCRIPT });
    act(() => relayoutNow(s.view()));
    act(() => s.view().dispatch(s.view().state.tr.setSelection(TextSelection.create(s.view().state.doc, s.view().state.doc.child(0).nodeSize + 2))));
    expect(screen.getByRole('button', { name: 'What this line is: Character' })).toBeTruthy();
    const bold = screen.getByRole('button', { name: 'Bold' });
    expect(bold.hasAttribute('disabled')).toBe(true);
    expect(bold.title).toBe('Bold — not in Character; its weight comes from the format');
    expect(screen.getByRole('button', { name: 'Line Break' }).title).toBe('Line Break — Character is one line by construction');
    expect(screen.getByText('Page 1 of 1')).toBeTruthy();
    expect(s.container.querySelector('.elementbar')?.getAttribute('data-fit')).toBe(FITS[0]);
  });

  test('the first-run card shows on an empty script, goes at the first keystroke and never returns', () => {
    const s = mount();
    expect(screen.getByRole('complementary', { name: 'How the editor works' }).textContent).toContain('Shift+Enter');
    type(s.view(), 'x');
    expect(screen.queryByRole('complementary', { name: 'How the editor works' })).toBeNull();
    expect(localStorage.getItem('vorlandine:sawFirstRun')).toBe('1');
    s.unmount();
    mount();
    expect(screen.queryByRole('complementary', { name: 'How the editor works' })).toBeNull();
  });

  test('no first-run card on a script with words, nor during a tutorial', () => {
    mount({ initialDoc: SCRIPT }).unmount();
    expect(screen.queryByRole('complementary')).toBeNull();
    mount({ tutorialActive: true });
    expect(screen.queryByRole('complementary')).toBeNull();
  });

  test('the find bar opens with Ctrl+F, seeds nothing from an empty caret, and its count follows the query', async () => {
    const s = mount({ initialDoc: SCRIPT });
    const press = (key: string, ctrlKey = true) =>
      act(() => {
        s.view().someProp('handleKeyDown', (f) => f(s.view(), new KeyboardEvent('keydown', { key, ctrlKey, bubbles: true, cancelable: true })));
      });
    press('f');
    const field = screen.getByRole('textbox', { name: 'Find' }) as HTMLInputElement;
    expect(screen.getByRole('search')).toBeTruthy();
    act(() => {
      // React's change event from the field.
      const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, 'value')!.set!;
      set.call(field, 'he');
      field.dispatchEvent(new Event('input', { bubbles: true }));
    });
    expect(findStorage(s.view().state).total).toBe(2);
    expect(s.container.querySelector('.findbar__count')?.textContent).toBe('1 / 2');
    press('Escape', false);
    expect(screen.queryByRole('search')).toBeNull();
  });

  test('Escape on one of the find bar’s buttons closes it and gives the keyboard back to the script', () => {
    const s = mount({ initialDoc: SCRIPT });
    act(() => {
      s.view().someProp('handleKeyDown', (f) => f(s.view(), new KeyboardEvent('keydown', { key: 'f', ctrlKey: true, bubbles: true, cancelable: true })));
    });
    const toggle = screen.getByRole('button', { name: 'Aa' });
    toggle.focus();
    fireEvent.keyDown(toggle, { key: 'Escape' });
    expect(screen.queryByRole('search')).toBeNull();
    expect(s.view().hasFocus()).toBe(true);
  });
});

describe('spelling and comments on the surface', () => {
  const EVIL = '<img src=x onerror=alert(1)>';
  const load = (tag: unknown) => Promise.resolve(tag === 'fr-FR' ? null : realLexicon('en-US'));
  const underlined = (view: EditorView) => [...view.dom.querySelectorAll('.pl-misspelled')].map((e) => e.textContent);

  test('checks the play in its language with the learned words, and not at all when switched off or in French', async () => {
    const script = parse('The tide wrod turns, and a blorp.\n').doc;
    const m = mount({ initialDoc: script, loadDictionary: load, learnedWords: ['blorp'] });
    await vi.waitFor(() => expect(underlined(m.view())).toEqual(['wrod']));
    m.rerenderWith({ initialDoc: script, loadDictionary: load, learnedWords: ['blorp'], spellcheck: false });
    await vi.waitFor(() => expect(underlined(m.view())).toEqual([]));
    m.rerenderWith({ initialDoc: script, loadDictionary: load, language: 'fr-FR' });
    await act(() => Promise.resolve());
    expect(underlined(m.view())).toEqual([]);
  });

  test('the correction menu offers the speller\'s words and learns through the surface\'s owner', async () => {
    const onLearnWord = vi.fn();
    const m = mount({ initialDoc: parse('The tide wrod turns.\n').doc, loadDictionary: load, onLearnWord });
    await vi.waitFor(() => expect(underlined(m.view())).toEqual(['wrod']));
    await act(async () => {
      press(m.view(), 'Mod-;');
      await Promise.resolve();
    });
    const menu = await screen.findByRole('menu', { name: 'Spelling of “wrod”' });
    expect(within(menu).getAllByRole('menuitem').map((i) => i.textContent)).toContain('word');
    act(() => within(menu).getByRole('menuitem', { name: 'Learn Spelling' }).click());
    expect(onLearnWord).toHaveBeenCalledWith('wrod');
  });

  test('hosts the comments feed where it is given one; its words are text, and a click goes to the comment', async () => {
    const host = document.createElement('aside');
    document.body.append(host);
    const script = parse(`INT. PIER\n\nMARA\nThe tide turns.[[${EVIL}]]\n\nShe waits.\n`).doc;
    const m = mount({ initialDoc: script, feedHost: host, spellcheck: false });
    await vi.waitFor(() => expect(host.querySelectorAll('.commentsfeed__row')).toHaveLength(1));
    expect(host.querySelector('img')).toBeNull();
    expect(m.container.querySelector('img')).toBeNull();
    expect(host.querySelector('.cthread__body')!.textContent).toBe(EVIL);
    act(() => within(host).getByRole('button', { name: 'Show comment in the script' }).click());
    const view = m.view();
    const storage = commentsKey.getState(view.state)!.storage;
    expect(storage.focusPos).not.toBeNull();
    // The caret stands at the end of the words the comment is about.
    expect(view.state.doc.resolve(view.state.selection.from).parent.textContent).toContain('The tide turns.');
    host.remove();
  });

  test('the feed\'s jump goes to the surface\'s owner when it has one', async () => {
    const host = document.createElement('aside');
    document.body.append(host);
    const onJumpToComment = vi.fn();
    mount({ initialDoc: parse('She waits.[[Too long?]]\n').doc, feedHost: host, onJumpToComment, spellcheck: false });
    await vi.waitFor(() => expect(host.querySelectorAll('.commentsfeed__row')).toHaveLength(1));
    act(() => within(host).getByRole('button', { name: 'Show comment in the script' }).click());
    expect(onJumpToComment).toHaveBeenCalledWith(expect.any(Number), false);
    host.remove();
  });
});

describe('what the find bar says', () => {
  test.each([
    [{ kind: 'all' } as const, 'all'],
    [{ kind: 'element', types: ['lyric', 'dialogue'] } as const, 'dialogue'],
    [{ kind: 'element', types: ['nothing'] } as const, 'all'],
    [{ kind: 'speaker', name: 'MARA' } as const, 'speaker:MARA'],
  ])('scope %j reads as %s', (scope, value) => expect(scopeValue(scope)).toBe(value));

  test('its status', () => {
    const base = { open: true, replaceOpen: false, opts: { caseSensitive: false, wholeWord: false, scope: { kind: 'all' as const } }, cueMatches: 0, noteMatches: 0, currentHeldBack: null, speakers: [], opened: 1 };
    expect(findStatus({ ...base, query: '', total: 0, current: 0 })).toBe('');
    expect(findStatus({ ...base, query: 'x', total: 0, current: 0 })).toBe('No matches in the script.');
    expect(findStatus({ ...base, query: 'x', total: 12, current: 3 })).toBe('Match 3 of 12.');
  });
});

describe('the script to open', () => {
  test('the script to open: the remembered one while the binder holds it, else the first script', () => {
    const binder = [{ id: 'F', type: 'folder', children: [{ id: 'S1', type: 'script' }, { id: 'S2', type: 'script' }] }, { id: 'D', type: 'document' }];
    expect(scriptToOpen(binder, 'S2')).toBe('S2');
    expect(scriptToOpen(binder, 'gone')).toBe('S1');
    expect(scriptToOpen([{ id: 'D', type: 'document' }], 'gone')).toBeNull();
  });
});

describe('the page map', () => {
  const pages = {
    totalPages: 6,
    acts: [],
    scenes: [
      { ordinal: 0, act: 'ACT ONE', firstPage: 1, lastPage: 2, pages: 2 },
      { ordinal: 1, act: 'ACT ONE', firstPage: 3, lastPage: 5, pages: 3 },
      { ordinal: 2, act: 'ACT TWO', firstPage: 6, lastPage: 6, pages: 1 },
    ],
  };

  test('one segment a scene coloured by its card, a tick between acts, one picture with its words', () => {
    const onJump = vi.fn();
    const { container } = render(<RunningTimeStrip cards={[{ ordinal: 0, heading: '<img src=x onerror=alert(1)>', color: 'sea' }]} scenePages={pages} here={1} onJump={onJump} />);
    const segs = [...container.querySelectorAll<HTMLElement>('.rts__seg')];
    expect(segs.map((s) => s.className)).toEqual(['rts__seg rts__seg--sea', 'rts__seg rts__seg--cream is-here', 'rts__seg rts__seg--cream']);
    expect(segs[1]!.title).toBe('Scene 2 · Pages 3–5 · 3 pages');
    expect(segs[0]!.title).toBe('<img src=x onerror=alert(1)> · Pages 1–2 · 2 pages');
    expect(container.querySelector('img')).toBeNull();
    expect(container.querySelectorAll('.rts__tick')).toHaveLength(1);
    expect(screen.getByRole('img').getAttribute('aria-label')).toBe('Scene navigation: 6 pages. On screen: scene 2, scene 2 of 3.');
    segs[2]!.click();
    expect(onJump).toHaveBeenCalledWith(2);
  });
});
