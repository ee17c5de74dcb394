// The sample play a writer can create from the Plays screen.
export const SAMPLE_PLAY_TITLE = 'The Weight of Water';

export const SAMPLE_PLAY = `Title: The Weight of Water
Credit: a play by
Author: A Sample
Draft date: September 2026

# ACT ONE

## The jetty, before dawn

= Marguerite waits for a boat that is late.

A jetty in fog. MARGUERITE coils a rope she has already coiled.

MARGUERITE
(to the water)
You were due an hour ago.

IVO enters with two cups.

IVO
(offering one)
It won't come faster if you glare at it.

[[The boat should never be seen.]]

## Kitchen, the same morning

= Ivo tells her he is leaving.

A table, two chairs. The kettle ticks as it cools.

IVO
I've taken the job inland.

MARGUERITE
(beat)
Inland.

~Row me over, row me home

> BLACKOUT.

# ACT TWO

## The council chamber

= The town decides the ferry's fate.

THE CLERK reads from a ledger.

THE CLERK
(dry)
The ferry costs more than it carries.

MARGUERITE
Then it carries the wrong things.

> END OF PLAY.
`;
