// @vitest-environment jsdom
import '../../ui/test-support/dom';
import { act, fireEvent, render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, test, vi } from 'vitest';
import { parse } from '../../fountain';
import { KitProvider } from '../../ui/kit-context';
import { PC_WORDS } from '../../ui/keys/system-words';
import type { ScenePageMap } from '../../layout';
import type { BinderItem } from '../../workspace/binder-tree';
import { computeAppearances } from '../../workspace/cast';
import { defaultCard } from '../../workspace/play-file';
import type { SceneCard } from '../../workspace/scene-cards';
import { linesInScene, offeredFields, sceneLabel, sceneMeta, speakersIn, speechesInScene } from './facts';
import { SceneInspector, type SceneInspectorProps } from './SceneInspector';
import { SheetInspector, type SheetInspectorProps } from './SheetInspector';

const pc = (ui: React.ReactNode) => render(<KitProvider keyStyle="pc" words={PC_WORDS}>{ui}</KitProvider>);

function card(ordinal: number, heading: string, extra: Partial<SceneCard> = {}): SceneCard {
  return { id: `S${ordinal}`, anchor: { ordinal, headingHash: '', embeddedId: null }, card: defaultCard(), heading, ...extra };
}

const PAGES: ScenePageMap = {
  scenes: [
    { ordinal: 0, act: 'ACT ONE', firstPage: 1, lastPage: 1, pages: 1 },
    { ordinal: 1, act: 'ACT TWO', firstPage: 2, lastPage: 4, pages: 3 },
    { ordinal: 2, act: 'ACT TWO', firstPage: 5, lastPage: 5, pages: 1 },
  ],
  acts: [
    { act: 'ACT ONE', firstPage: 1, lastPage: 1, pages: 1, scenes: [0] },
    { act: 'ACT TWO', firstPage: 2, lastPage: 5, pages: 4, scenes: [1, 2] },
  ],
  totalPages: 5,
};

const SCRIPT = parse(
  ['# ACT ONE', '', '## The jetty', '', 'MARA', 'Where is he?', '', 'TOM', 'Gone.', 'Out past the light.', '', 'MARA', 'Again.', '', '## The kitchen', '', 'TOM', 'Sit down.'].join('\n'),
).doc;

describe('what the scene tab says', () => {
  test('a scene is numbered within its act when the page map has the act, else by ordinal', () => {
    expect(sceneLabel(card(2, 'x', { act: 'ACT TWO' }), PAGES)).toBe('ACT TWO · Scene 2');
    expect(sceneLabel(card(2, 'x'), null)).toBe('Scene 3');
    expect(sceneLabel(card(7, 'x', { act: 'ACT NINE' }), PAGES)).toBe('ACT NINE · Scene 8');
  });

  test('speakers and their lines in this scene only, most lines first; the meta line counts their speeches', () => {
    const lines = linesInScene(SCRIPT, 0);
    const speakers = speakersIn(0, computeAppearances(SCRIPT, []), lines, speechesInScene(SCRIPT, 0));
    expect(speakers).toEqual([
      { name: 'MARA', lines: 2, speeches: 2 },
      { name: 'TOM', lines: 2, speeches: 1 },
    ]);
    expect(speakersIn(1, computeAppearances(SCRIPT, []), linesInScene(SCRIPT, 1), speechesInScene(SCRIPT, 1))).toEqual([{ name: 'TOM', lines: 1, speeches: 1 }]);
    expect(sceneMeta(1, PAGES, speakers)).toBe('Pages 2–4 · 3 pages · 3 speeches');
    expect(sceneMeta(9, PAGES, [])).toBe('0 speeches');
  });

  test('a song of two verses under one cue is one speech', () => {
    const sung = parse('## The quay\n\nNELL\n(softly)\n~The tide goes out\n~the tide comes in\n  \n~and out again\n\nTOM\nAgain?\n\nNELL\n').doc;
    expect(Object.fromEntries(speechesInScene(sung, 0))).toEqual({ NELL: 1, TOM: 1 });
    expect(Object.fromEntries(linesInScene(sung, 0))).toEqual({ NELL: 3, TOM: 1 });
  });

  test.each([
    ['character', ['aka', 'age', 'pronouns', 'tags']],
    ['document', []],
    ['outline', []],
    ['reference', ['tags']],
  ])('a %s sheet offers %j, never the fields the program owns', (type, keys) => {
    expect(offeredFields(type).map((f) => f.key)).toEqual(keys);
  });
});

