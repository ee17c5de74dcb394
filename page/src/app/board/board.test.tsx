// @vitest-environment jsdom
import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import '../../ui/test-support/dom';
import { PC_WORDS } from '../../storage/capabilities';
import { ScriptedClock } from '../../storage/test-support/scripted';
import { KitProvider } from '../../ui/kit-context';
import { defaultCard } from '../../workspace/play-file';
import type { SceneCard } from '../../workspace/scene-cards';
import { BOARD_FLOW_KEY, Corkboard } from './Corkboard';
import { NotesPad, notesPeek } from './notes-pad';
import { Outliner } from './Outliner';
import { menuMoveUndo } from './move-undo';
import { lanesOf } from '../parts/scene-words';

function card(ordinal: number, heading: string, extra: Partial<SceneCard> = {}): SceneCard {
  return { id: `S${ordinal}`, anchor: { ordinal, headingHash: '', embeddedId: null }, card: defaultCard(), heading, ...extra };
}

const PLAY = [
  card(0, 'The jetty', { act: 'ACT ONE', synopsis: 'She waits.' }),
  card(1, 'The kitchen', { act: 'ACT ONE' }),
  card(2, '', { act: 'ACT TWO' }),
  card(3, 'The jetty again', { act: 'ACT ONE' }),
];

function calls() {
  return { onReorder: vi.fn(), onSetCard: vi.fn(), onEditSynopsis: vi.fn(), onOpenScene: vi.fn() };
}

function board(over: { cards?: SceneCard[] } = {}) {
  const props = { cards: PLAY, ...calls(), onAddScene: vi.fn(), ...over };
  const view = render(
    <KitProvider keyStyle="pc" words={PC_WORDS}>
      <Corkboard {...props} />
    </KitProvider>,
  );
  return { ...props, view };
}

function outline(over: { cards?: SceneCard[] } = {}) {
  const props = { cards: PLAY, ...calls(), ...over };
  const view = render(
    <KitProvider keyStyle="pc" words={PC_WORDS}>
      <Outliner {...props} />
    </KitProvider>,
  );
  return { props, view };
}

beforeEach(() => localStorage.clear());

describe('lanes', () => {
  it.each([
    ['no acts', [card(0, 'A'), card(1, 'B')], [[null, 2]]],
    ['an act that comes back', PLAY, [['ACT ONE', 2], ['ACT TWO', 1], ['ACT ONE', 1]]],
    ['scenes before the first act', [card(0, 'Prologue'), card(1, 'A', { act: 'ACT ONE' })], [[null, 1], ['ACT ONE', 1]]],
  ])('%s', (_name, cards, lanes) => {
    expect(lanesOf(cards).map((l) => [l.act, l.cards.length])).toEqual(lanes);
  });
});

