import { describe, expect, it } from 'vitest';
import { ROOT } from '../../storage/dev-host';
import { devClient } from '../../workspace/testing/dev-play';
import { createWorkspace } from './controller';
import { COURSE_SEED } from '../../tutorial/lessons';

async function inDocuments() {
  const { dev, client } = devClient();
  const ws = createWorkspace({ client, graceMs: 0, machine: () => 'PC', pcWords: () => true });
  const rec = () => ws.getSnapshot();
  await ws.bootstrap();
  await rec().openDocumentsFolder();
  const peekAbs = (abs: string) => (dev.hooks as Record<string, (p: string) => string | null>).mockPeekAbs?.(abs) ?? null;
  return { dev, client, ws, rec, peekAbs };
}

describe('practice mode in the workspace', () => {
  it('starts a practice over an open play, never remembers its folder, and stopping brings the play and its script back', async () => {
    const h = await inDocuments();
    const play = h.rec().plays[0]!;
    await h.rec().enterPlay(play);
    const script = h.rec().scriptPath;
    const started = await h.rec().startPractice!('Practice Play', COURSE_SEED);
    expect(started).not.toBeNull();
    const r = h.rec();
    expect([r.practicing, r.mode, r.playTitle, r.isPractice!(started!.id), r.canKeepPractice]).toEqual([true, 'workspace', 'Practice Play', true, true]);
    expect(r.vaultRoot).toMatch(new RegExp(`/${started!.session}$`));
    expect(r.currentScriptText()).toContain('SCENE 1');
    expect(await h.client.settings.getLastVault()).toBe(ROOT);
    expect(await h.rec().stopPractice!()).toBe(true);
    const back = h.rec();
    expect([back.practicing, back.vaultRoot, back.playTitle, back.scriptPath, back.isPractice!(started!.id)]).toEqual([false, ROOT, play.dir, script, false]);
  });

  it('returns to the Welcome screen when practice began there', async () => {
    const { client } = devClient();
    const ws = createWorkspace({ client, graceMs: 0 });
    await ws.bootstrap();
    expect(await ws.getSnapshot().startPractice!('Practice Play', COURSE_SEED)).not.toBeNull();
    expect(ws.getSnapshot().canKeepPractice).toBe(false);
    await expect(ws.getSnapshot().keepPractice!('Mine')).rejects.toBe('Open a practice and choose a Plays folder before keeping a copy.');
    expect(await ws.getSnapshot().stopPractice!()).toBe(true);
    const r = ws.getSnapshot();
    expect([r.practicing, r.vaultRoot, r.mode, r.plays]).toEqual([false, null, 'picker', []]);
  });

  it('ends practice when another Plays folder is opened', async () => {
    const h = await inDocuments();
    await h.rec().startPractice!('Practice Play', COURSE_SEED);
    await h.rec().openDocumentsFolder();
    expect([h.rec().practicing, h.rec().vaultRoot]).toEqual([false, ROOT]);
  });

  it('keeps a copy as a new play in the Plays folder, the practice staying open, and the copy opens on its own', async () => {
    const h = await inDocuments();
    const started = (await h.rec().startPractice!('Practice Play', COURSE_SEED))!;
    const kept = await h.rec().keepPractice!('  My Practice  ');
    expect(kept).toEqual({ dir: 'My Practice', base: ROOT });
    expect([h.rec().practicing, h.rec().isPractice!(started.id), h.rec().playTitle]).toEqual([true, true, 'Practice Play']);
    // A second copy never replaces the first.
    expect((await h.rec().keepPractice!('My Practice')).dir).not.toBe('My Practice');
    expect(await h.rec().openPracticeCopy!(kept)).toBe(true);
    const r = h.rec();
    expect([r.practicing, r.vaultRoot, r.playTitle]).toEqual([false, ROOT, 'My Practice']);
    expect(r.playId).not.toBe(started.id);
    expect(r.currentScriptText()).toContain('SCENE 1');
  });

  it('resumes a practice play by its folder and session', async () => {
    const h = await inDocuments();
    const started = (await h.rec().startPractice!('Practice Play', COURSE_SEED))!;
    await h.rec().stopPractice!();
    const again = await h.rec().startPractice!('Practice Play', '', started.dir, started.session);
    expect(again).toEqual(started);
  });
});