function scene(over: Partial<SceneInspectorProps> = {}) {
  const props: SceneInspectorProps = {
    scene: card(0, 'The jetty', { act: 'ACT ONE', synopsis: 'She waits.' }),
    scenePages: PAGES,
    onSetCard: vi.fn(async () => true),
    onEditSynopsis: vi.fn(async () => true),
    speakers: [{ name: 'MARA', lines: 3, speeches: 2 }],
    commentCount: 2,
    todoCount: 1,
    onShowComments: vi.fn(),
    pendingChange: null,
    onReviewChange: vi.fn(),
    ...over,
  };
  const keyed = (p: SceneInspectorProps) => <SceneInspector key={p.scene?.id ?? 'none'} {...p} />;
  const view = pc(keyed(props));
  const rerender = (next: Partial<SceneInspectorProps>) => view.rerender(<KitProvider keyStyle="pc" words={PC_WORDS}>{keyed({ ...props, ...next })}</KitProvider>);
  return { props, rerender };
}

describe('the scene tab', () => {
  test('without a scene it says how to get one', () => {
    scene({ scene: null });
    expect(screen.getByText('No scene here')).toBeTruthy();
    expect(screen.getByText('## Scene').tagName).toBe('CODE');
  });

  test('a note typed, then the caret moved to another scene, is written to the scene it was typed for', async () => {
    const user = userEvent.setup();
    const t = scene();
    await user.click(screen.getByRole('textbox', { name: 'Notes' }));
    await user.keyboard('Cut the second speech');
    t.rerender({ scene: card(1, 'The kitchen') });
    expect(t.props.onSetCard).toHaveBeenCalledExactlyOnceWith('S0', { boardNote: 'Cut the second speech' });
    expect((screen.getByRole('textbox', { name: 'Notes' }) as HTMLTextAreaElement).value).toBe('');
  });

  test('leaving an untouched field writes nothing; a summary left after typing goes to the script by ordinal', async () => {
    const user = userEvent.setup();
    const t = scene();
    await user.click(screen.getByRole('textbox', { name: 'Summary' }));
    await user.tab();
    expect(t.props.onEditSynopsis).not.toHaveBeenCalled();
    await user.click(screen.getByRole('textbox', { name: 'Summary' }));
    await user.keyboard(' Then he comes.');
    await user.tab();
    expect(t.props.onEditSynopsis).toHaveBeenCalledExactlyOnceWith(0, 'She waits. Then he comes.');
  });

  test('a synopsis changed on the board replaces the field, but not while the writer is typing in it', async () => {
    const user = userEvent.setup();
    const t = scene();
    const field = () => screen.getByRole('textbox', { name: 'Summary' }) as HTMLTextAreaElement;
    t.rerender({ scene: card(0, 'The jetty', { act: 'ACT ONE', synopsis: 'From the board.' }) });
    expect(field().value).toBe('From the board.');
    await user.click(field());
    await user.keyboard(' Mine');
    t.rerender({ scene: card(0, 'The jetty', { act: 'ACT ONE', synopsis: 'Board again.' }) });
    expect(field().value).toBe('From the board. Mine');
  });

  test('the colours are one Tab stop; the arrows set the next colour and wrap', async () => {
    const user = userEvent.setup();
    const t = scene({ scene: card(0, 'The jetty', { card: { ...defaultCard(), color: 'moss' } }) });
    const radios = screen.getAllByRole('radio');
    expect(radios.map((r) => r.getAttribute('aria-label'))).toEqual(['No Color', 'Setup', 'Turns', 'Interior', 'Subplot', 'Revise', 'Parked']);
    expect(radios.filter((r) => r.tabIndex === 0).map((r) => r.getAttribute('aria-label'))).toEqual(['Subplot']);
    expect(screen.getByText('subplot')).toBeTruthy();
    screen.getByRole('radio', { name: 'Subplot' }).focus();
    await user.keyboard('{ArrowRight}');
    expect(t.props.onSetCard).toHaveBeenLastCalledWith('S0', { color: 'amber' });
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Revise');
    t.rerender({ scene: card(0, 'The jetty') });
    screen.getByRole('radio', { name: 'No Color' }).focus();
    await user.keyboard('{ArrowUp}');
    expect(t.props.onSetCard).toHaveBeenLastCalledWith('S0', { color: 'ash' });
  });

  test('speakers, comments and an outside change are shown with their ways on', async () => {
    const user = userEvent.setup();
    const t = scene({ pendingChange: { when: '5m ago' } });
    expect(screen.getByText('ACT ONE · Scene 1')).toBeTruthy();
    expect(screen.getByText('Page 1 · 1 page · 2 speeches')).toBeTruthy();
    expect(screen.getByText('2 in this scene · 1 to-do')).toBeTruthy();
    expect(screen.getByText('Changed somewhere else 5m ago.')).toBeTruthy();
    await user.click(screen.getByRole('button', { name: 'Review' }));
    await user.click(screen.getByRole('button', { name: 'Show' }));
    expect(t.props.onReviewChange).toHaveBeenCalledOnce();
    expect(t.props.onShowComments).toHaveBeenCalledOnce();
  });
});

