import { afterEach, describe, expect, test, vi } from 'vitest';
import { pushLayer, removeLayer } from '../../../ui/layers/layer-stack';
import type { WindowEditor } from '../../script/script-editor';
import type { Workspace } from '../../workspace/types';
import { dispatchMenuAction, type ShellActions } from './use-shell-commands';

function world(o: { editor?: boolean; inPlay?: boolean; exporting?: boolean; installing?: boolean; canReveal?: boolean } = {}) {
  const calls: string[] = [];
  const log = (name: string) => (...args: unknown[]) => void calls.push(args.length ? `${name} ${JSON.stringify(args)}` : name);
  const editor: WindowEditor | null = o.editor
    ? ({ setElement: log('setElement'), toggleMark: log('toggleMark'), lineBreak: log('lineBreak'), pageBreak: log('pageBreak'), nextMisspelling: log('nextMisspelling'), comment: log('comment'), undo: log('undo'), redo: log('redo'), hasFocus: () => true, focus: log('focus') } as unknown as WindowEditor)
    : null;
  const ws = {
    mode: o.inPlay === false ? 'picker' : 'workspace',
    scriptPath: o.inPlay === false ? null : 'Play/Play.fountain',
    exporting: !!o.exporting,
    canReveal: o.canReveal ?? true,
    editor,
    cards: [{ id: 'a', anchor: { ordinal: 0 }, heading: 'A' }, { id: 'b', anchor: { ordinal: 1 }, heading: 'B' }],
    caretScene: 1,
    openScene: log('openScene'),
    backToVault: log('backToVault'),
    onSaveShortcut: log('save'),
    openFind: log('openFind'),
    openFolder: log('openFolder'),
  } as unknown as Workspace;
  const actions = new Proxy({ showShortcuts: false, binderVisible: true, inspectorVisible: false, updateInstalling: !!o.installing } as Record<string, unknown>, {
    get: (t, k: string) => (k in t ? t[k] : log(k)),
  }) as unknown as ShellActions;
  return { ws, actions, calls };
}

afterEach(() => vi.restoreAllMocks());

describe('menu actions', () => {
  test.each([
    ['view-corkboard', {}, ['show [{"kind":"corkboard"}]']],
    ['el-sceneHeading', { editor: true }, ['setElement ["sceneHeading"]']],
    ['mark-em', { editor: true }, ['toggleMark ["em"]']],
    ['mark-strong', {}, []],
    ['spelling-next', { editor: true }, ['nextMisspelling']],
    ['comment', { editor: true }, ['comment']],
    ['comment', {}, []],
    ['reveal', {}, ['reveal']],
    ['reveal', { canReveal: false }, []],
    ['el-bogus', { editor: true }, []],
    ['undo', { editor: true }, ['undo']],
    ['scene-next', {}, ['openScene [0]']],
    ['toggle-binder', {}, ['setBinderOpen [false]']],
    ['export-pdf', { exporting: true }, []],
    ['print', {}, ['openExport [{"action":"print"}]']],
    ['new-play', { inPlay: false }, ['backToVault', 'askNewPlay']],
    ['split-row', { inPlay: false }, []],
    ['about', {}, ['openSettings ["about"]']],
  ] as const)('%s with %j does %j', (id, o, want) => {
    const w = world(o);
    dispatchMenuAction(id, w.ws, w.actions);
    expect(w.calls).toEqual(want);
  });

  test('with a sheet up only Help’s feedback and diagnostics act; while an update installs nothing does', () => {
    const layer = pushLayer();
    try {
      const w = world();
      for (const id of ['view-corkboard', 'all-plays', 'report-problem', 'copy-diagnostics', 'shortcuts']) dispatchMenuAction(id, w.ws, w.actions);
      expect(w.calls).toEqual(['openFeedback', 'copyDiagnostics']);
    } finally {
      removeLayer(layer);
    }
    const busy = world({ installing: true, editor: true });
    dispatchMenuAction('report-problem', busy.ws, busy.actions);
    dispatchMenuAction('mark-strong', busy.ws, busy.actions);
    expect(busy.calls).toEqual([]);
  });
});
