import { describe, expect, it } from 'vitest';
import {
  canonicalLanguage,
  choosePlayFile,
  commitPlay,
  decodePlayFile,
  isPlayFileName,
  readPlayFile,
  scriptDataFor,
  serializePlay,
  spellingLanguage,
  withScriptData,
  type PlayFile,
} from './play-file';
import type { ReadResult, WriteOutcome } from './vault-port';

const EXAMPLE = `{
  "kind": "vorlandine/play",
  "schemaVersion": 1,
  "id": "01K05Q0000000000000000PR01",
  "status": "drafting",
  "created": "2026-07-16T17:00:00.000Z",
  "modified": "2026-07-16T17:00:00.000Z",
  "generator": { "app": "Vorlandine", "version": "1.0.4" },
  "settings": {
    "format": "stage-us-modern",
    "sceneAnchors": "manifest",
    "autosave": { "debounceMs": 600, "maxWaitMs": 2000 }
  },
  "binder": [
    { "id": "01K05Q0000000000000000SC03", "type": "script", "path": "The Lighthouse.fountain" },
    {
      "id": "01K05Q0000000000000000FD04",
      "type": "folder",
      "path": "Notes",
      "children": [
        { "id": "01K05Q0000000000000000NT05", "type": "document", "path": "Notes/Ideas.md" }
      ]
    }
  ],
  "scripts": {
    "01K05Q0000000000000000SC03": {
      "scenes": [],
      "orphans": []
    }
  }
}
`;

const base = (): PlayFile => JSON.parse(EXAMPLE) as PlayFile;
const decoded = (value: unknown) => decodePlayFile(JSON.stringify(value), 'h');

/** A one-file disk that counts writes and can be changed behind the commit's back. */
function fakeDisk(initial: string | null) {
  let text = initial;
  let n = 0;
  const hashOf = (t: string | null) => (t === null ? '' : `h${t.length}-${[...t].reduce((a, c) => (a * 31 + c.charCodeAt(0)) >>> 0, 0)}`);
  const writes: { content: string; expected: string | null; rebasable?: boolean }[] = [];
  const disk = {
    writes,
    get text() {
      return text;
    },
    set text(t: string | null) {
      text = t;
    },
    beforeWrite: (): void => {},
    async read(): Promise<ReadResult> {
      if (text === null) throw 'No such file or directory (os error 2)';
      return { content: text, hash: hashOf(text) };
    },
    async write(_rel: string, content: string, expected: string | null, rebasable?: boolean): Promise<WriteOutcome> {
      writes.push({ content, expected, rebasable });
      disk.beforeWrite();
      n++;
      if (expected !== null && expected !== hashOf(text)) return { status: rebasable ? 'stale' : 'collision', hash: hashOf(text) };
      text = content;
      return { status: 'ok', hash: hashOf(text) };
    },
    hashOf,
    get count() {
      return n;
    },
  };
  return disk;
}

