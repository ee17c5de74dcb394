// @vitest-environment jsdom
import '../../ui/test-support/dom';
import { fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, test, vi } from 'vitest';
import type { CharacterEntry } from '../../fountain';
import { KitProvider } from '../../ui/kit-context';
import { PC_WORDS } from '../../ui/keys/system-words';
import type { BinderItem } from '../../workspace/binder-tree';
import type { CharacterWeight, SceneAppearance } from '../../workspace/cast';
import { defaultCard } from '../../workspace/play-file';
import type { SceneCard } from '../../workspace/scene-cards';
import { editRow, entriesOf, focusTarget, followCharacters, moveRow, seedRows } from './cast-rows';
import { CastView, type CastViewProps } from './CastView';
import { FrontPageEditor } from '../parts/FrontPageEditor';
import { PresenceGrid } from './PresenceGrid';

const pc = (ui: React.ReactNode) => render(<KitProvider keyStyle="pc" words={PC_WORDS}>{ui}</KitProvider>);

function card(ordinal: number, heading: string, act?: string): SceneCard {
  return { id: `S${ordinal}`, anchor: { ordinal, headingHash: '', embeddedId: null }, card: defaultCard(), heading, ...(act ? { act } : {}) };
}
const seen = (...ordinals: number[]): SceneAppearance[] => ordinals.map((o) => ({ ordinal: o, label: `Scene ${o + 1}` }));
const weight = (name: string, lines: number, scenes: number): CharacterWeight => ({ name, cues: lines, lines, scenes, first: 0 });

describe('the working copy of the cast list', () => {
  const LIST: CharacterEntry[] = [{ name: 'MARA', description: 'a ferrywoman' }, { name: 'TOM' }];

  test('a clean copy takes the list whole; a dirty one only adds the names it lacks', () => {
    const clean = seedRows(LIST);
    const elsewhere: CharacterEntry[] = [{ name: 'MARA', description: 'the ferrywoman' }, { name: 'TOM' }, { name: 'ELI' }];
    expect(entriesOf(followCharacters(clean, elsewhere).rows)).toEqual(elsewhere);
    const typing = editRow(clean, clean.rows[0]!.key, { description: 'a widow' });
    const followed = followCharacters(typing, [...elsewhere, { name: ' mara ' }]);
    expect(entriesOf(followed.rows)).toEqual([{ name: 'MARA', description: 'a widow' }, { name: 'TOM' }, { name: 'ELI' }]);
    expect(followed.dirty).toBe(true);
  });

  test('what is saved is trimmed, and rows without a name are left out', () => {
    const rows = [
      { key: 1, name: '  MARA ', description: '  ' },
      { key: 2, name: ' ', description: 'nobody' },
      { key: 3, name: 'TOM', description: ' her brother ' },
    ];
    expect(entriesOf(rows)).toEqual([{ name: 'MARA' }, { name: 'TOM', description: 'her brother' }]);
  });

  test('the first row does not go up, nor the last down', () => {
    const rows = seedRows(LIST);
    expect(moveRow(rows, 0, -1)).toBeNull();
    expect(moveRow(rows, 1, 1)).toBeNull();
    expect(entriesOf(moveRow(rows, 1, -1)!.rows).map((e) => e.name)).toEqual(['TOM', 'MARA']);
  });

  test.each([
    ['characters-prose-3', true, 5, { kind: 'page', paragraph: 3 }],
    ['cast-2', true, 5, { kind: 'page', paragraph: 0 }],
    ['cast-2', false, 5, { kind: 'row', index: 2 }],
    ['cast-9', false, 3, { kind: 'row', index: 2 }],
    [null, false, 3, { kind: 'row', index: 0 }],
    ['cast-0', false, 0, null],
  ] as const)('a double-click at %s (own page %s, %i rows) starts editing at %j', (id, own, rows, want) => {
    expect(focusTarget(id, own, rows)).toEqual(want);
  });
});

const JETTY_SHEET = { id: 'C1', type: 'character', title: 'Mara', path: 'Characters/Mara.md' } as BinderItem;

function cast(over: Partial<CastViewProps> = {}) {
  const props: CastViewProps = {
    characters: [{ name: 'MARA', description: 'a ferrywoman' }, { name: 'TOM' }, { name: 'ELI' }],
    printedPage: null,
    onSavePage: vi.fn(),
    appearances: new Map([
      ['MARA', seen(0, 1)],
      ['TOM', seen(1)],
    ]),
    weights: new Map([
      ['MARA', weight('MARA', 4, 2)],
      ['TOM', weight('TOM', 1, 1)],
    ]),
    hidden: [],
    binder: [JETTY_SHEET],
    scriptKey: 'play.fountain',
    onSave: vi.fn(),
    onOpenSheet: vi.fn(),
    onCreateSheet: vi.fn(),
    onHide: vi.fn(),
    onUnhide: vi.fn(),
    cards: [card(0, 'The jetty'), card(1, 'The kitchen')],
    onExportSides: vi.fn(),
    ...over,
  };
  const view = pc(<CastView {...props} />);
  const rerender = (next: Partial<CastViewProps>) => view.rerender(<KitProvider keyStyle="pc" words={PC_WORDS}><CastView {...props} {...next} /></KitProvider>);
  return { props, rerender };
}

