// @vitest-environment jsdom
import '../../ui/test-support/dom';
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, test, vi } from 'vitest';
import type { FrontMatter } from '../../fountain';
import { KitProvider } from '../../ui/kit-context';
import { PC_WORDS } from '../../ui/keys/system-words';
import { readUi } from '../../tutorial/ui-facts';
import { FrontMatterPanel } from './FrontMatterPanel';
import { openingNotesText, openingPagesPatch, seedFields, titlePageText } from './opening-pages';

const TIDE: FrontMatter = {
  title: 'The Tide',
  credit: 'a play by',
  authors: ['A. Writer', 'B. Writer'],
  contact: ['1 Quay Lane', 'agent@example.invalid'],
  setting: 'A jetty\nat dawn',
  time: 'Now',
  characters: [{ name: 'MARA' }],
  _extra: { Revision: 'Blue' },
};

describe('the opening page texts', () => {
  test('setting, time and place become headed notes, their line breaks kept; notes of its own win', () => {
    expect(openingNotesText(TIDE)).toBe('## Setting\n\nA jetty\nat dawn\n\n## Time\n\nNow\n');
    expect(openingNotesText({ ...TIDE, openingNotes: 'Dedicated to the crew.\n' })).toBe('Dedicated to the crew.\n');
    expect(openingNotesText({})).toBe('');
  });

  test('the title page is the fields centred, unless it is written freely', () => {
    const page = titlePageText(TIDE);
    expect(page.startsWith('<!-- vorlandine:align=center -->\n\n# The Tide\n')).toBe(true);
    expect(page).toContain('A. Writer, B. Writer');
    expect(page).toContain('1 Quay Lane\nagent@example.invalid');
    expect(titlePageText({ ...TIDE, titlePage: 'Mine.' })).toBe('Mine.');
  });
});

describe('what the Opening Pages save', () => {
  test('trimmed lists, empty fields gone, setting, time and place folded into the notes', () => {
    const f = { ...seedFields(TIDE), authors: ' A. Writer , ,C. Writer', contact: '\n 1 Quay Lane \n', credit: '  ' };
    expect(openingPagesPatch(TIDE, f)).toEqual({
      title: 'The Tide',
      credit: undefined,
      draftDate: undefined,
      authors: ['A. Writer', 'C. Writer'],
      contact: ['1 Quay Lane'],
      setting: undefined,
      time: undefined,
      place: undefined,
      openingNotes: '## Setting\n\nA jetty\nat dawn\n\n## Time\n\nNow\n',
      openingNotesBeforeCharacters: undefined,
      titlePage: undefined,
    });
  });

  test('a title page with notes of its own keeps its setting, time and place', () => {
    const own = { ...TIDE, openingNotes: 'Dedicated to the crew.\n' };
    expect(openingPagesPatch(own, seedFields(own))).toMatchObject({ setting: 'A jetty\nat dawn', time: 'Now', openingNotes: 'Dedicated to the crew.\n' });
  });
});

function panel(onSave: (p: Partial<FrontMatter>, key: string) => boolean) {
  const onClose = vi.fn();
  render(
    <KitProvider keyStyle="pc" words={PC_WORDS}>
      <FrontMatterPanel frontMatter={TIDE} scriptKey="play:script-1" onSave={onSave} onClose={onClose} />
    </KitProvider>,
  );
  return onClose;
}

describe('the Opening Pages sheet', () => {
  test('saves for the script it opened on and closes; a refusal keeps it open', async () => {
    const user = userEvent.setup();
    const onSave = vi.fn(() => false);
    const onClose = panel(onSave);
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Title' }));
    await user.type(screen.getByRole('textbox', { name: 'Title' }), ' Turns');
    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(onSave).toHaveBeenCalledWith(expect.objectContaining({ title: 'The Tide Turns' }), 'play:script-1');
    expect(onClose).not.toHaveBeenCalled();
    onSave.mockReturnValue(true);
    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(onClose).toHaveBeenCalledOnce();
  });

  test('writing the title page freely starts from the fields; turned off, the free text is not saved', async () => {
    const user = userEvent.setup();
    const onSave = vi.fn(() => true);
    panel(onSave);
    await user.click(screen.getByRole('switch', { name: 'Write the title page freely' }));
    const free = screen.getByRole('group', { name: 'Title page text' });
    expect(free.textContent).toContain('The Tide');
    await user.click(screen.getByRole('switch', { name: 'Write the title page freely' }));
    await user.click(screen.getByRole('tab', { name: 'Before Characters' }));
    await user.click(screen.getByRole('button', { name: 'Save' }));
    expect(onSave).toHaveBeenCalledWith(expect.objectContaining({ titlePage: undefined, openingNotesBeforeCharacters: true }), 'play:script-1');
  });

  test('is the sheet the guide reads as Opening Pages while it is on top', () => {
    panel(() => true);
    expect(readUi().sheet).toBe('opening-pages');
  });
});