describe('canonical text', () => {
  it('writes the parse of a canonical file byte for byte, ending with one newline', () => {
    expect(serializePlay(base())).toBe(EXAMPLE);
    expect(serializePlay(JSON.parse(serializePlay(base())) as PlayFile)).toBe(EXAMPLE);
  });

  it('puts known keys in their fixed order and keeps unknown keys after them, in file order', () => {
    const text = `{"zeta":1,"scripts":{},"binder":[{"path":"a.md","extra":{"deep":[1]},"type":"document","id":"D1"}],
      "settings":{"mine":true,"language":"en-GB","format":"x"},"generator":{"version":"1","app":"A"},
      "modified":"m","created":"c","id":"P","schemaVersion":1,"kind":"vorlandine/play","alpha":[{"b":1,"a":2}]}`;
    const read = decodePlayFile(text, 'h');
    expect(read.status).toBe('valid');
    if (read.status !== 'valid') return;
    const out = serializePlay(read.data);
    expect(out).toBe(`{
  "kind": "vorlandine/play",
  "schemaVersion": 1,
  "id": "P",
  "created": "c",
  "modified": "m",
  "generator": { "app": "A", "version": "1" },
  "settings": { "format": "x", "language": "en-GB", "mine": true },
  "binder": [
    {
      "id": "D1",
      "type": "document",
      "path": "a.md",
      "extra": {
        "deep": [1]
      }
    }
  ],
  "scripts": {},
  "zeta": 1,
  "alpha": [
    { "b": 1, "a": 2 }
  ]
}
`);
  });

  it('orders scene records and keeps unknown keys inside cards', () => {
    const play = withScriptData(base(), '01K05Q0000000000000000SC03', {
      scenes: [{ card: { mood: 'x', boardNote: 'n', label: 'l', status: 's', color: 'oxide' }, anchor: { embeddedId: null, headingHash: 'ab', ordinal: 0 }, id: 'S1' }],
      orphans: [],
    });
    expect(serializePlay(play)).toContain(
      `        {
          "id": "S1",
          "anchor": { "ordinal": 0, "headingHash": "ab", "embeddedId": null },
          "card": { "color": "oxide", "status": "s", "label": "l", "boardNote": "n", "mood": "x" }
        }`,
    );
  });

  it('writes an empty folder on five lines and escapes strings as standard JSON', () => {
    const play = { ...base(), binder: [{ id: 'F', type: 'folder' as const, path: 'N', children: [] }], note: 'tab\t\u0001 é /' };
    const out = serializePlay(play);
    expect(out).toContain('    {\n      "id": "F",\n      "type": "folder",\n      "path": "N",\n      "children": []\n    }');
    expect(out).toContain('"note": "tab\\t\\u0001 é /"');
  });

  it('keeps __proto__, constructor and prototype keys as plain data, in place', () => {
    const text = EXAMPLE.replace(
      '"status": "drafting",',
      '"__proto__": { "polluted": true },\n  "constructor": "c",\n  "status": "drafting",',
    ).replace('"orphans": []', '"orphans": [],\n      "prototype": { "x": 1 }');
    const read = decodePlayFile(text, 'h');
    expect(read.status).toBe('valid');
    if (read.status !== 'valid') return;
    expect(({} as Record<string, unknown>).polluted).toBeUndefined();
    const out = serializePlay(read.data);
    expect(out.indexOf('"__proto__"')).toBeGreaterThan(out.indexOf('"modified"'));
    expect(out).toContain('"__proto__": { "polluted": true },\n  "constructor": "c"');
    expect(out).toContain('"prototype": { "x": 1 }');
    // A script id named like a prototype member is data too.
    const odd = withScriptData(read.data, '__proto__', { scenes: [], orphans: [] });
    expect(Object.keys(odd.scripts)).toContain('__proto__');
    expect(Object.getPrototypeOf(odd.scripts)).toBe(Object.prototype);
    expect(scriptDataFor(read.data, 'constructor')).toEqual({ scenes: [], orphans: [] });
  });
});

