// A small play, an outside change to it, and a Changes history to draw: the review screens'
// fixtures for the development gallery and its browser test.
import type { LedgerEntry } from '../../../review/ledger';
import type { HistoryDoc } from '../../../review/timeline';

export const HOSTILE = '<img src=x onerror="window.__hit=1">';

export const BEFORE = [
  '# ACT ONE',
  '',
  '## SCENE 1',
  '',
  'INT. KITCHEN - NIGHT',
  '',
  'A kettle on the stove. ANNA waits by the door.',
  '',
  'ANNA',
  'Where were you?',
  '',
  'BOB',
  '(quietly)',
  'Out. Walking.',
  '',
  'ANNA',
  'All night?',
  '',
  'BOB',
  'Most of it.',
  '',
  `He sets down a bag. ${HOSTILE} Something clinks inside.`,
  '',
  'ANNA',
  'You said you would call.',
  '',
  'CUT TO:',
  '',
].join('\n');

export const AFTER = [
  '# ACT ONE',
  '',
  '## SCENE 1',
  '',
  'INT. KITCHEN - NIGHT',
  '',
  'A kettle on the stove, singing. ANNA waits by the door.',
  '',
  'ANNA',
  'Where were you?',
  '',
  'BOB (O.S.)',
  '(quietly)',
  'Out. Walking by the river.',
  '',
  'ANNA',
  'All night?',
  '',
  'BOB',
  'Most of it.',
  '',
  'ANNA',
  'You said you would call.',
  '',
  'She turns off the kettle.',
  '',
  'CUT TO:',
  '',
].join('\n');

const day = (h: number, m: number, s = 0) => {
  const d = new Date();
  d.setHours(h, m, s, 0);
  return d.toISOString();
};

export const LEDGER: LedgerEntry[] = [
  { id: '01HZY0000000000000000000A1', ts: day(9, 12), kind: 'external', path: 'Notes/Ideas.md', afterHash: 'sha256:a', revertable: true, stats: { added: 2, removed: 1 }, note: null, status: 'kept' },
  { id: '01HZY0000000000000000000B1', ts: day(11, 2), kind: 'external', path: 'The Kettle.fountain', afterHash: 'sha256:b', revertable: true, stats: { added: 4, removed: 3 }, note: null, status: 'pending' },
  { id: '01HZY0000000000000000000B2', ts: day(11, 9, 30), kind: 'external', path: 'The Kettle.fountain', afterHash: 'sha256:c', revertable: true, stats: { added: 1, removed: 0 }, note: HOSTILE, status: 'pending' },
];

const v = (ts: string, reason: string, name: string) => ({ name, ts, reason, size: 100, pinned: false });

export const HISTORY: HistoryDoc[] = [
  { id: 'script1', title: 'The Kettle', path: 'The Kettle.fountain', kind: 'script', versions: [v(day(8, 0), 'save', 's0'), v(day(8, 10), 'save', 's1'), v(day(8, 25), 'save', 's2')] },
  { id: 'notes1', title: 'Ideas', path: 'Notes/Ideas.md', kind: 'sheet', versions: [v(day(8, 5), 'save', 'n0')] },
];

export const VERSION_TEXTS: Record<string, string> = {
  s0: BEFORE.split('\n').slice(0, 10).join('\n'),
  s1: BEFORE.split('\n').slice(0, 20).join('\n'),
  s2: BEFORE,
  n0: '# Ideas\n\n- the kettle\n- the river\n',
};

export const NOTES_BEFORE = '# Ideas\n\n- the kettle\n- the river\n';
export const NOTES_AFTER = `# Ideas\n\n- the kettle, singing\n- the river\n  - at dawn ${HOSTILE}\n`;
