// The lint's floors, tried on small pieces of code as if they sat in the named module.
import { ESLint } from 'eslint';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, test } from 'vitest';

const eslint = new ESLint({ cwd: fileURLToPath(new URL('..', import.meta.url)) });

async function refusals(filePath: string, code: string): Promise<string[]> {
  const [result] = await eslint.lintText(code, { filePath });
  return (result?.messages ?? []).map((m) => m.ruleId ?? m.message);
}

// Loading the parser and the rules is the slow part, and slower still on a busy machine.
beforeAll(() => refusals('src/layout/x.ts', 'export {};'), 120_000);

describe('the pure modules reach neither the host, the application, React nor the DOM', () => {
  test.each([
    ['src/layout/x.ts', "import { createCommandClient } from '../storage/command-client';\nexport const x = createCommandClient;"],
    ['src/format/formats/x.ts', "import { MemoryStorage } from '../../storage/dev-host/memory-storage';\nexport const x = MemoryStorage;"],
    ['src/fountain/x.ts', "import { useServices } from '../app/services';\nexport const x = useServices;"],
    ['src/markdown/x.ts', "import { useState } from 'react';\nexport const x = useState;"],
    ['src/pdf/x.ts', "import { createRoot } from 'react-dom/client';\nexport const x = createRoot;"],
  ])('%s: an import across the floor is refused', async (file, code) => {
    expect(await refusals(file, code)).toEqual(['no-restricted-imports']);
  });

  test.each([
    ['src/materials/x.ts', 'export const x = () => document.title;'],
    ['src/review/x.ts', 'export const x = () => window.localStorage;'],
    ['src/import/x.ts', "export const x = () => fetch('a');"],
  ])('%s: the DOM and I/O are refused', async (file, code) => {
    expect(await refusals(file, code)).toContain('no-restricted-globals');
  });

  test('the storage leaves, the other pure modules and the same imports outside the floor pass', async () => {
    const leaves = [
      "import { pathKey } from '../storage/path-key';",
      "import { errorText } from '../storage/error-text';",
      "import { assertDocumentText } from '../storage/read-limit';",
      "import type { UserFormatFile } from '../storage/records';",
      "import { textContent } from '../fountain/document';",
      'export const x = [pathKey, errorText, assertDocumentText, textContent];',
      'export type Y = UserFormatFile;',
    ].join('\n');
    expect(await refusals('src/layout/x.ts', leaves)).toEqual([]);
    const app = "import { createCommandClient } from '../storage/command-client';\nexport const x = () => [createCommandClient, window];";
    expect(await refusals('src/app/x.ts', app)).toEqual([]);
  });
});