describe('reading', () => {
  const broken: [string, (p: Record<string, any>) => void][] = [
    ['schemaVersion 0', (p) => (p.schemaVersion = 0)],
    ['schemaVersion "1"', (p) => (p.schemaVersion = '1')],
    ['schemaVersion 1.5', (p) => (p.schemaVersion = 1.5)],
    ['another kind', (p) => (p.kind = 'x')],
    ['an id with a dot', (p) => (p.id = 'a.b')],
    ['a duplicate binder id at another depth', (p) => (p.binder[1].children[0].id = p.binder[0].id)],
    ...['../x', '/x', '\\x', 'C:x', 'a\\..\\b', ''].map(
      (path): [string, (p: Record<string, any>) => void] => [`binder path ${JSON.stringify(path)}`, (p) => (p.binder[0].path = path)],
    ),
    ['children on a script', (p) => (p.binder[0].children = [])],
    ['an unknown binder type', (p) => (p.binder[0].type = 'chapter')],
    ['card colour red', (p) => (p.scripts['01K05Q0000000000000000SC03'].scenes = [scene({ color: 'red' })])],
    ['card status of 41 units', (p) => (p.scripts['01K05Q0000000000000000SC03'].scenes = [scene({ status: 'x'.repeat(41) })])],
    ['card status with a tab', (p) => (p.scripts['01K05Q0000000000000000SC03'].orphans = [scene({ status: 'a\tb' })])],
    ['a negative ordinal', (p) => (p.scripts['01K05Q0000000000000000SC03'].scenes = [{ ...scene({}), anchor: { ordinal: -1, headingHash: '', embeddedId: null } }])],
    ['castHidden of numbers', (p) => (p.scripts['01K05Q0000000000000000SC03'].castHidden = [1])],
    ['a language that is no tag', (p) => (p.settings.language = 'not a tag!')],
    ['sceneAnchors other', (p) => (p.settings.sceneAnchors = 'other')],
    ['autosave without maxWaitMs', (p) => (p.settings.autosave = { debounceMs: 1 })],
    ['a numeric status', (p) => (p.status = 3)],
  ];
  function scene(card: Record<string, unknown>) {
    return { id: 'S1', anchor: { ordinal: 0, headingHash: 'h', embeddedId: null }, card: { color: 'cream', status: '', label: '', boardNote: '', ...card } };
  }

  it.each(broken)('%s is malformed', (_name, damage) => {
    const p = base() as Record<string, any>;
    damage(p);
    expect(decoded(p)).toMatchObject({ status: 'malformed', message: "This play's details need repair." });
  });

  it('reads invalid JSON as malformed, keeping the raw text and hash', () => {
    expect(decodePlayFile('{"kind":', 'hx')).toEqual({ status: 'malformed', raw: '{"kind":', hash: 'hx', message: "This play's details need repair." });
  });

  it('reads 1.0 as the integer 1, and version 2 as unsupported', () => {
    expect(decodePlayFile(EXAMPLE.replace('"schemaVersion": 1', '"schemaVersion": 1.0'), 'h').status).toBe('valid');
    expect(decodePlayFile(EXAMPLE.replace('"schemaVersion": 1', '"schemaVersion": 2'), 'h').status).toBe('unsupported');
  });

  it('accepts a binder 128 levels deep and refuses 129', () => {
    const nest = (levels: number) => {
      let items: unknown[] = [{ id: `L${levels}`, type: 'document', path: 'x.md' }];
      for (let i = levels - 1; i >= 1; i--) items = [{ id: `L${i}`, type: 'folder', path: 'f', children: items }];
      return { ...base(), binder: items };
    };
    expect(decoded(nest(128)).status).toBe('valid');
    expect(decoded(nest(129)).status).toBe('malformed');
  });

  it('tells an absent play file from an unreadable one by the host text', async () => {
    const failing = (text: string) => ({ read: () => Promise.reject(text) });
    const cases: [string, string][] = [
      ['ENOENT The Lighthouse/x.vorlandine', 'absent'],
      ['No such file or directory (os error 2)', 'absent'],
      ['os error 2', 'absent'],
      ['Permission denied (os error 13)', 'unreadable'],
      ['os error 21', 'unreadable'],
    ];
    for (const [text, status] of cases) {
      expect(await readPlayFile(failing(text), 'x.vorlandine')).toEqual({ status, message: text });
    }
  });
});

