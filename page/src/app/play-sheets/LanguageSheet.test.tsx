// @vitest-environment jsdom
import '../../ui/test-support/dom';
import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, test, vi } from 'vitest';
import { KitProvider } from '../../ui/kit-context';
import { PC_WORDS } from '../../ui/keys/system-words';
import { LanguageSheet } from './LanguageSheet';

function sheet(language: string, onSave: (v: string) => Promise<boolean>) {
  const onClose = vi.fn();
  render(
    <KitProvider keyStyle="pc" words={PC_WORDS}>
      <LanguageSheet language={language} onSave={onSave} onClose={onClose} />
    </KitProvider>,
  );
  const code = () => screen.getByRole('textbox', { name: 'Language code' }) as HTMLInputElement;
  const save = () => screen.getByRole('button', { name: 'Save' });
  return { onClose, code, save };
}

describe('the Play Language sheet', () => {
  test('another language typed in lower case is saved in its canonical form, and the sheet closes', async () => {
    const user = userEvent.setup();
    const onSave = vi.fn(async () => true);
    const s = sheet('fr', onSave);
    expect(screen.getByRole('button', { name: /^Language/ }).textContent).toContain('Another Language');
    await user.clear(s.code());
    await user.type(s.code(), 'en-gb');
    await user.click(s.save());
    expect(onSave).toHaveBeenCalledExactlyOnceWith('en-GB');
    expect(s.onClose).toHaveBeenCalledOnce();
  });

  test('an empty or invalid code cannot be saved and says what to type', async () => {
    const user = userEvent.setup();
    const s = sheet('en-US', vi.fn(async () => true));
    await user.clear(s.code());
    expect(s.save()).toHaveProperty('disabled', true);
    expect(screen.getByText('Enter a language code, such as en-GB or fr.')).toBeTruthy();
    await user.type(s.code(), 'not a tag');
    expect(s.save()).toHaveProperty('disabled', true);
    expect(s.code().getAttribute('aria-invalid')).toBe('true');
  });

  test.each([
    ['refused', async () => false, 'The language could not be saved. Check that this play is still open and writable, then try again.'],
    ['failed', async () => Promise.reject(new Error('x')), 'The language could not be saved. Try again.'],
  ])('a %s save keeps the sheet open and says so', async (_, onSave, words) => {
    const user = userEvent.setup();
    const s = sheet('en-US', onSave);
    await user.click(s.save());
    expect(await screen.findByText(words)).toBeTruthy();
    expect(s.onClose).not.toHaveBeenCalled();
  });
});
