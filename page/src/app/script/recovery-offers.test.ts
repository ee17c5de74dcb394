import { describe, expect, it } from 'vitest';
import { encodeSnapshot } from '../../storage/recovery-envelope';
import { DISCARD_NOT_KEPT, DISCARDED_NOTICE, RECOVERED_NOTICE } from './recovery-offers';
import { A, harness, PLAY, until } from './test-support/script-harness';

/** A session that stopped with words only in recovery: its writes never landed. */
async function crashed(words: string) {
  const h = await harness();
  h.hooks.mockGate!('write', null);
  h.type(words);
  h.clock.advance(5_000);
  await until(() => (h.hooks.mockRecoveryWith!(words) as string[]).length === 1);
  return h.storage;
}

describe('recovery at open', () => {
  it('offers the words a killed session left, and recovering puts them in the script on disk', async () => {
    const storage = await crashed('Lost in the crash.');
    const h = await harness({ storage });
    await until(() => h.session.offers!.offer !== null);
    const offer = h.session.offers!.offer!;
    expect([offer.scriptId, offer.title, offer.words.includes('Lost in the crash.')]).toEqual([A.id, A.title, true]);
    expect(offer.versionName).not.toBeNull();
    expect(await h.versionsOf()).toEqual(['recovery']);
    expect(await h.session.offers!.recoverOffer()).toBe(true);
    expect(h.disk()).toContain('Lost in the crash.');
    expect([h.session.offers!.offer, h.notices.at(-1)]).toEqual([null, RECOVERED_NOTICE]);
  });

  it('offers two abandoned owners newest first; recovering the first shows the second', async () => {
    const h0 = await harness({ open: false });
    const at = h0.clock.now();
    await h0.client.recovery.write(PLAY, A.id, encodeSnapshot({ path: A.path, savedAtMs: at, content: 'Title: Older\n' }), 'ownerOne');
    await h0.client.recovery.write(PLAY, A.id, encodeSnapshot({ path: A.path, savedAtMs: at + 10, content: 'Title: Newer\n' }), 'ownerTwo');
    const h = await harness({ storage: h0.storage });
    await until(() => h.session.offers!.offer !== null);
    expect(h.session.offers!.offer!.words).toBe('Title: Newer\n');
    await h.session.offers!.recoverOffer();
    expect(h.session.offers!.offer!.words).toBe('Title: Older\n');
  });

  it('when the recovery version cannot be written, keeps the snapshot and, on discard, keeps it in Versions first', async () => {
    const storage = await crashed('Only in recovery.');
    const h = await harness({ storage, open: false });
    h.hooks.mockGate!('versionSnapshot', null, { fail: 'No space left on device' });
    await h.session.openScript(A);
    await until(() => h.session.offers!.offer !== null);
    expect(h.session.offers!.offer!.versionName).toBeNull();
    expect(h.hooks.mockRecoveryWith!('Only in recovery.')).toHaveLength(1);
    await h.session.offers!.discardOffer();
    expect([h.said.at(-1), h.session.offers!.offer !== null]).toEqual([DISCARD_NOT_KEPT, true]);
    h.hooks.mockOpenGates!('versionSnapshot');
    await h.session.offers!.discardOffer();
    expect([h.notices.at(-1), h.session.offers!.offer]).toEqual([DISCARDED_NOTICE, null]);
    expect(h.hooks.mockVersionsWith!('Only in recovery.')).toHaveLength(1);
    expect(h.hooks.mockRecoveryWith!('Only in recovery.')).toHaveLength(0);
  });

  it('deletes a snapshot whose words are already in the file, and offers nothing', async () => {
    const h0 = await harness();
    const text = h0.session.currentScriptText();
    await h0.client.recovery.write(PLAY, A.id, encodeSnapshot({ path: A.path, savedAtMs: h0.clock.now(), content: text }), 'ownerSame');
    const h = await harness({ storage: h0.storage });
    await h.session.offers!.whenChecked();
    expect(h.hooks.mockRecoveryWith!('')).toEqual([]);
    expect(h.session.offers!.offer).toBeNull();
    expect(await h.versionsOf()).toEqual([]);
  });

  it('withdraws the offer when another script opens', async () => {
    const storage = await crashed('Belongs to A.');
    const h = await harness({ storage });
    await until(() => h.session.offers!.offer !== null);
    await h.session.openScript({ id: 'B1', path: 'The Weight of Water/Act Two.fountain', title: 'Act Two' });
    expect(h.session.offers!.offer).toBeNull();
  });
});