const cardOf = (name: string) => within(screen.getByRole('listitem', { name }));

describe('the cast view', () => {
  test('each card says how much a part speaks and where, with its sides and its notes', () => {
    const { props } = cast();
    expect(cardOf('MARA').getByText('4 lines · 2 scenes')).toBeTruthy();
    expect(cardOf('MARA').getByText('Appears in Scene 1, Scene 2')).toBeTruthy();
    expect(cardOf('ELI').getByText('Not in the script yet')).toBeTruthy();
    // Sides only for a part with lines; notes open where a sheet exists, else make one.
    expect(cardOf('ELI').queryByRole('button', { name: 'Sides (PDF) ↗' })).toBeNull();
    fireEvent.click(cardOf('TOM').getByRole('button', { name: 'Sides (PDF) ↗' }));
    expect(props.onExportSides).toHaveBeenCalledWith('TOM');
    fireEvent.click(cardOf('MARA').getByRole('button', { name: 'Open notes ↗' }));
    expect(props.onOpenSheet).toHaveBeenCalledWith(JETTY_SHEET);
    fireEvent.click(cardOf('TOM').getByRole('button', { name: 'Add Notes' }));
    expect(props.onCreateSheet).toHaveBeenCalledWith('TOM');
  });

  test('without the export the sides link is not offered', () => {
    cast({ onExportSides: null });
    expect(screen.queryByRole('button', { name: 'Sides (PDF) ↗' })).toBeNull();
  });

  test('leaving an untouched field saves nothing; a typed one saves the list once', async () => {
    const user = userEvent.setup();
    const { props } = cast();
    await user.click(screen.getByRole('textbox', { name: 'Description — TOM' }));
    await user.tab();
    expect(props.onSave).not.toHaveBeenCalled();
    await user.click(screen.getByRole('textbox', { name: 'Description — TOM' }));
    await user.keyboard('her brother');
    await user.tab();
    expect(props.onSave).toHaveBeenCalledExactlyOnceWith([{ name: 'MARA', description: 'a ferrywoman' }, { name: 'TOM', description: 'her brother' }, { name: 'ELI' }]);
  });

  test('Enter keeps a new character\'s name and moves on to its description', async () => {
    const user = userEvent.setup();
    const { props } = cast();
    await user.click(screen.getByRole('button', { name: 'Add Character' }));
    await user.keyboard('JUN{Enter}');
    expect(props.onSave).toHaveBeenLastCalledWith([{ name: 'MARA', description: 'a ferrywoman' }, { name: 'TOM' }, { name: 'ELI' }, { name: 'JUN' }]);
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Description — JUN' }));
    await user.keyboard('a diver{Enter}');
    expect(props.onSave).toHaveBeenLastCalledWith([{ name: 'MARA', description: 'a ferrywoman' }, { name: 'TOM' }, { name: 'ELI' }, { name: 'JUN', description: 'a diver' }]);
  });

  test('removing a speaker also keeps them off the cast page; removing a silent one does not', () => {
    const { props } = cast();
    const tom = screen.getByRole('button', { name: 'Remove TOM' });
    expect(tom.title).toBe('Remove from the cast list (they will not be added again automatically)');
    fireEvent.click(tom);
    expect(props.onSave).toHaveBeenLastCalledWith([{ name: 'MARA', description: 'a ferrywoman' }, { name: 'ELI' }]);
    expect(props.onHide).toHaveBeenCalledExactlyOnceWith('TOM');
    fireEvent.click(screen.getByRole('button', { name: 'Remove ELI' }));
    expect(props.onHide).toHaveBeenCalledOnce();
  });

  test('a list changed elsewhere shows while the view is clean, but not over a row being typed in', async () => {
    const user = userEvent.setup();
    const t = cast();
    t.rerender({ characters: [{ name: 'MARA', description: 'the widow' }, { name: 'TOM' }, { name: 'ELI' }] });
    expect((screen.getByRole('textbox', { name: 'Description — MARA' }) as HTMLInputElement).value).toBe('the widow');
    await user.click(screen.getByRole('textbox', { name: 'Description — MARA' }));
    await user.keyboard(' who waits');
    t.rerender({ characters: [{ name: 'MARA', description: 'changed again' }, { name: 'TOM' }, { name: 'ELI' }, { name: 'JUN' }] });
    expect((screen.getByRole('textbox', { name: 'Description — MARA' }) as HTMLInputElement).value).toBe('the widow who waits');
    expect(screen.getByRole('listitem', { name: 'JUN' })).toBeTruthy();
  });

  test('a move saves, keeps the caret on the moved name and says where it went', () => {
    const { props } = cast();
    expect(screen.getByRole('button', { name: 'Move MARA up' })).toHaveProperty('disabled', true);
    fireEvent.click(screen.getByRole('button', { name: 'Move TOM up' }));
    expect((props.onSave as ReturnType<typeof vi.fn>).mock.lastCall![0].map((e: CharacterEntry) => e.name)).toEqual(['TOM', 'MARA', 'ELI']);
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Name — TOM');
  });

  test('a double-click on the printed page puts the caret in that row’s description, once', () => {
    const handled = vi.fn();
    const t = cast({ focusRequest: { paragraphId: 'cast-1' }, onFocusHandled: handled });
    expect(handled).toHaveBeenCalledOnce();
    expect(document.activeElement?.getAttribute('aria-label')).toBe('Description — TOM');
    (document.activeElement as HTMLElement).blur();
    t.rerender({ focusRequest: { paragraphId: 'cast-1' }, onFocusHandled: handled });
    expect(handled).toHaveBeenCalledTimes(2);
  });

  test('speakers kept off the page are listed and can be put back', () => {
    const { props } = cast({ hidden: ['OLD SAM'] });
    fireEvent.click(screen.getByRole('button', { name: 'OLD SAM +' }));
    expect(props.onUnhide).toHaveBeenCalledWith('OLD SAM');
  });
});

