import { describe, expect, it } from 'vitest';
import { extractScenes, parse, serialize, type Doc } from '../../fountain';
import { ScriptedClock } from '../../storage/test-support/scripted';
import { devClient } from '../../workspace/testing/dev-play';
import { readPlayFile, scriptDataFor } from '../../workspace/play-file';
import { SCENES_CHANGED } from './script-session';
import { standInEditor, until } from './test-support/script-harness';
import { createWorkspace } from '../workspace/controller';

const SCRIPT = 'The Weight of Water.fountain';
const PLAY_FILE = 'The Weight of Water.vorlandine';
const BOARD_COLLIDED = 'The script changed on disk \u2014 reload before editing the board.';

/** The sample play open in a workspace, with an editor stand-in and a clock the test moves. */
async function openPlay() {
  const { dev, client } = devClient();
  const hooks = dev.hooks as Record<string, (...a: any[]) => any>;
  const clock = new ScriptedClock(Date.parse('2026-07-01T09:00:00Z'));
  const ws = createWorkspace({ client, graceMs: 0, timers: clock, machine: () => 'PC', pcWords: () => true });
  const stand = standInEditor();
  const rec = () => ws.getSnapshot();
  rec().onEditorReady(stand.editor);
  await ws.bootstrap();
  await rec().openDocumentsFolder();
  await rec().enterPlay(rec().plays.find((p) => p.dir === 'The Weight of Water')!);
  await rec().reconcileNow();
  const disk = () => hooks.mockPeek!(SCRIPT) as string;
  const headings = (text: string) => extractScenes(parse(text).doc).map((s) => s.heading);
  /** The writer types a line at the end of the scene at `ordinal`. */
  const typeInScene = (ordinal: number, words: string) => {
    const doc = rec().document!;
    const at = extractScenes(doc)[ordinal]!.range.to;
    const next: Doc = { type: 'doc', content: [...doc.content.slice(0, at), { type: 'action', content: [{ type: 'text', text: words }] }, ...doc.content.slice(at)] };
    stand.edit(next);
    rec().onEditorChange(next);
  };
  const gateWrites = () => hooks.mockGate!('write', SCRIPT);
  const held = () => hooks.mockHeld!('write') as number;
  const release = () => hooks.mockOpenGates!('write');
  const playData = async () => {
    const read = await readPlayFile(client.vault, 'The Weight of Water.vorlandine');
    if (read.status !== 'valid') throw new Error('the play file did not read');
    return scriptDataFor(read.data, '01K05Q0000000000000000WWSC');
  };
  return { dev, client, hooks, clock, ws, rec, stand, disk, headings, typeInScene, gateWrites, held, release, playData };
}

const ORDER = ['The jetty, before dawn', 'The kitchen, the same morning', 'The jetty, a year later'];

