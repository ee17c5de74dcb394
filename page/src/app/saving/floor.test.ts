import { describe, expect, it } from 'vitest';
import { decideExternalChange, DocumentSession } from './floor';

const A = 'sha256:' + 'a'.repeat(64);
const B = 'sha256:' + 'b'.repeat(64);
const C = 'sha256:' + 'c'.repeat(64);

describe('decideExternalChange', () => {
  it.each([
    [{ lastKnownHash: A, dirty: true }, A, 'ignore'],
    [{ lastKnownHash: A, dirty: false }, B, 'reload'],
    [{ lastKnownHash: A, dirty: true }, B, 'dirty-gate'],
    [{ lastKnownHash: A, dirty: false }, null, 'reload'],
    [{ lastKnownHash: A, dirty: true }, null, 'dirty-gate'],
    [{ lastKnownHash: null, dirty: false }, null, 'reload'],
  ] as const)('%j hearing %s → %s', (state, hash, kind) => {
    expect(decideExternalChange(state, hash).kind).toBe(kind);
  });
});

describe('DocumentSession', () => {
  it('stays dirty when a keystroke arrived during a landed write, expecting the new hash', () => {
    const s = new DocumentSession('A.fountain', A);
    s.markDirty();
    const carried = s.beginWrite();
    s.markDirty();
    s.onSaved({ status: 'ok', hash: B }, carried);
    expect([s.dirty, s.status, s.expectedForWrite, s.canAutosave]).toEqual([true, 'dirty', B, true]);
    s.onSaved({ status: 'ok', hash: C }, s.beginWrite());
    expect([s.dirty, s.status]).toEqual([false, 'clean']);
  });

  it('defers its own echo during a write and drains it as unchanged', () => {
    const s = new DocumentSession('A.fountain', A);
    s.markDirty();
    const carried = s.beginWrite();
    expect(s.onExternalChange(B)).toEqual({ kind: 'ignore', reason: 'write-in-flight' });
    expect(s.drainDeferred()).toBeNull();
    s.onSaved({ status: 'ok', hash: B }, carried);
    expect(s.drainDeferred()).toBeNull();
    expect(s.status).toBe('clean');
  });

  it('surfaces the first real change heard during a write and drops the rest', () => {
    const s = new DocumentSession('A.fountain', A);
    s.markDirty();
    const carried = s.beginWrite();
    s.markDirty();
    s.onExternalChange(B);
    s.onExternalChange(C);
    s.onExternalChange(null);
    s.onSaved({ status: 'ok', hash: B }, carried);
    expect(s.drainDeferred()).toEqual({ kind: 'dirty-gate' });
    expect([s.status, s.pendingTheirsHash, s.canAutosave]).toEqual(['external-pending', C, false]);
    expect(s.drainDeferred()).toBeNull();
  });

  it('reloads a clean buffer on a change heard during a write', () => {
    const s = new DocumentSession('A.fountain', A);
    s.markDirty();
    const carried = s.beginWrite();
    s.onExternalChange(C);
    s.onSaved({ status: 'ok', hash: B }, carried);
    expect(s.drainDeferred()).toEqual({ kind: 'reload' });
  });

  it.each<[string, (string | null)[], boolean, unknown]>([
    ['a clean buffer: nothing to reload from', [null], false, null],
    ['a clean buffer: the change after it still reloads', [null, C], false, { kind: 'reload' }],
    ['typed since: the words meet the choice', [null], true, { kind: 'dirty-gate' }],
  ])('drains a removal heard during a write that then landed, %s', (_n, heard, typedSince, decision) => {
    const s = new DocumentSession('A.fountain', A);
    s.markDirty();
    const carried = s.beginWrite();
    if (typedSince) s.markDirty();
    for (const h of heard) s.onExternalChange(h);
    s.onSaved({ status: 'ok', hash: B }, carried);
    expect(s.drainDeferred()).toEqual(decision);
  });

  it('ignores a revalidated read of the known hash even with a write out', () => {
    const s = new DocumentSession('A.fountain', A);
    s.markDirty();
    s.beginWrite();
    expect(s.onExternalChange(A, { revalidated: true })).toEqual({ kind: 'ignore', reason: 'unchanged' });
    const fresh = new DocumentSession('New.fountain', null);
    expect(fresh.onExternalChange(null, { revalidated: true })).toEqual({ kind: 'ignore', reason: 'unchanged' });
  });

  it('keeps words and expectation on a collision and stops autosave until a choice', () => {
    for (const status of ['collision', 'stale'] as const) {
      const s = new DocumentSession('A.fountain', A);
      s.markDirty();
      s.onSaved({ status, hash: B }, s.beginWrite());
      expect([s.status, s.dirty, s.expectedForWrite, s.canAutosave, s.writeInFlight]).toEqual(['external-pending', true, A, false, false]);
      s.markDirty();
      expect(s.status).toBe('external-pending');
      s.confirmPromoted(C, s.editCount);
      expect([s.status, s.dirty, s.expectedForWrite]).toEqual(['clean', false, C]);
    }
  });

  it('balances a thrown write so later changes are not deferred for good', () => {
    const s = new DocumentSession('A.fountain', A);
    s.markDirty();
    s.beginWrite();
    s.abortWrite();
    s.abortWrite();
    expect(s.writeInFlight).toBe(false);
    expect(s.onExternalChange(B)).toEqual({ kind: 'dirty-gate' });
    s.confirmReloaded(B);
    expect([s.status, s.dirty, s.pendingTheirsHash, s.expectedForWrite]).toEqual(['clean', false, null, B]);
  });
});
