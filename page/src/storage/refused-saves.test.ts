import { describe, expect, it } from 'vitest';
import { createRefusedSaves, retryRefused, scriptKey } from './refused-saves';
import type { SaveProblem } from './save-refusal';
import { VaultWriteError } from './vault-write-error';

const ACT = { kind: 'script' as const, name: 'Act One', folder: 'Scripts' };

function registry(pc = false) {
  const said: (SaveProblem | string)[] = [];
  const notices: string[] = [];
  const r = createRefusedSaves({
    showProblem: (p) => said.push(p),
    showText: (t) => said.push(t),
    showNotice: (t) => notices.push(t),
    pcWords: () => pc,
    playFolder: () => 'Lamp',
  });
  return { r, said, notices };
}

describe('refused saves', () => {
  it('says each refusal once, a new kind again, and the landing once', () => {
    const { r, said, notices } = registry();
    const key = scriptKey('01A');
    for (let i = 0; i < 3; i++) r.saveRefused(key, new VaultWriteError('locked: Permission denied'), ACT);
    r.saveRefused(key, new VaultWriteError('No space left on device'), ACT);
    expect(said.map((p) => (p as SaveProblem).code)).toEqual(['E-SAVE-LOCKED', 'E-SAVE-DISK-FULL']);
    expect(r.count).toBe(1);
    r.saveLanded(key);
    r.saveLanded(key);
    expect(notices).toEqual(['\u201CAct One\u201D is saved.']);
    expect(r.count).toBe(0);
  });

  it('shows a failure that is not the disk\'s as its own text and keeps nothing', () => {
    const { r, said } = registry();
    r.saveRefused('outline', 'the command failed', ACT);
    expect([said, r.count]).toEqual([['the command failed'], 0]);
  });

  it('forgets silently and words a refused change', () => {
    const { r, said, notices } = registry(true);
    r.saveRefused(scriptKey('a'), new VaultWriteError('x'), ACT);
    r.saveRefused('sheet:b', new VaultWriteError('x'), ACT);
    r.forgetRefused((k) => k.startsWith('script:'));
    expect(r.keys()).toEqual(['sheet:b']);
    expect(notices).toEqual([]);
    expect(said).toHaveLength(2);
    expect(r.changeRefused(new VaultWriteError('Read-only file system'), 'document', 'Cast.md')).toMatchObject({
      title: '\u201CCast\u201D is on a read-only disk.',
      detail: 'Nothing in \u201CCast\u201D was changed. To change it, copy the play to a disk you can change and open it from there.',
    });
    expect(r.changeRefused(new Error('a fault'), 'document', 'Cast.md')).toBe('a fault');
    expect(r.changeRefused(new VaultWriteError('x'), 'document', null)).toBe('x');
  });

  it('retries on focus: the open script once, the outline, and each sheet', () => {
    const asked: string[] = [];
    retryRefused(['script:a', 'sheet:s1', 'outline', 'script:b', 'sheet:s2'], {
      script: () => asked.push('script'),
      outline: () => asked.push('outline'),
      sheet: (id) => asked.push(id),
    });
    expect(asked).toEqual(['s1', 'outline', 's2', 'script']);
  });
});
