// A small play for the export tests: a title page, a cast, two acts, dual dialogue and emphasis.
import { parse } from '../../fountain';
import { builtinFormats } from '../../format/builtins';
import type { FormatSpec } from '../../format/types';

export const format = (id: string): FormatSpec => builtinFormats().find((f) => f.id === id)!;

export const SMALL_PLAY = `Title: The Salt Road
Credit: by
Author: Jane Quill
Contact: jane.quill@example.org
    12 Harbour Lane

# ACT ONE

## SCENE 1

A road by the sea. **Wind.** _Gulls._

MARA
I told you the road would be washed out by now, and nobody listened to me at all.

TOMAS
Then we walk.

MARA
(quietly)
We walk.

TOMAS
Along the *salt road*.

MARA ^
Along the salt road.

# ACT TWO

## SCENE 1

@STRAßE
Ich bin die Straße.

MARA
And I am not.
`;

export function smallPlay() {
  return parse(SMALL_PLAY);
}