const MARA: BinderItem = { id: 'C1', type: 'character', title: 'Mara', path: 'Characters/Mara.md' } as BinderItem;
const SHEET = '---\nid: 01J\ntype: character\nage: 40\nmood: grey\ntags: [family, act-two]\n---\n\nBody.\n';

function sheet(over: Partial<SheetInspectorProps> = {}) {
  const props: SheetInspectorProps = { item: MARA, content: SHEET, locked: false, onSetField: vi.fn(), onEditTags: vi.fn(), derived: null, ...over };
  pc(<SheetInspector {...props} />);
  return props;
}

describe('the sheet tab', () => {
  test('offers the kind’s fields with their values and writes one when it is left', async () => {
    const user = userEvent.setup();
    const p = sheet();
    expect(screen.queryByRole('textbox', { name: 'id' })).toBeNull();
    expect(screen.queryByRole('textbox', { name: 'mood' })).toBeNull();
    const age = screen.getByRole('textbox', { name: 'age' }) as HTMLInputElement;
    expect(age.value).toBe('40');
    await user.clear(age);
    await user.keyboard('41{Enter}');
    expect(p.onSetField).toHaveBeenCalledExactlyOnceWith('age', '41');
  });

  test('tag edits are applied to the tags as they are when written', async () => {
    const user = userEvent.setup();
    const p = sheet();
    await user.click(screen.getByRole('button', { name: 'Add a tag' }));
    await user.keyboard('lead');
    await user.click(screen.getByRole('button', { name: 'Remove “family”' }));
    const [remove, add] = [(p.onEditTags as ReturnType<typeof vi.fn>).mock.calls[1]![0], (p.onEditTags as ReturnType<typeof vi.fn>).mock.calls[0]![0]];
    // The file moved on meanwhile: both edits keep what is there now.
    expect(remove(['family', 'act-two', 'sea'])).toEqual(['act-two', 'sea']);
    expect(add(['act-two', 'sea'])).toEqual(['act-two', 'sea', 'lead']);
    expect(add(['lead'])).toEqual(['lead']);
  });

  test('Escape in a new tag forgets it', async () => {
    const user = userEvent.setup();
    const p = sheet();
    await user.click(screen.getByRole('button', { name: 'Add a tag' }));
    await user.keyboard('oops{Escape}');
    expect(screen.queryByRole('textbox', { name: 'New tag' })).toBeNull();
    act(() => (document.activeElement as HTMLElement | null)?.blur());
    expect(p.onEditTags).not.toHaveBeenCalled();
  });

  test('while the sheet’s choice is up every field is read-only and every tag control disabled', () => {
    sheet({ locked: true });
    expect(screen.getByRole('status').textContent).toBe('Choose between the two versions of this sheet first — until then, nothing here can be saved.');
    expect(screen.getAllByRole('textbox').every((f) => (f as HTMLInputElement).readOnly)).toBe(true);
    expect(screen.getByRole('button', { name: 'Add a tag' })).toHaveProperty('disabled', true);
    expect(screen.getByRole('button', { name: 'Remove “family”' })).toHaveProperty('disabled', true);
  });

  test('a character’s facts from the script, with its sides and its place in the cast', () => {
    const sides = vi.fn();
    const cast = vi.fn();
    sheet({ derived: { name: 'MARA', lines: 1, scenes: 1, appearances: 'Appears in The jetty' }, onExportSides: sides, onOpenCast: cast });
    expect(screen.getByText(/1 line · 1 scene/)).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Sides (PDF) ↗' }));
    fireEvent.click(screen.getByRole('button', { name: 'Show in Cast ↗' }));
    expect(sides).toHaveBeenCalledWith('MARA');
    expect(cast).toHaveBeenCalledOnce();
  });

  test('a document has no front matter to edit', () => {
    sheet({ item: { ...MARA, type: 'document', path: 'Notes/n.md' } as BinderItem, content: 'Just words.\n' });
    expect(screen.getByText(/A document is a blank page/)).toBeTruthy();
    expect(screen.getByText('Sheet')).toBeTruthy();
  });
});
