import { describe, expect, it } from 'vitest';
import { anchorNoteId, isAnchorNoteText } from './anchor-notes';

const ULID = '01ARZ3NDEKTSV4RRFFQ69G5FAV';

describe('scene anchor notes', () => {
  it.each([
    [`id:${ULID}`, true],
    [` id:${ULID.toLowerCase()} `, true],
    [`id:${ULID.slice(1)}`, false],
    [`id:${ULID.slice(0, 25)}I`, false], // I is outside the alphabet
    [`id: ${ULID}`, false],
    [`x id:${ULID}`, false],
  ])('anchor %j → %s', (text, anchor) => {
    expect(isAnchorNoteText(text)).toBe(anchor);
  });

  it('gives the anchor in capitals', () => {
    expect(anchorNoteId(` id:${ULID.toLowerCase()}`)).toBe(ULID);
    expect(anchorNoteId('id:short')).toBeNull();
  });
});
