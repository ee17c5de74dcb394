// The short play the designer lays out when no play of the writer's is shown: one of everything a
// format decides, and a speech longer than any page, so a split always has something to act on.
import { parse } from '../../../fountain';
import type { Doc, FrontMatter } from '../../../fountain/document';
import type { LayoutMeta } from '../../../layout/paginate';

const CALLS = [
  'Standby lights one.', 'Standby sound A.', 'Standby fly bar four.', 'Lights one, go.', 'Sound A, go.',
  'Fly four, go.', 'Standby lights two.', 'Lights two, go.', 'Standby revolve.', 'Revolve, go.',
  'Standby lights three.', 'Lights three, go.', 'Standby sound B.', 'Sound B, go.', 'Standby snow.',
  'Snow, go.', 'Standby lights four.', 'Lights four, go.', 'Standby trap.', 'Trap, go.',
  'Standby lights five.', 'Lights five, go.', 'Standby sound C.', 'Sound C, go.', 'Standby fly bar nine.',
  'Fly nine, go.', 'Standby lights six.', 'Lights six, go.', 'Standby smoke.', 'Smoke, go.',
  'Standby lights seven.', 'Lights seven, go.', 'Standby sound D.', 'Sound D, go.', 'Standby follow spot.',
  'Spot, pick up.', 'Standby lights eight.', 'Lights eight, go.', 'Standby rain.', 'Rain, go.',
  'Standby lights nine.', 'Lights nine, go.', 'Standby sound E.', 'Sound E, go.', 'Standby curtain.',
  'Curtain, go.', 'Standby lights ten.', 'Lights ten, go.', 'Standby house lights.', 'House to half.',
  'Standby lights eleven.', 'Lights eleven, go.', 'Standby sound F.', 'Sound F, go.', 'Standby blackout.',
  'Blackout, go.', 'Standby bows.', 'Bows, go.', 'Standby house up.', 'House up, go.', 'Thank you, all.',
];

export const SAMPLER_FOUNTAIN = `Title: The Prompt Book
Credit: a sampler by
Author: Vorlandine
Draft date: For trying formats
Contact: Settings › Formats

# ACT ONE

## SCENE 1

= The company finds the theatre empty the night before opening.

.BACKSTAGE - NIGHT

A bare stage. A ghost light burns. MARA crosses with a clipboard.

MARA
Is anyone here? The call was for seven.

ARLO (O.S.)
Up in the fly gallery!

MARA
(looking up)
Then come down. We start from the top.

ARLO
Coming.

CUT TO:

## SCENE 2

.THE PROMPT CORNER - LATER

MARA settles at the desk. ARLO leans in the doorway.

MARA
Places, please.

ARLO ^
Places!

~Light the lamps and raise the curtain,
~the play begins, of that we're certain.

# ACT TWO

## SCENE 1

INT. STAGE - OPENING NIGHT

The house is full. MARA speaks into her headset.

MARA
${CALLS.join('\n')}

FADE OUT.

> THE END <
`;

let parsed: { doc: Doc; frontMatter: FrontMatter } | null = null;

export function formatSampler(): { doc: Doc; meta: LayoutMeta } {
  parsed ??= parse(SAMPLER_FOUNTAIN);
  const fm = parsed.frontMatter;
  return {
    doc: parsed.doc,
    meta: { title: fm.title ?? '', author: (fm.authors ?? []).join(', '), frontMatter: fm },
  };
}

export const SAMPLER_CALLS = CALLS.length;
