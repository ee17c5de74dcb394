import { describe, expect, it, vi } from 'vitest';
import { extractScenes, parse } from '../../fountain';
import { builtinFormats } from '../../format';
import { layoutDoc, scenePageMap, scenePagesIn } from '../../layout';
import { reconcileCards, type SceneCard } from '../../workspace/scene-cards';
import { readPageView, TITLE_PAGE_OTHER_SCRIPT } from './script-tools';
import { A, PLAY } from './test-support/script-harness';
import { PLAY_FILE, toolsHarness } from './test-support/tools-harness';
import { MemoryStorage } from '../../storage/dev-host/memory-storage';
import type { PlayFile } from '../../workspace/play-file';
import { settled } from '../../storage/test-support/scripted';
import { workSince } from '../../editor/work-log';

describe('the script tools', () => {
  it('opens scene 0 at the first scene node, not the first heading', async () => {
    const h = await toolsHarness();
    h.session.applyLoaded(A.path, '# Act One\n\nINT. ROOM - DAY\n\n## The Storm\n\nRain.\n');
    const jumps: number[] = [];
    h.session.currentEditor!.focusAt = (pos) => void jumps.push(pos);
    h.session.setView('cast');
    h.t.openScene(0);
    expect(h.session.view).toBe('editor');
    h.clock.advance(0);
    const blocks = h.session.currentEditor!.blocks();
    expect(blocks.find((b) => b.pos === jumps[0])?.type).toBe('scene');
    expect(blocks.find((b) => b.type === 'scene')?.pos).toBe(jumps[0]);
  });

  it('refuses a title page saved from a sheet opened for another script', async () => {
    const h = await toolsHarness();
    const before = h.session.currentScriptText();
    expect(h.t.saveFrontMatter({ title: 'Elsewhere' }, `${PLAY}:other`)).toBe(false);
    expect([h.said.at(-1), h.session.currentScriptText()]).toEqual([TITLE_PAGE_OTHER_SCRIPT, before]);
    expect(h.t.patchFrontMatter({ title: 'Renamed' }, h.session.openScriptKey!)).toBe(true);
    expect([h.session.status, h.session.layoutMeta.title]).toEqual(['dirty', 'Renamed']);
  });

  it('adds a speaker to the cast page after their first line of speech, once, and never a hidden one', async () => {
    const h = await toolsHarness();
    const speak = (text: string) => h.session.onEditorChange(parse(`${h.session.currentScriptText().trimEnd()}\n\n${text}\n`).doc);
    speak('NEWCOMER');
    h.t.addNewSpeakers();
    const names = () => (h.session.frontMatter.characters ?? []).map((c) => c.name);
    expect(names()).not.toContain('NEWCOMER');
    speak('NEWCOMER\nHello there.');
    h.t.addNewSpeakers();
    h.t.addNewSpeakers();
    expect(names().filter((n) => n === 'NEWCOMER')).toHaveLength(1);

    await h.t.hideFromCast('  stranger ');
    speak('STRANGER\nWho goes there?');
    h.t.addNewSpeakers();
    expect(names()).not.toContain('STRANGER');
    expect(h.t.castHidden).toEqual(['STRANGER']);
    expect((JSON.parse(h.disk(PLAY_FILE)) as PlayFile).scripts[A.id]?.castHidden).toEqual(['STRANGER']);
  });

  it('lists a speaker found on opening on the cast page, and writes nothing for it', async () => {
    const text = 'Title: Salt\n\nINT. HALL - NIGHT\n\nWREN\nWho left the door open?\n';
    const h = await toolsHarness({}, text);
    // What the cards' first refresh runs on opening; these tools are made after it.
    h.t.addNewSpeakers();
    expect(h.session.frontMatter.characters).toEqual([{ name: 'WREN' }]);
    expect(h.session.status).toBe('saved');
    h.clock.advance(600);
    await h.idle();
    expect(h.disk()).toBe(text);

    h.type('The wind answers.');
    h.clock.advance(600);
    await h.idle();
    expect(h.disk()).toBe(`${text}\nThe wind answers.\n`);
    expect(h.session.frontMatter.characters).toEqual([{ name: 'WREN' }]);
  });

  it('follows the cues: a name the program listed leaves when no cue speaks it, a name the writer listed stays', async () => {
    const h = await toolsHarness({}, 'Title: Salt\nCharacters:\n    GULL\n\nWREN ^\nWho?\n');
    const names = () => (h.session.frontMatter.characters ?? []).map((c) => c.name);
    h.t.addNewSpeakers();
    expect(names()).toEqual(['GULL', 'WREN']);
    h.session.onEditorChange(parse('ROOK\nWho?\n').doc);
    h.t.addNewSpeakers();
    expect(names()).toEqual(['GULL', 'ROOK']);
    // The writer's own entry, once they give it words, is theirs.
    h.t.saveCharacters([{ name: 'GULL' }, { name: 'ROOK', description: 'a keeper' }]);
    h.session.onEditorChange(parse('WREN\nWho?\n').doc);
    h.t.addNewSpeakers();
    expect(names()).toEqual(['GULL', 'ROOK', 'WREN']);
    await h.session.flush();
    expect(h.disk()).toMatch(/^Title: Salt\nCharacters:\n {4}GULL\n {4}ROOK — a keeper\n\nWREN\n/);
  });

  it('keeps a name another program put on the cast page, though the program had listed it', async () => {
    const h = await toolsHarness({}, 'Title: Salt\n\nWREN\nWho?\n');
    h.t.addNewSpeakers();
    // Another program lists the speaker in the file itself; the page takes the file up.
    h.session.applyLoaded(A.path, 'Title: Salt\nCharacters:\n    WREN\n\nWREN\nWho?\n');
    h.type('The wind answers.');
    await h.session.flush();
    expect(h.disk()).toMatch(/^Title: Salt\nCharacters:\n {4}WREN\n/);
  });

  it('saves the play language in the play file for the script it was asked for', async () => {
    const h = await toolsHarness();
    expect(await h.t.savePlayLanguage('en-gb', `${PLAY}:other`)).toBe(false);
    expect(await h.t.savePlayLanguage('en-gb', h.session.openScriptKey!)).toBe(true);
    expect((JSON.parse(h.disk(PLAY_FILE)) as PlayFile).settings.language).toBe('en-GB');
    expect(await h.t.savePlayLanguage('', h.session.openScriptKey!)).toBe(false);
  });

  it('names an anonymous excerpt of sides so it never overwrites the whole script, and records the PDF', async () => {
    const h = await toolsHarness();
    h.type('Unsaved before the export.');
    await h.t.exportScript({ sidesFor: ' ann ', pages: [3, 4, 5], anonymous: true });
    // The play's folder goes before the name, so the save dialog opens beside the play.
    expect(h.saved).toEqual([['The Weight of Water/The Weight of Water (ANN sides, pages 3-5, anonymous).pdf', 1, 'pdf']]);
    expect(h.disk()).toContain('Unsaved before the export.');
    expect(h.rendered[0]!.meta.author).toBe('');
    expect(h.rendered[0]!.frontMatter.authors).toBeUndefined();
    expect(h.events).toEqual([{ name: 'pdf_exported', kind: 'sides', format: 'dg-modern' }]);
    expect(h.notices.at(-1)).toBe('Exported /home/w/The Weight of Water/The Weight of Water (ANN sides, pages 3-5, anonymous).pdf');
  });

  it.each([
    [{ to: 'print', type: 'docx' }, [], ['The Weight of Water']],
    [{ type: 'odt' }, [['The Weight of Water/The Weight of Water.odt', 2, 'odt']], []],
  ] as const)('%o goes to the right exporter', async (options, saved, printed) => {
    const h = await toolsHarness();
    await h.t.exportScript(options);
    expect([h.saved, h.printed, h.events]).toEqual([saved, printed, []]);
  });

  it('says what failed and with which exporter', async () => {
    const h = await toolsHarness();
    h.saved.length = 0;
    (h.t as unknown as { deps: { exporter: { saveFile: () => Promise<never> } } }).deps.exporter.saveFile = async () => {
      throw new Error('No space left on device');
    };
    await h.t.exportScript({ type: 'docx' });
    expect([h.said.at(-1), h.t.exporting]).toEqual(['.docx export failed: No space left on device', false]);
  });

  it('derives the cast weights and scene pages from the buffer as it stands', async () => {
    const h = await toolsHarness();
    h.t.recompute();
    expect(h.t.castWeights.get('MARA')?.lines).toBeGreaterThan(0);
    const cards = reconcileCards({ doc: h.session.document!, prior: null }, () => 'id').cards;
    const mara = h.t.castAppearances(cards).get('MARA') ?? [];
    expect(mara.length).toBeGreaterThan(0);
    expect(mara[0]!.label).toContain(cards[mara[0]!.ordinal]!.heading);
    expect(h.t.scenePages!.totalPages).toBeGreaterThan(0);
    expect(h.t.scenePages!.scenes.length).toBeGreaterThan(1);
  });

  it('keeps the scene pages those of the play as it is saved, and of a format chosen since', async () => {
    const h = await toolsHarness();
    const d = h.session.document!;
    const scene2 = d.content.findIndex((b, i) => i > 1 && b.type === 'scene');
    // Two pages of words put into the first scene, the blocks around them untouched.
    const long = parse(Array.from({ length: 120 }, (_, i) => `The rain keeps on, line ${i}.`).join('\n\n')).doc.content;
    const next = { ...d, content: [...d.content.slice(0, scene2), ...long, ...d.content.slice(scene2)] };
    h.session.onEditorChange(next);
    await h.session.flush();
    const [first, other] = builtinFormats().filter((f) => f.id === 'dg-modern' || f.id === 'stage-uk');
    expect(h.t.scenePages).toEqual(scenePageMap(next, first!, h.session.layoutMeta));
    expect(h.t.scenePages!.scenes[1]!.firstPage).toBeGreaterThan(2);
    (h.t as unknown as { deps: { format: () => unknown } }).deps.format = () => other;
    h.t.recompute();
    expect(h.t.scenePages).toEqual(scenePageMap(next, other!, h.session.layoutMeta));
  });

  it('binds the scene cards to the scenes after a save and keeps their records in the play file', async () => {
    const shown: SceneCard[][] = [];
    const h = await toolsHarness({ cards: { show: (cards) => void shown.push(cards) } });
    h.type('More rain.');
    await h.session.flush();
    const cards = shown.at(-1)!;
    expect(cards.map((c) => c.heading)).toEqual(extractScenes(h.session.document!).map((s) => s.heading));
    const records = (JSON.parse(h.disk(PLAY_FILE)) as PlayFile).scripts[A.id]!.scenes;
    expect(records.map((r) => r.id)).toEqual(cards.map((c) => c.id));
    const again = shown.length;
    h.type('And more.');
    await h.session.flush();
    expect(shown.at(-1)!.map((c) => c.id)).toEqual(cards.map((c) => c.id));
    expect(shown.length).toBeGreaterThan(again);
  });

  it('reads the cards from a save and reconciles them each a task later, and not for a script put away meanwhile', async () => {
    const tasks: (() => void)[] = [];
    const nextTask = () => new Promise<void>((resolve) => void tasks.push(resolve));
    const shown: SceneCard[][] = [];
    const h = await toolsHarness({ cards: { show: (cards) => void shown.push(cards) }, nextTask });
    const step = async () => {
      tasks.shift()!();
      await settled();
    };
    // The open's own cards wait a task as well: the script's first page is drawn before them.
    expect(shown).toHaveLength(0);
    tasks.shift()!();
    // Shown at once, and again once kept in the play file.
    await vi.waitFor(() => expect(shown).toHaveLength(2));
    const before = shown.length;
    h.type('## The loft\n\nINT. LOFT - NIGHT\n\nDust.');
    await h.session.flush();
    expect(shown).toHaveLength(before);
    await step();
    expect(shown).toHaveLength(before);
    await step();
    expect(shown.at(-1)!.map((c) => c.heading)).toEqual(extractScenes(h.session.document!).map((s) => s.heading));
    expect(shown.at(-1)!.length).toBeGreaterThan(shown[before - 1]?.length ?? 0);

    // Saves that land while the first waits: only the newest is read.
    const read = () => workSince().filter((w) => w.name === 'cards-read').length;
    const readBefore = read();
    h.type('INT. ATTIC - DAY\n\nHeat.');
    await h.session.flush();
    h.type('INT. ATTIC - DAY\n\nHeat.\n\nINT. YARD - DAY\n\nRain.');
    await h.session.flush();
    while (tasks.length) await step();
    expect(read() - readBefore).toBe(1);
    expect(shown.at(-1)!.map((c) => c.heading)).toEqual(extractScenes(h.session.document!).map((s) => s.heading));

    h.type('INT. CELLAR - DAY\n\nDamp.');
    await h.session.flush();
    const now = shown.length;
    h.session.clear();
    while (tasks.length) await step();
    expect(shown).toHaveLength(now);
  });

  it('pages the scenes of the words as they stand when the page view last laid out older ones', async () => {
    const h = await toolsHarness();
    const scene = (i: number, lines: number) => `INT. ROOM ${i} - DAY\n\n${Array.from({ length: lines }, () => 'Rain falls on the tin roof all night long.').join('\n\n')}\n`;
    const play = (first: number) => [scene(0, first), ...[1, 2, 3, 4].map((i) => scene(i, 30))].join('\n');
    h.session.onEditorChange(parse(play(5)).doc);
    const older = h.session.document!;
    const meta = h.session.layoutMeta;
    h.session.currentEditor!.pageLayout = () => layoutDoc(older, h.spec, meta);
    h.session.onEditorChange(parse(play(80)).doc);
    h.t.recompute();
    const now = h.session.document!;
    const fresh = scenePagesIn(now, layoutDoc(now, h.spec, meta).result);
    expect(fresh).not.toEqual(scenePagesIn(older, layoutDoc(older, h.spec, meta).result));
    expect(h.t.scenePages).toEqual(fresh);
  });

  it('reads the page view preference, page view unless it says "0"', () => {
    const s = new MemoryStorage();
    expect(readPageView(s)).toBe(true);
    s.setItem('vorlandine:pageView', 'x');
    expect(readPageView(s)).toBe(true);
    s.setItem('vorlandine:pageView', '0');
    expect(readPageView(s)).toBe(false);
    expect(readPageView(null)).toBe(true);
  });
});
