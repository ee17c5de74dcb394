import { describe, expect, it } from 'vitest';
import {
  MANAGED_MARK,
  defaultDirFor,
  hasManagedSection,
  inferType,
  normalizeType,
  parseTags,
  reconstruct,
  renderAppearances,
  renderTemplate,
  schemaFor,
  setField,
  split,
  writeManagedSection,
} from './index';

describe('material kinds', () => {
  it.each([
    [undefined, 'document'],
    ['', 'document'],
    ['research', 'document'],
    ['logline', 'document'],
    ['Character', 'document'],
    ['character', 'character'],
    ['outline', 'outline'],
    ['reference', 'reference'],
    ['toString', 'document'],
  ])('normalizeType(%s) is %s', (v, want) => {
    expect(normalizeType(v)).toBe(want);
  });

  it('gives schemas and folders only for kinds that have them', () => {
    expect(schemaFor('script')).toBeNull();
    expect(schemaFor('note')?.type).toBe('document');
    expect(defaultDirFor('character')).toBe('Characters');
    expect(defaultDirFor('reference')).toBe('Notes');
  });

  it.each([
    ['Characters/Mara.md', null, 'character'],
    ['characters/Mara.MD', null, 'character'],
    ['Notes/Ideas.md', null, 'document'],
    ['research/tide-tables.pdf', null, 'reference'],
    ['Characters/photo.png', null, 'reference'],
    ['Drafts/Act One.FOUNTAIN', null, 'script'],
    ['Notes/Plan.md', '---\ntype: outline\n---\nbody', 'outline'],
    ['Characters/Mara.md', '---\ntype: research\n---\n', 'document'],
    ['Notes/Mara.md', '---\ntype: character\n---\n', 'character'],
    ['Mara.markdown', 'no header', 'document'],
  ])('inferType(%s) is %s', (path, content, want) => {
    expect(inferType(path, content)).toBe(want);
  });

  it('renders templates', () => {
    const base = { id: '01J0000000000000000000000A', title: 'Mara', created: '2026-01-02T03:04:05Z' };
    expect(renderTemplate({ ...base, type: 'document' })).toBe('');
    expect(renderTemplate({ ...base, type: 'reference' })).toBe('');
    expect(renderTemplate({ ...base, type: 'character' })).toBe(
      '---\nid: 01J0000000000000000000000A\ntype: character\ncreated: 2026-01-02T03:04:05Z\naka:\nage:\npronouns:\ntags:\n---\n',
    );
    const prompts = renderTemplate({ ...base, type: 'character', template: 'prompts' });
    expect(prompts.endsWith(`\n\n## Appearances\n${MANAGED_MARK}\n\n## Notes\n`)).toBe(true);
    expect(renderTemplate({ ...base, type: 'outline' })).toBe(
      '---\nid: 01J0000000000000000000000A\ntype: outline\ncreated: 2026-01-02T03:04:05Z\n---\n',
    );
  });
});

describe('managed section', () => {
  const sheet = '---\nid: x\n---\n\n## Want\nMoney\n\n## Appearances\nold line\n## Notes\nkeep me\n';

  it('replaces only the section body and is stable', () => {
    const body = renderAppearances([{ label: 'Act One, Scene 1' }, { label: 'Act Two' }]);
    const once = writeManagedSection(sheet, 'appearances', body);
    expect(once).toBe(
      `---\nid: x\n---\n\n## Want\nMoney\n\n## Appearances\n${MANAGED_MARK}\n- Act One, Scene 1\n- Act Two\n\n## Notes\nkeep me\n`,
    );
    expect(writeManagedSection(once, 'Appearances', body)).toBe(once);
  });

  it('leaves a sheet without the section alone', () => {
    const noSection = '## Want\nMoney\n';
    expect(hasManagedSection(noSection, 'Appearances')).toBe(false);
    expect(writeManagedSection(noSection, 'Appearances', 'x')).toBe(noSection);
    expect(hasManagedSection(sheet, ' APPEARANCES ')).toBe(true);
  });

  it('renders an empty cast of scenes', () => {
    expect(renderAppearances([])).toBe(`${MANAGED_MARK}\n_Does not speak in the script yet._`);
  });
});

describe('material header', () => {
  it('splits and reconstructs', () => {
    const fm = split('---\ntype: outline\nAge:  40 \n---\n\n\nBody text\n');
    expect(fm.header).toBe('type: outline\nAge:  40 ');
    expect(fm.body).toBe('Body text\n');
    expect(fm.fields).toEqual({ type: 'outline', age: '40' });
    expect(reconstruct(fm.header, fm.body)).toBe('---\ntype: outline\nAge:  40 \n---\n\nBody text\n');
  });

  it('has no header unless the text opens with the fence', () => {
    const fm = split('\n---\ntype: outline\n---\nbody');
    expect(fm.header).toBeNull();
    expect(fm.body).toBe('\n---\ntype: outline\n---\nbody');
    expect(reconstruct(null, 'body  \n\n')).toBe('body\n');
    expect(reconstruct('', 'body')).toBe('body\n');
  });

  it('sets fields line-wise', () => {
    expect(setField('name: A', 'age', '40')).toBe('name: A\nage: 40');
    expect(setField('name: A\nAGE : 3\n# kept\n', 'age', '40')).toBe('name: A\nage: 40\n# kept');
    expect(setField('name: A\n\nage: 40', 'age', '  ')).toBe('name: A\n');
    expect(setField(null, 'age', ' ')).toBe('');
    expect(setField('x: 1\n\ny: 2\n', 'z', '3')).toBe('x: 1\ny: 2\nz: 3');
    expect(setField(null, 'age', '7')).toBe('age: 7');
  });

  it.each([
    ['[family, act-two]', ['family', 'act-two']],
    ['a,, b ,', ['a', 'b']],
    ['', []],
    [undefined, []],
  ])('parseTags(%s)', (v, want) => {
    expect(parseTags(v)).toEqual(want);
  });
});
