// The lint's floors, tried on small pieces of code as if they sat in the named module.
import { ESLint } from 'eslint';
import { fileURLToPath } from 'node:url';
import { beforeAll, describe, expect, test } from 'vitest';

const eslint = new ESLint({ cwd: fileURLToPath(new URL('..', import.meta.url)) });

async function messages(filePath: string, code: string) {
  const [result] = await eslint.lintText(code, { filePath });
  return result?.messages ?? [];
}

async function refusals(filePath: string, code: string): Promise<string[]> {
  return (await messages(filePath, code)).map((m) => m.ruleId ?? m.message);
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
    expect(await refusals(file, code)).toContain('no-restricted-imports');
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
    expect(await refusals('src/app/shell/x.ts', app)).toEqual([]);
  });
});

describe('each folder imports only from the floors below its own', () => {
  test.each([
    ['src/fountain/x.ts', "import { rangeMarker } from '../comments/notes';", 'src/fountain stands on floor 2 (fountain, materials, ui) and may not import src/comments, above it, on floor 3'],
    ['src/review/x.ts', "import { playPlugins } from '../editor/plugins';", 'may not import src/editor, above it, on floor 7 (editor)'],
    ['src/editor/x.ts', "import { PlayEditor } from './surface/PlayEditor';", 'src/editor stands on floor 7 (editor) and may not import src/editor/surface, above it'],
    ['src/workspace/x.ts', "import { diffLines } from '../review';", 'may not import src/review, beside it, on the same floor'],
    ['src/materials/x.ts', "import type { PlayFile } from '../workspace/play-file';", 'may not import src/workspace, above it'],
    ['src/spell/x.test.ts', "import { spellcheck } from '../editor/spelling';", 'may not import src/editor, above it'],
    ['src/comments/x.ts', "export * from '../editor-model/bridge';", 'may not import src/editor-model, above it'],
    ['src/layout/x.ts', "export const x = () => import('../pdf/render');", 'may not import src/pdf, above it'],
    ['src/app/boot/x.ts', "import { x } from '../../main';", "may not import the page's entry"],
    ['src/somewhere/x.ts', 'export const x = 1;', 'src/somewhere stands on no floor'],
  ])('%s: %s is refused, naming the floors', async (file, code, said) => {
    const found = (await messages(file, code)).filter((m) => m.ruleId === 'page/floors' || m.ruleId === null);
    expect(found.map((m) => m.message)).toEqual([expect.stringContaining(said)]);
  });

  test('imports down the floors, within one folder and between the application\u2019s rooms pass', async () => {
    const cases: [string, string][] = [
      ['src/editor/surface/comments/x.tsx', "import { comments } from '../../comments';\nimport { toEditorDoc } from '../../../editor-model/bridge';\nexport const x = [comments, toEditorDoc];"],
      ['src/review/x.ts', "import { editorBlocks } from '../editor-model/editor-form';\nimport { parse } from '../fountain';\nexport const x = [editorBlocks, parse];"],
      ['src/app/shell/x.ts', "import { PlayEditor } from '../../editor/surface';\nimport { ExportDialog } from '../export/ExportDialog';\nexport const x = [PlayEditor, ExportDialog];"],
      ['src/main.tsx', "import { App } from './app/boot/App';\nexport const x = App;"],
    ];
    for (const [file, code] of cases) expect(await refusals(file, code), file).toEqual([]);
  });
});

describe('the application stands on floors of its own', () => {
  test.each([
    ['src/app/saving/x.ts', "import type { ScriptSession } from '../script/script-session';\nexport type X = ScriptSession;", 'src/app/saving stands on floor 11 (app/saving, app/export-engine) and may not import src/app/script, above it, on floor 12'],
    ['src/app/binder/x.tsx', "import { Corkboard } from '../board/Corkboard';\nexport const x = Corkboard;", 'and may not import src/app/board, beside it, on the same floor'],
    ['src/app/workspace/x.ts', "export const x = () => import('../shell/deferred');", 'may not import src/app/shell, above it, on floor 16 (app/shell)'],
    ['src/app/parts/x.tsx', "import '../cast/cast.css';", 'src/app/parts stands on floor 14 (app/parts) and may not import src/app/cast, above it'],
    ['src/app/services/x.ts', "export * from '../workspace/types';", 'may not import src/app/workspace, above it, on floor 13 (app/workspace)'],
    ['src/app/shell/x.tsx', "import { App } from '../boot/App';\nexport const x = App;", 'may not import src/app/boot, above it, on floor 17 (app/boot)'],
    ['src/app/annex/x.ts', 'export const x = 1;', 'src/app/annex stands on no floor'],
    ['src/app/x.ts', 'export const x = 1;', 'src/app/x.ts stands on no floor'],
    ['src/app/outside/x.test.ts', "import { x } from '../../main';", "may not import the page's entry"],
  ])('%s: %s is refused, naming the floors', async (file, code, said) => {
    const found = (await messages(file, code)).filter((m) => m.ruleId === 'page/floors' || m.ruleId === null);
    expect(found.map((m) => m.message)).toEqual([expect.stringContaining(said)]);
  });

  test.each([
    ['src/app/workspace/x.ts', "import { useState } from 'react';\nexport const x = useState;"],
    ['src/app/saving/x.ts', "import { createRoot } from 'react-dom/client';\nexport const x = createRoot;"],
    ['src/app/export-engine/x.ts', "import { memo } from 'react';\nexport const x = memo;"],
  ])('%s: the engines and the record refuse React', async (file, code) => {
    expect(await refusals(file, code)).toContain('no-restricted-imports');
  });

  test('imports down the application\u2019s floors pass, and its tests may still reach any of its rooms', async () => {
    const cases: [string, string][] = [
      ['src/app/workspace/x.ts', "import { OpenFile } from '../saving/open-file';\nimport { ScriptSession } from '../script/script-session';\nimport { createCommandClient } from '../../storage/command-client';\nexport const x = [OpenFile, ScriptSession, createCommandClient];"],
      ['src/app/plays/x.tsx', "import { useState } from 'react';\nimport { Swatch } from '../parts/card-fields';\nimport type { Workspace } from '../workspace/types';\nimport '../parts/fields.css';\nexport const x = [useState, Swatch];\nexport type Y = Workspace;"],
      ['src/app/boot/x.tsx', "import { AppShell } from '../shell/AppShell';\nexport const x = AppShell;"],
      ['src/app/outside/x.test.ts', "import { createWorkspace } from '../workspace/controller';\nimport { AppShell } from '../shell/AppShell';\nexport const x = [createWorkspace, AppShell];"],
      ['src/app/script/test-support/x.tsx', "import { render } from '@testing-library/react';\nimport { ExportDialog } from '../../export/ExportDialog';\nexport const x = [render, ExportDialog];"],
    ];
    for (const [file, code] of cases) expect(await refusals(file, code), file).toEqual([]);
  });
});
