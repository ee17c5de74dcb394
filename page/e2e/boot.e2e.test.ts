import { inflateSync } from 'node:zlib';
import { describe, expect, test } from 'vitest';
import type { Page } from 'playwright-core';
import { servedPageAndBrowser } from './harness';

const served = servedPageAndBrowser();

declare global {
  interface Window {
    __calls?: string[];
  }
}

/** A stand-in for the bridge the host injects at document start; `capabilities` answers a PC's record. */
function injectBridge(page: Page) {
  return page.addInitScript(() => {
    const calls: string[] = [];
    window.__calls = calls;
    window.__VORLANDINE_NATIVE__ = {
      invoke(command: string) {
        calls.push(command);
        switch (command) {
          case 'capabilities':
            return Promise.resolve({
              canPickFolder: true,
              pickerShowsMessage: true,
              canReveal: true,
              canExportAnywhere: true,
              canWatchFiles: true,
              keys: 'pc',
              words: { machine: 'PC', system: 'Windows', fileManager: 'File Explorer', trash: 'Recycle Bin' },
              suggestedFolder: 'documents',
              print: 'pdf-app',
            });
          case 'system_accent':
            return Promise.resolve(null);
          case 'steady_caret':
            return Promise.resolve(false);
          case 'page_painted':
            return Promise.resolve(null);
          default:
            return Promise.reject(`Command ${command} not found`);
        }
      },
      listen() {
        return Promise.resolve(() => undefined);
      },
    };
  });
}

/** The development host's window hooks, present once it runs. */
const devHooks = () => Object.keys(window).filter((k) => k.startsWith('__vorlandine'));