describe('the presence grid', () => {
  const six = [0, 1, 2, 3, 4, 5].map((o) => card(o, o === 2 ? '' : `Scene ${o + 1}`));

  test('a long silence between entrances is a gap; silence only at the end is not', () => {
    pc(<PresenceGrid names={['MARA', 'TOM', 'ELI']} appearances={new Map([['MARA', seen(0, 4)], ['TOM', seen(0, 1)]])} cards={six} />);
    const rows = screen.getAllByRole('row');
    const row = (name: string) => rows.find((r) => r.querySelector('th')?.textContent === name)!;
    expect(row('MARA').textContent).toContain('gap of 3');
    expect(row('MARA').querySelectorAll('.is-gap')).toHaveLength(3);
    expect(row('TOM').textContent).not.toContain('gap');
    expect(row('ELI').textContent).toContain('never speaks');
    expect(screen.getByRole('button', { name: 'Sc 3' })).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Scene 1' }).title).toBe('Scene 1 — 2 speaking · the fullest scene');
  });

  test('acts band the header; a scene button goes to its scene', () => {
    const open = vi.fn();
    pc(<PresenceGrid names={['MARA']} appearances={new Map([['MARA', seen(1)]])} cards={[card(0, 'a', 'ONE'), card(1, 'b', 'ONE'), card(2, 'c', 'TWO')]} onOpenScene={open} />);
    const bands = screen.getAllByRole('columnheader').filter((h) => h.getAttribute('scope') === 'colgroup');
    expect(bands.map((b) => [b.textContent, b.getAttribute('colspan')])).toEqual([
      ['ONE', '2'],
      ['TWO', '1'],
    ]);
    fireEvent.click(screen.getByRole('button', { name: 'b' }));
    expect(open).toHaveBeenCalledWith(1);
  });

  test.each([
    ['no scenes', ['MARA'], []],
    ['no characters', [], [card(0, 'a')]],
  ])('with %s there is no grid', (_, names, cards) => {
    pc(<PresenceGrid names={names} appearances={new Map()} cards={cards} />);
    expect(screen.queryByRole('table')).toBeNull();
  });
});

describe('the opening page editor', () => {
  test.each([
    [1, 'Second.'],
    [9, 'Third.'],
    [-2, 'First.'],
  ])('a request for paragraph %i puts the caret at the start of %j', (paragraph, text) => {
    pc(<FrontPageEditor value={'First.\n\nSecond.\n\nThird.\n'} onChange={() => undefined} label="Printed characters page" focusAt={{ paragraph }} />);
    const sel = window.getSelection()!;
    expect(sel.anchorNode?.textContent).toBe(text);
    expect(sel.anchorOffset).toBe(0);
    expect(screen.getByRole('group', { name: 'Printed characters page' })).toBeTruthy();
  });

  test('Page Options put the page back to following the list, or replace it from the rows', () => {
    const { props } = cast({ printedPage: '# Characters\n\nWritten by hand.\n' });
    fireEvent.click(screen.getByRole('button', { name: 'Replace Page from Cast List' }));
    expect(props.onSavePage).toHaveBeenLastCalledWith('# Characters\n\n**MARA** \u2014 a ferrywoman\n\n**TOM**\n\n**ELI**\n');
    fireEvent.click(screen.getByRole('button', { name: 'Use Cast List Automatically' }));
    expect(props.onSavePage).toHaveBeenLastCalledWith(null);
  });
});