describe('commitPlay', () => {
  const NOW = '2026-08-01T10:00:00.000Z';
  const relabel = (status: string) => (prior: PlayFile | null) => ({ ...(prior ?? base()), status });

  it('writes nothing when only modified would change', async () => {
    const disk = fakeDisk(EXAMPLE);
    const hash = disk.hashOf(EXAMPLE);
    const r = await commitPlay(disk, 'p.vorlandine', { data: base(), hash }, (p) => ({ ...p!, modified: 'later' }), NOW);
    expect(r).toEqual({ status: 'ok', data: base(), hash, over: hash });
    expect(disk.count).toBe(0);
  });

  it('writes rebasable under the held hash and stamps modified', async () => {
    const disk = fakeDisk(EXAMPLE);
    const hash = disk.hashOf(EXAMPLE);
    const r = await commitPlay(disk, 'p.vorlandine', { data: base(), hash }, relabel('revising'), NOW);
    expect(r.status).toBe('ok');
    expect(disk.writes).toEqual([{ content: disk.text, expected: hash, rebasable: true }]);
    expect(JSON.parse(disk.text!)).toMatchObject({ status: 'revising', modified: NOW });
    if (r.status === 'ok') expect(r.over).toBe(hash);
  });

  it('rebuilds once on a newer file and keeps the other writer\'s change', async () => {
    const disk = fakeDisk(EXAMPLE);
    const held = { data: base(), hash: disk.hashOf(EXAMPLE) };
    disk.text = serializePlay({ ...base(), logline: 'from elsewhere' });
    const r = await commitPlay(disk, 'p.vorlandine', held, relabel('revising'), NOW);
    expect(r.status).toBe('ok');
    expect(disk.count).toBe(2);
    expect(JSON.parse(disk.text!)).toMatchObject({ status: 'revising', logline: 'from elsewhere' });
  });

  it('creates with the empty expected hash, and builds on a file already there', async () => {
    const disk = fakeDisk(EXAMPLE);
    const r = await commitPlay(disk, 'p.vorlandine', null, relabel('idea'), NOW);
    expect(disk.writes[0]!.expected).toBe('');
    expect(disk.writes[1]!.expected).toBe(disk.hashOf(serializePlay(base())));
    expect(r.status).toBe('ok');
  });

  it('answers stale with the second re-read after two refused writes', async () => {
    const disk = fakeDisk(EXAMPLE);
    let k = 0;
    disk.beforeWrite = () => {
      disk.text = serializePlay({ ...base(), logline: `other ${++k}` });
    };
    const r = await commitPlay(disk, 'p.vorlandine', { data: base(), hash: disk.hashOf(EXAMPLE) }, relabel('x'), NOW);
    expect(disk.count).toBe(2);
    expect(r).toMatchObject({ status: 'stale', data: { logline: 'other 2' }, hash: disk.hashOf(disk.text) });
  });

  it('never writes over a file that no longer decodes, nor one of a newer schema', async () => {
    const held = { data: base(), hash: 'old' };
    const bad = fakeDisk('{ damaged');
    expect(await commitPlay(bad, 'p', held, relabel('x'), NOW)).toEqual({ status: 'stale', data: null, hash: null });
    expect(bad.text).toBe('{ damaged');
    const newer = fakeDisk(EXAMPLE.replace('"schemaVersion": 1', '"schemaVersion": 2'));
    expect(await commitPlay(newer, 'p', held, relabel('x'), NOW)).toEqual({ status: 'read-only' });
    expect(await commitPlay(newer, 'p', { data: { ...base(), schemaVersion: 2 }, hash: 'x' }, relabel('x'), NOW)).toEqual({ status: 'read-only' });
    expect(newer.count).toBe(1);
  });
});

describe('names and languages', () => {
  it('chooses the play file of a folder', () => {
    expect(choosePlayFile('Lear', ['B.vorlandine', 'A.vorlandine', 'x.md'])).toBe('A.vorlandine');
    expect(choosePlayFile('Lear', ['B.vorlandine', 'Lear.vorlandine', 'A.vorlandine'])).toBe('Lear.vorlandine');
    expect(choosePlayFile('Lear', ['.vorlandine', 'X.VORLANDINE'])).toBeNull();
    expect(isPlayFileName('.vorlandine')).toBe(false);
  });

  it.each([
    [' en-gb ', 'en-GB', 'en-GB'],
    ['en', 'en', 'en-US'],
    ['en-AU', 'en-AU', null],
    ['fr-FR', 'fr-FR', null],
    ['x'.repeat(101), null, null],
    ['', null, null],
  ])('canonicalLanguage(%j) is %j, spelling %j', (input, canon, spell) => {
    expect(canonicalLanguage(input)).toBe(canon);
    expect(spellingLanguage(input)).toBe(spell);
  });
});