/** The colour of one pixel of a screenshot, as "#rrggbb". */
async function pixel(page: Page, x: number, y: number): Promise<string> {
  const png = await page.screenshot({ clip: { x, y, width: 1, height: 1 } });
  let at = 8;
  const idat: Buffer[] = [];
  let colourType = 2;
  while (at < png.length) {
    const length = png.readUInt32BE(at);
    const type = png.toString('latin1', at + 4, at + 8);
    const data = png.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') colourType = data[9]!;
    if (type === 'IDAT') idat.push(data);
    at += 12 + length;
  }
  // One pixel in one row: every filter leaves the bytes after the filter byte as they are.
  const raw = inflateSync(Buffer.concat(idat));
  if (colourType !== 2 && colourType !== 6) throw new Error(`unexpected PNG colour type ${colourType}`);
  return `#${[raw[1]!, raw[2]!, raw[3]!].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
}

test('a release page with no native bridge says it could not start and never runs on sample data', async () => {
  const page = await served.browser.newPage();
  const requests: string[] = [];
  page.on('request', (r) => requests.push(new URL(r.url()).pathname));
  await page.goto(served.url);
  const alert = page.getByRole('alert');
  await expect(alert.textContent()).resolves.toMatch(/^Vorlandine could not start\.\n\n/);
  await expect(page.getByTestId('app-root').count()).resolves.toBe(0);
  // The development host never loaded: its module was not fetched and its hooks are absent.
  expect(requests.filter((p) => p.includes('dev-host'))).toEqual([]);
  await expect(page.evaluate(devHooks)).resolves.toEqual([]);
  await page.close();
});

test('with the native bridge it asks capabilities, renders the root and says painted exactly once', async () => {
  const page = await served.browser.newPage();
  const errors: string[] = [];
  page.on('pageerror', (e) => errors.push(e.message));
  await injectBridge(page);
  await page.goto(served.url);
  const root = page.getByTestId('app-root');
  await expect(root.textContent()).resolves.toContain('Vorlandine');
  await expect(root.getAttribute('data-keys')).resolves.toBe('pc');
  await expect(root.getAttribute('data-file-manager')).resolves.toBe('File Explorer');
  // Past the 1,000 ms timer, so that both triggers of the painted signal have had their turn.
  await page.waitForTimeout(1_300);
  const calls = await page.evaluate(() => window.__calls ?? []);
  expect(calls.filter((c) => c === 'capabilities')).toHaveLength(1);
  expect(calls.filter((c) => c === 'page_painted')).toHaveLength(1);
  expect(calls.indexOf('capabilities')).toBeLessThan(calls.indexOf('page_painted'));
  await expect(page.getByRole('alert').filter({ hasText: /\S/ }).count()).resolves.toBe(0);
  expect(errors).toEqual([]);
  await page.close();
});

describe('the first frame follows the settings mirror over the system theme', () => {
  test.each([
    ['light', 'dark', '#dcd2c0'],
    ['dark', 'light', '#191714'],
  ] as const)('appearance %s with the system %s paints %s', async (appearance, system, colour) => {
    const context = await served.browser.newContext({ colorScheme: system });
    await context.addInitScript((value: string) => {
      localStorage.setItem('vorlandine:settings', value);
    }, JSON.stringify({ appearance }));
    // With the entry module held back, only the document, its stylesheet and the theme script
    // decide what is drawn: the frame before any module runs.
    await context.route(/\/assets\/[^/]+\.js$/, (route) => route.abort());
    const page = await context.newPage();
    await page.goto(served.url);
    await expect(page.evaluate(() => document.documentElement.getAttribute('data-theme'))).resolves.toBe(appearance);
    await expect(page.locator('#root > .launch-screen').count()).resolves.toBe(1);
    expect(await pixel(page, 40, 40)).toBe(colour);
    await context.close();
  });
});

describe('the development host runs only when a test page asks for it', () => {
  test.each([
    ['the fixture flag', true, 'mac'],
    ['the fixture flag with a PC', 'pc', 'pc'],
  ] as const)('%s: the root renders on the development host', async (_name, flag, keys) => {
    const page = await served.browser.newPage();
    const errors: string[] = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.addInitScript((pc: boolean) => {
      window.__VORLANDINE_FIXTURE__ = true;
      if (pc) window.__VORLANDINE_FIXTURE_PC__ = true;
    }, flag === 'pc');
    await page.goto(served.url);
    await expect(page.getByTestId('app-root').getAttribute('data-keys')).resolves.toBe(keys);
    await expect(page.getByRole('alert').filter({ hasText: /\S/ }).count()).resolves.toBe(0);
    expect((await page.evaluate(devHooks)).length).toBeGreaterThan(0);
    expect(errors).toEqual([]);
    await page.close();
  });

  test('a flag that is only truthy does not count', async () => {
    const page = await served.browser.newPage();
    await page.addInitScript(() => {
      (window as unknown as Record<string, unknown>).__VORLANDINE_FIXTURE__ = 'true';
    });
    await page.goto(served.url);
    await expect(page.getByRole('alert').textContent()).resolves.toMatch(/^Vorlandine could not start\./);
    await expect(page.evaluate(devHooks)).resolves.toEqual([]);
    await page.close();
  });
});

test("under the host's strict content security policy nothing is refused", async () => {
  const page = await served.browser.newPage();
  await page.route(served.url, async (route) => {
    const response = await route.fetch();
    await route.fulfill({
      response,
      headers: {
        ...response.headers(),
        'content-security-policy': "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'",
      },
    });
  });
  await page.addInitScript(() => {
    const refused: string[] = [];
    (window as unknown as { __refused: string[] }).__refused = refused;
    document.addEventListener('securitypolicyviolation', (e) => refused.push(`${e.violatedDirective} ${e.blockedURI}`));
  });
  await injectBridge(page);
  await page.goto(served.url);
  await expect(page.getByTestId('app-root').textContent()).resolves.toContain('Vorlandine');
  await expect(page.evaluate(() => document.documentElement.getAttribute('data-theme'))).resolves.toMatch(/^(light|dark)$/);
  await expect(page.evaluate(() => (window as unknown as { __refused: string[] }).__refused)).resolves.toEqual([]);
  await page.close();
});
