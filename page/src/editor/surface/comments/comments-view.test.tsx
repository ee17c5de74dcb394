// @vitest-environment jsdom
import '../../../ui/test-support/dom';
import { act, cleanup, render, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { TextSelection } from 'prosemirror-state';
import type { EditorView } from 'prosemirror-view';
import { afterEach, describe, expect, test, vi } from 'vitest';
import { fromEditorDoc } from '../../../editor-model/bridge';
import { commentsKey } from '../../comments';
import { playPlugins } from '../../plugins';
import { mountEditor, press, unmountEditors } from '../../test-support/view';
import { parse, serialize } from '../../../fountain';
import { applyPatch, createSettingsStore, readSettings, type SettingsStore } from '../../../storage/settings';
import { KitProvider } from '../../../ui/kit-context';
import { PC_WORDS } from '../../../ui/keys/system-words';
import { SettingsProvider } from '../../../ui/settings/settings-context';
import { CommentsFeed } from './CommentsFeed';
import { CommentsMargin } from './CommentsMargin';

afterEach(() => {
  cleanup();
  unmountEditors();
});

function settingsStore(): SettingsStore {
  let current = readSettings({});
  return createSettingsStore(
    {
      get: () => Promise.resolve(current),
      update: (p) => {
        current = applyPatch(current, p);
        return Promise.resolve(current);
      },
    },
    null,
  );
}

function setUp(fountain: string, store = settingsStore()) {
  const view = mountEditor(parse(fountain).doc, playPlugins({ keyStyle: 'pc' }));
  const onJump = vi.fn();
  render(
    <KitProvider keyStyle="pc" words={PC_WORDS}>
      <SettingsProvider store={store}>
        <CommentsFeed editor={view} onJump={onJump} />
      </SettingsProvider>
    </KitProvider>,
  );
  return { view, onJump, store, user: userEvent.setup() };
}

const written = (view: EditorView) => serialize({ frontMatter: {}, doc: fromEditorDoc(view.state.doc) });

function selectWords(view: EditorView, words: string) {
  let from = -1;
  view.state.doc.descendants((n, pos) => {
    if (from < 0 && n.isText && n.text!.includes(words)) from = pos + n.text!.indexOf(words);
    return from < 0;
  });
  act(() => view.dispatch(view.state.tr.setSelection(TextSelection.create(view.state.doc, from, from + words.length))));
}

describe('the feed', () => {
  test('no script, no comments, and the count', () => {
    render(<CommentsFeed editor={null} onJump={() => undefined} />);
    expect(screen.getByText('No script open.')).toBeTruthy();
    cleanup();
    setUp('She sits.\n');
    expect(screen.getByText('No comments yet. Select a line in the script and press Ctrl+M, or type [[ where you want one.')).toBeTruthy();
    expect(screen.getByRole('heading', { name: '0 comments' })).toBeTruthy();
  });

  test('grouped under scenes; a comment is drawn as text, never markup', () => {
    setUp('She sits.[[<img src=x onerror="window.__hit=1">]]\n\nINT. PIER - DAY\n\nRain.[[Sam: todo: wet?]][[Robin: yes]]\n');
    expect(screen.getByRole('heading', { name: '2 comments' })).toBeTruthy();
    expect(screen.getAllByRole('heading', { level: 3 }).map((h) => h.textContent)).toEqual(['Front of script', 'INT. PIER - DAY']);
    expect(document.querySelector('.commentsfeed img')).toBeNull();
    const feed = document.querySelector<HTMLElement>('.commentsfeed')!;
    expect(within(feed).getByText('<img src=x onerror="window.__hit=1">').tagName).toBe('P');
    expect((window as { __hit?: number }).__hit).toBeUndefined();
  });

  test('filtering by an author shows conversations they only replied to; to-dos count a reply’s flag', async () => {
    const { user } = setUp('One.[[Sam: a]]\n\nTwo.[[b]][[Robin: c]]\n\nThree.[[d]][[todo: e]]\n');
    await user.click(screen.getByRole('button', { name: 'Filter comments' }));
    const menu = screen.getByRole('menu', { name: 'Filter comments' });
    expect([...menu.querySelectorAll('[role^="menuitem"]')].map((r) => r.textContent)).toEqual(['All Comments', 'To-dos', 'Robin', 'Sam']);
    await user.click(within(menu).getByText('Robin'));
    expect(screen.getAllByRole('listitem').map((li) => li.textContent)).toEqual([expect.stringContaining('b')]);
    expect(within(document.querySelector<HTMLElement>('.commentsfeed')!).getByText('c')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Filter comments' }));
    await user.click(within(screen.getByRole('menu')).getByText('To-dos'));
    expect(screen.getAllByRole('listitem')).toHaveLength(1);
    expect(within(document.querySelector<HTMLElement>('.commentsfeed')!).getByText('e')).toBeTruthy();
  });

  test('"Show in the script" jumps to the comment', async () => {
    const { view, onJump, user } = setUp('One.[[Sam: a]]\n');
    await user.click(screen.getByRole('button', { name: 'Show comment in the script' }));
    expect(onJump).toHaveBeenCalledWith(commentsKey.getState(view.state)!.entries[0]!.pos, false);
  });
});

describe('making, answering and resolving', () => {
  test('Ctrl+M with no margin room opens the new comment in the feed; the name signs it and is kept for the next', async () => {
    const { view, user, store } = setUp('She pauses at the door and turns.\n\nLater.\n');
    selectWords(view, 'at the door');
    act(() => void press(view, 'Ctrl-m'));
    const field = await screen.findByRole('textbox', { name: 'New comment' });
    await waitFor(() => expect(document.activeElement).toBe(field));
    await user.type(screen.getByRole('textbox', { name: 'Your name' }), 'Robin');
    await user.type(field, 'too long?');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(written(view)).toBe('She pauses [[{]]at the door[[}]][[Robin: too long?]] and turns.\n\nLater.\n');
    expect(store.getSnapshot().commentName).toBe('Robin');
    selectWords(view, 'Later');
    act(() => void press(view, 'Ctrl-m'));
    expect(((await screen.findByRole('textbox', { name: 'Your name' })) as HTMLInputElement).value).toBe('Robin');
  });

  test('an empty name writes the comment unsigned; saving an empty new comment takes its placeholder out', async () => {
    const { view, user } = setUp('She sits.\n');
    selectWords(view, 'sits');
    act(() => void press(view, 'Ctrl-m'));
    await user.click(await screen.findByRole('button', { name: 'Save' }));
    expect(written(view)).toBe('She sits.\n');
    selectWords(view, 'sits');
    act(() => void press(view, 'Ctrl-m'));
    await user.type(await screen.findByRole('textbox', { name: 'New comment' }), 'why?');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(written(view)).toBe('She [[{]]sits[[}]][[why?]].\n');
  });

  test('saving an empty first comment that has replies makes the first reply the comment', async () => {
    const { view, user } = setUp('She [[{]]sits[[}]][[why?]][[Sam: tired]].\n');
    await user.click(screen.getByRole('button', { name: 'Edit comment' }));
    const field = screen.getByRole('textbox', { name: 'Edit comment' });
    await user.clear(field);
    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(written(view)).toBe('She [[{]]sits[[}]][[Sam: tired]].\n');
  });

  test('a reply is added signed after the last comment', async () => {
    const { view, user } = setUp('She sits.[[why?]]\n');
    await user.click(screen.getByRole('button', { name: 'Reply to comment' }));
    await user.type(screen.getByRole('textbox', { name: 'Your name' }), 'Sam');
    await user.type(screen.getByRole('textbox', { name: 'Reply' }), 'tired{Control>}{Enter}{/Control}');
    expect(written(view)).toBe('She sits.[[why?]][[Sam: tired]]\n');
  });

  test('resolving the last conversation returns focus to the count and says none remain', async () => {
    const { view, user } = setUp('She sits.[[why?]][[Sam: tired]]\n');
    await user.click(screen.getByRole('button', { name: 'Resolve comment' }));
    expect(written(view)).toBe('She sits.\n');
    await waitFor(() => expect(document.activeElement).toBe(screen.getByRole('heading', { name: '0 comments' })));
    await waitFor(() => expect(document.querySelector('[data-announcer="polite"]')?.textContent).toBe('Comment resolved. 0 comments remaining.'));
  });
});

test('a margin without room shows no cards and hands a new comment to the feed', async () => {
  const view = mountEditor(parse('She sits.\n').doc, playPlugins({ keyStyle: 'pc' }));
  const onWantFeed = vi.fn();
  const onReport = vi.fn();
  render(
    <SettingsProvider store={settingsStore()}>
      <div>
        <div>
          <CommentsMargin editor={view} onReport={onReport} onWantFeed={onWantFeed} />
        </div>
      </div>
    </SettingsProvider>,
  );
  selectWords(view, 'sits');
  act(() => void press(view, 'Ctrl-m'));
  await waitFor(() => expect(onWantFeed).toHaveBeenCalled());
  expect(document.querySelector('.comment-card')).toBeNull();
});