describe('the board', () => {
  it('moves a card earlier and later by its buttons, never past the ends', () => {
    const p = board();
    expect((screen.getByRole('button', { name: 'Move earlier \u2014 ACT ONE \u00b7 The jetty' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Move later \u2014 ACT ONE \u00b7 The jetty again' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Move later \u2014 ACT ONE \u00b7 The kitchen' }));
    fireEvent.click(screen.getByRole('button', { name: 'Move earlier \u2014 ACT TWO \u00b7 Scene 3' }));
    expect(p.onReorder.mock.calls).toEqual([
      [1, 2],
      [2, 1],
    ]);
  });

  it('takes back a move with Ctrl+Z and makes it again with Ctrl+Shift+Z, a field keeping its own', async () => {
    const p = board();
    p.onReorder.mockResolvedValue(true);
    fireEvent.click(screen.getByRole('button', { name: 'Move later \u2014 ACT ONE \u00b7 The kitchen' }));
    await act(async () => undefined);
    // A drag leaves the keyboard on nothing; the Board still hears it.
    await act(async () => void fireEvent.keyDown(document.body, { key: 'z', code: 'KeyZ', ctrlKey: true }));
    await act(async () => void fireEvent.keyDown(document.body, { key: 'z', code: 'KeyZ', ctrlKey: true }));
    await act(async () => void fireEvent.keyDown(document.body, { key: 'Z', code: 'KeyZ', ctrlKey: true, shiftKey: true }));
    const summary = screen.getAllByRole('textbox')[0]!;
    await act(async () => void fireEvent.keyDown(summary, { key: 'z', code: 'KeyZ', ctrlKey: true }));
    expect(p.onReorder.mock.calls).toEqual([
      [1, 2],
      [2, 1, 'after'],
      [1, 2],
    ]);
  });

  it('takes back a move from the menu bar, leaving a focused field its own undo', async () => {
    const p = board();
    p.onReorder.mockResolvedValue(true);
    fireEvent.click(screen.getByRole('button', { name: 'Move later \u2014 ACT ONE \u00b7 The kitchen' }));
    await act(async () => undefined);
    const summary = screen.getAllByRole('textbox')[0]!;
    summary.focus();
    expect(menuMoveUndo('undo')).toBe(false);
    summary.blur();
    let took = false;
    await act(async () => void (took = menuMoveUndo('undo')));
    expect(took).toBe(true);
    await act(async () => void menuMoveUndo('redo'));
    expect(p.onReorder.mock.calls).toEqual([
      [1, 2],
      [2, 1, 'after'],
      [1, 2],
    ]);
    p.view.unmount();
    expect(menuMoveUndo('undo')).toBe(false);
  });

  it('keeps a move the disk refused out of what Ctrl+Z takes back', async () => {
    const p = board();
    p.onReorder.mockResolvedValueOnce(false).mockResolvedValue(true);
    fireEvent.click(screen.getByRole('button', { name: 'Move later \u2014 ACT ONE \u00b7 The kitchen' }));
    await act(async () => undefined);
    await act(async () => void fireEvent.keyDown(document.body, { key: 'z', code: 'KeyZ', ctrlKey: true }));
    expect(p.onReorder.mock.calls).toEqual([[1, 2]]);
  });

  it('with one card disables both moves', () => {
    board({ cards: [card(0, 'Alone')] });
    for (const name of ['Move earlier \u2014 Alone', 'Move later \u2014 Alone']) expect((screen.getByRole('button', { name }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('reorders by dragging a card onto another, the dragged scene taking its place', () => {
    const p = board();
    const cards = screen.getAllByTestId('cork-card');
    const handle = cards[0]!.querySelector('.cork-card__handle')!;
    const data = new Map<string, string>();
    const dataTransfer = { setData: (t: string, v: string) => data.set(t, v), getData: (t: string) => data.get(t) ?? '', get types() { return [...data.keys()]; }, setDragImage: () => undefined, effectAllowed: '', dropEffect: '' };
    fireEvent.dragStart(handle, { dataTransfer });
    expect(data.get('text/plain')).toBe('S0');
    fireEvent.dragOver(cards[2]!, { dataTransfer });
    expect(cards[2]!.classList.contains('is-drop-target')).toBe(true);
    fireEvent.drop(cards[2]!, { dataTransfer });
    // Dropped on itself: nothing.
    fireEvent.dragStart(handle, { dataTransfer });
    fireEvent.drop(cards[0]!, { dataTransfer });
    expect(p.onReorder.mock.calls).toEqual([[0, 2]]);
  });

  it('drops a card on an act\u2019s free space at the end of that act, and Ctrl+Z puts it back in its own act', async () => {
    const p = board();
    p.onReorder.mockResolvedValue(true);
    const lanes = screen.getAllByTestId('lane-cards');
    const cards = screen.getAllByTestId('cork-card');
    const data = new Map<string, string>();
    const dataTransfer = { setData: (t: string, v: string) => data.set(t, v), getData: (t: string) => data.get(t) ?? '', get types() { return [...data.keys()]; }, setDragImage: () => undefined, effectAllowed: '', dropEffect: '' };
    const drag = (from: number, lane: number) => {
      fireEvent.dragStart(cards[from]!.querySelector('.cork-card__handle')!, { dataTransfer });
      fireEvent.dragOver(lanes[lane]!, { dataTransfer });
      fireEvent.drop(lanes[lane]!, { dataTransfer });
    };
    // The last card of the play to the end of the first act; the first to the end of the second.
    fireEvent.dragStart(cards[3]!.querySelector('.cork-card__handle')!, { dataTransfer });
    fireEvent.dragOver(lanes[0]!, { dataTransfer });
    expect(cards.map((c) => c.classList.contains('is-drop-after'))).toEqual([false, true, false, false]);
    fireEvent.drop(lanes[0]!, { dataTransfer });
    expect(cards[1]!.classList.contains('is-drop-after')).toBe(false);
    await act(async () => undefined);
    drag(0, 1);
    await act(async () => undefined);
    // Already the last of its act: nothing.
    drag(2, 1);
    expect(p.onReorder.mock.calls).toEqual([
      [3, 2, 'after'],
      [0, 2, 'after'],
    ]);
    await act(async () => void fireEvent.keyDown(document.body, { key: 'z', code: 'KeyZ', ctrlKey: true }));
    await act(async () => void fireEvent.keyDown(document.body, { key: 'z', code: 'KeyZ', ctrlKey: true }));
    // Back to the start of its act, and past the act divider to the end of the play.
    expect(p.onReorder.mock.calls.slice(2)).toEqual([
      [2, 0, 'before'],
      [2, 3, 'before'],
    ]);
  });

  it('hands over a summary only when the writer typed a different one', () => {
    const p = board();
    const summary = screen.getByRole('textbox', { name: 'Summary \u2014 ACT ONE \u00b7 The jetty' }) as HTMLTextAreaElement;
    fireEvent.focus(summary);
    fireEvent.blur(summary);
    fireEvent.change(summary, { target: { value: 'She waits!' } });
    fireEvent.change(summary, { target: { value: 'She waits.' } });
    fireEvent.blur(summary);
    expect(p.onEditSynopsis).not.toHaveBeenCalled();
    fireEvent.change(summary, { target: { value: 'She gives up.' } });
    fireEvent.blur(summary);
    expect(p.onEditSynopsis.mock.calls).toEqual([[0, 'She gives up.']]);
  });

  it('keeps what the fields held when the board goes away with the keyboard in one', () => {
    const p = board();
    fireEvent.change(screen.getByRole('textbox', { name: 'Summary \u2014 ACT ONE \u00b7 The jetty' }), { target: { value: 'Flour dust.' } });
    p.view.unmount();
    expect(p.onEditSynopsis.mock.calls).toEqual([[0, 'Flour dust.']]);
  });

  it('shows a note changed from outside unless the writer is typing in it', () => {
    const p = board({ cards: [card(0, 'A', { card: { ...defaultCard(), boardNote: 'old' } })] });
    const rerender = (note: string) =>
      p.view.rerender(
        <KitProvider keyStyle="pc" words={PC_WORDS}>
          <Corkboard {...p} cards={[card(0, 'A', { card: { ...defaultCard(), boardNote: note } })]} />
        </KitProvider>,
      );
    const field = () => screen.getByRole('textbox', { name: 'Notes \u2014 A' }) as HTMLTextAreaElement;
    rerender('from the laptop');
    expect(field().value).toBe('from the laptop');
    fireEvent.change(field(), { target: { value: 'mine' } });
    rerender('from the phone');
    expect(field().value).toBe('mine');
    fireEvent.blur(field());
    expect(p.onSetCard.mock.calls).toEqual([['S0', { boardNote: 'mine' }]]);
  });

  it('keeps the flow app-wide, an unknown value reading as across', () => {
    localStorage.setItem(BOARD_FLOW_KEY, 'sideways');
    board();
    expect(screen.getByTestId('corkboard').dataset.flow).toBe('across');
    fireEvent.click(screen.getByRole('tab', { name: 'Down' }));
    expect([screen.getByTestId('corkboard').dataset.flow, localStorage.getItem(BOARD_FLOW_KEY)]).toEqual(['down', 'down']);
  });

  it('with no scenes offers a first one', () => {
    const p = board({ cards: [] });
    expect(screen.getByText('No scenes yet')).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'New Scene' }));
    expect(p.onAddScene).toHaveBeenCalledTimes(1);
  });

  it('draws text from the files as text', () => {
    board({ cards: [card(0, '<img src=x onerror=alert(1)>', { synopsis: '<script>x</script>' })] });
    expect(document.querySelector('img, script')).toBeNull();
    expect(screen.getByRole('button', { name: '<img src=x onerror=alert(1)>' })).toBeTruthy();
  });
});

describe('the outline', () => {
  it('moves rows up and down, the ends disabled, and marks where an act begins', () => {
    const { props } = outline();
    expect((screen.getByRole('button', { name: 'Move The jetty up' }) as HTMLButtonElement).disabled).toBe(true);
    expect((screen.getByRole('button', { name: 'Move The jetty again down' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(screen.getByRole('button', { name: 'Move scene 3 up' }));
    fireEvent.click(screen.getByRole('button', { name: 'Move The jetty down' }));
    expect(props.onReorder.mock.calls).toEqual([
      [2, 1],
      [0, 1],
    ]);
    expect(screen.getAllByTestId('outline-row').map((r) => r.classList.contains('is-act-start'))).toEqual([false, false, true, true]);
  });

  it('edits a row\u2019s summary and colour through the board\u2019s calls', () => {
    const { props } = outline();
    const row = screen.getAllByTestId('outline-row')[1]!;
    const summary = within(row).getByRole('textbox', { name: 'Summary \u2014 ACT ONE \u00b7 The kitchen' });
    fireEvent.change(summary, { target: { value: 'He tells her.' } });
    fireEvent.blur(summary);
    fireEvent.click(within(row).getByRole('button', { name: /^Color — ACT ONE · The kitchen/ }));
    fireEvent.click(screen.getByRole('menuitemradio', { name: 'Subplot' }));
    expect([props.onEditSynopsis.mock.calls, props.onSetCard.mock.calls]).toEqual([[[1, 'He tells her.']], [['S1', { color: 'moss' }]]]);
  });
});

describe('the outline notes', () => {
  function pad(answers: boolean[] = []) {
    const clock = new ScriptedClock();
    const saves: [string, string][] = [];
    const dirty: boolean[] = [];
    const shown: string[] = [];
    const p = new NotesPad(
      {
        timers: clock,
        save: async (body, base) => (saves.push([body, base]), answers.shift() ?? true),
        dirty: (d) => dirty.push(d),
        show: (t) => shown.push(t),
      },
      '',
    );
    return { p, clock, saves, dirty, shown };
  }

  it('writes nothing on a look, and the first keystroke after the pause', async () => {
    const h = pad();
    await h.p.save();
    expect(h.saves).toEqual([]);
    h.p.type('# Ideas');
    h.clock.advance(599);
    expect(h.saves).toEqual([]);
    h.clock.advance(1);
    await h.p.sending?.done;
    expect([h.saves, h.p.isDirty]).toEqual([[['# Ideas', '']], false]);
  });

  it('keeps refused words dirty and writes them again on the same base', async () => {
    const h = pad([false, true]);
    h.p.type('One');
    await h.p.save();
    expect([h.p.isDirty, h.dirty.at(-1)]).toEqual([true, true]);
    await h.p.save();
    expect(h.saves).toEqual([
      ['One', ''],
      ['One', ''],
    ]);
  });

  it('never takes another version over words being typed, and takes back its own words quietly', async () => {
    const h = pad();
    h.p.type('Mine');
    h.p.take('Theirs', false);
    expect([h.p.latest, h.shown]).toEqual(['Mine', []]);
    h.p.take('Mine', false);
    expect([h.p.isDirty, h.shown]).toEqual([false, []]);
    h.p.take('Reset', true);
    expect([h.p.latest, h.shown]).toEqual(['Reset', ['Reset']]);
  });

  it.each([
    ['# Act notes\nmore', 'Act notes'],
    ['\n\n   ## Deep  \n', 'Deep'],
    [`# ${'x'.repeat(100)}`, `${'x'.repeat(89)}\u2026`],
    [`${'y'.repeat(90)}`, 'y'.repeat(90)],
  ])('peeks %j as %j', (body, peek) => {
    expect(notesPeek(body)).toBe(peek);
  });
});

describe('the outline notes on screen', () => {
  it('creates no note on opening and shows the choice when another version waits', async () => {
    const { OutlineNotes } = await import('./OutlineNotes');
    const onEditNotes = vi.fn(async () => true);
    const onResolve = vi.fn();
    const clock = new ScriptedClock();
    render(
      <OutlineNotes notes="" notesPath={null} onEditNotes={onEditNotes} onNotesDirty={() => undefined} notesReset={0} notesReady notesGate={{ theirs: 'x' }} onResolveNotesGate={onResolve} timers={clock} />,
    );
    clock.advance(5_000);
    expect(onEditNotes).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole('button', { name: 'Keep this one' }));
    expect(onResolve).toHaveBeenCalledWith('mine');
    fireEvent.change(screen.getByRole('textbox', { name: 'Outline notes' }), { target: { value: 'Idea' } });
    await act(async () => clock.advance(600));
    expect(onEditNotes).toHaveBeenCalledWith('Idea', '');
  });
});
