// @vitest-environment jsdom
import { describe, expect, it } from 'vitest';
import { lockForUpdate, onInstallLock, updateIsInstalling } from './install-lock';

describe('the install lock', () => {
  it('makes the page inert, stops input, and gives back exactly what it took', async () => {
    document.body.innerHTML = '<main><input id="field"></main><aside inert></aside>';
    const field = document.getElementById('field') as HTMLInputElement;
    field.focus();
    let told = 0;
    const stop = onInstallLock(() => (told += 1));
    const unlock = lockForUpdate(document);
    const main = document.querySelector('main') as HTMLElement;
    const aside = document.querySelector('aside') as HTMLElement;
    expect(updateIsInstalling()).toBe(true);
    expect(main.hasAttribute('inert')).toBe(true);

    const paste = new Event('paste', { cancelable: true, bubbles: true });
    field.dispatchEvent(paste);
    expect(paste.defaultPrevented).toBe(true);

    unlock();
    unlock(); // a second call changes nothing
    expect(updateIsInstalling()).toBe(false);
    expect(main.hasAttribute('inert')).toBe(false);
    expect(aside.hasAttribute('inert')).toBe(true); // it was inert before the lock
    const typed = new Event('beforeinput', { cancelable: true, bubbles: true });
    field.dispatchEvent(typed);
    expect(typed.defaultPrevented).toBe(false);
    expect(told).toBe(2);
    stop();
  });
});