describe('scene moves from the board reach the script through its session', () => {
  it('moves the scene on disk, and the cards travel with their scenes', async () => {
    const h = await openPlay();
    expect(h.headings(h.disk())).toEqual(ORDER);
    const ids = h.rec().cards.map((c) => c.id);
    expect(await h.rec().reorderScene(0, 1)).toBe(true);
    expect(h.headings(h.disk())).toEqual([ORDER[1], ORDER[0], ORDER[2]]);
    expect(h.rec().cards.map((c) => c.id)).toEqual([ids[1], ids[0], ids[2]]);
    expect((await h.playData()).scenes.map((s) => [s.id, s.anchor.ordinal])).toEqual([
      [ids[1], 0],
      [ids[0], 1],
      [ids[2], 2],
    ]);
    expect([h.rec().status, h.rec().error]).toEqual(['saved', null]);
    // A move the script cannot make (no such scene) writes nothing.
    const before = h.disk();
    expect(await h.rec().reorderScene(0, 9)).toBe(false);
    expect(h.disk()).toBe(before);
  });

  it('keeps the caret in the words it stood in when its scene moves, and through the undo', async () => {
    const h = await openPlay();
    const words = (at: number) => {
      let pos = 0;
      for (const b of h.stand.doc.content) {
        const text = (b.content ?? []).map((n) => ('text' in n ? n.text : '')).join('');
        if (at <= pos + text.length + 1) return text;
        pos += text.length + 2;
      }
      return null;
    };
    const scene = extractScenes(h.stand.doc)[2]!;
    const line = h.stand.doc.content.slice(scene.range.from, scene.range.to).find((b) => b.type === 'action')!;
    const text = (line.content ?? []).map((n) => ('text' in n ? n.text : '')).join('');
    h.stand.placeCaretAfter(text.slice(0, 12));
    expect(await h.rec().reorderScene(2, 0)).toBe(true);
    expect(words(h.stand.caret)).toBe(text);
    expect(await h.rec().reorderScene(0, 2)).toBe(true);
    expect(words(h.stand.caret)).toBe(text);
  });

  it('waits behind an autosave that is out, and both the typing and the move land', async () => {
    const h = await openPlay();
    h.typeInScene(2, 'The gulls return.');
    h.gateWrites();
    const save = h.rec().onSaveShortcut();
    await until(() => h.held() === 1);
    const move = h.rec().reorderScene(2, 0);
    h.release();
    await Promise.all([save, move]);
    expect(h.headings(h.disk())).toEqual([ORDER[2], ORDER[0], ORDER[1]]);
    expect(h.disk()).toContain('The gulls return.');
    expect(h.rec().status).toBe('saved');
  });

  it('keeps what is typed while the move is out, caret and all, and saves it after', async () => {
    const h = await openPlay();
    h.gateWrites();
    const move = h.rec().reorderScene(0, 2);
    await until(() => h.held() === 1);
    h.typeInScene(1, 'She pours the tea.');
    h.release();
    expect(await move).toBe(true);
    const page = serialize({ frontMatter: {}, doc: h.rec().document! });
    expect(h.headings(page)).toEqual([ORDER[1], ORDER[2], ORDER[0]]);
    expect(page).toContain('She pours the tea.');
    // On disk the move alone, until autosave writes the typing on top of it.
    expect([h.disk().includes('She pours the tea.'), h.rec().status]).toEqual([false, 'dirty']);
    h.clock.advance(600);
    await until(() => h.disk().includes('She pours the tea.') && h.rec().status === 'saved');
    expect(h.headings(h.disk())).toEqual([ORDER[1], ORDER[2], ORDER[0]]);
  });

  it('does not make a move whose scenes changed meanwhile, and keeps the typing', async () => {
    const h = await openPlay();
    h.gateWrites();
    const move = h.rec().reorderScene(0, 1);
    await until(() => h.held() === 1);
    // The writer retypes a heading while the move is out: the positions no longer mean the same scenes.
    const doc = h.rec().document!;
    const at = extractScenes(doc)[1]!.range.from;
    const next: Doc = { type: 'doc', content: doc.content.map((b, i) => (i === at ? { type: 'scene', content: [{ type: 'text', text: 'The pier' }] } : b)) };
    h.stand.edit(next);
    h.rec().onEditorChange(next);
    h.release();
    expect(await move).toBe(false);
    expect(h.rec().error).toBe(SCENES_CHANGED);
    expect(h.headings(serialize({ frontMatter: {}, doc: h.rec().document! }))).toEqual([ORDER[0], 'The pier', ORDER[2]]);
    h.clock.advance(600);
    await until(() => h.headings(h.disk())[1] === 'The pier');
    expect(h.headings(h.disk())).toEqual([ORDER[0], 'The pier', ORDER[2]]);
  });

  it('under the choice of an outside change, refuses the move and keeps both versions', async () => {
    const h = await openPlay();
    h.typeInScene(0, 'Mine.');
    const theirs = h.disk().replace('You were due an hour ago.', 'Theirs.');
    h.hooks.mockExternalChange!(SCRIPT, theirs);
    const hash = (await h.client.vault.read('The Weight of Water.fountain')).hash;
    await (h.ws as any).session.onOutsideChange(hash);
    expect(h.rec().gate).toBe(true);
    expect(await h.rec().reorderScene(0, 1)).toBe(false);
    expect([h.rec().error, h.rec().gate, h.disk()]).toEqual([BOARD_COLLIDED, true, theirs]);
    expect(serialize({ frontMatter: {}, doc: h.rec().document! })).toContain('Mine.');
    expect(h.headings(serialize({ frontMatter: {}, doc: h.rec().document! }))).toEqual(ORDER);
  });
});

describe('synopses, new scenes and card fields', () => {
  it('writes a synopsis line and a new scene into the script', async () => {
    const h = await openPlay();
    expect(await h.rec().editSynopsis(1, 'He says it at breakfast.')).toBe(true);
    expect(h.disk()).toContain('= He says it at breakfast.');
    expect(h.disk()).not.toContain('= Jonah tells her he is leaving.');
    await h.rec().addScene();
    expect(h.headings(h.disk())).toEqual([...ORDER, 'Scene 4']);
    await until(() => h.rec().cards.length === 4);
    expect(h.rec().cards[1]!.synopsis).toBe('He says it at breakfast.');
  });

  it('merges a colour into a play file another device changed meanwhile', async () => {
    const h = await openPlay();
    const [first, second] = h.rec().cards;
    // Another device notes the second card, and the page has not heard of it yet.
    const raw = JSON.parse(h.hooks.mockPeek!(PLAY_FILE) as string);
    raw.scripts['01K05Q0000000000000000WWSC'].scenes[1].card.boardNote = 'From the laptop';
    h.hooks.mockExternalChange!(PLAY_FILE, JSON.stringify(raw, null, 2) + '\n');
    expect(await h.rec().setCard(first!.id, { color: 'sea' })).toBe(true);
    const stored = (await h.playData()).scenes;
    expect([stored[0]!.card.color, stored[1]!.card.boardNote]).toEqual(['sea', 'From the laptop']);
    expect(h.rec().cards.find((c) => c.id === first!.id)?.card.color).toBe('sea');
    expect(h.rec().cards.find((c) => c.id === second!.id)?.card.boardNote).toBe('From the laptop');
  });
});
