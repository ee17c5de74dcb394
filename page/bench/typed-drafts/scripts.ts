// Four drafts of different shapes, as a writer would type them, each line with the element it
// must come in as: T title page, H scene heading, A stage direction, C character, D dialogue,
// P parenthetical, X transition, Z centred, K act, S scene. An empty line is a blank paragraph.

export type Shape = 'screen' | 'stage';
export interface Draft {
  name: string;
  shape: Shape;
  source: string;
}

const screenplay = `T|THE LAST BIRTHDAY CARD

T|by
T|Wendell Okonjo

T|Second Draft
T|wendell.okonjo@example.com
T|(555) 014-2276

X|FADE IN:

H|INT. POST OFFICE - DAY

A|A narrow counter. A queue of six. The clock above the door is four minutes fast.
A|RUTH ABERNATHY (70s), coat buttoned wrong, holds a pink envelope in both hands.

C|CLERK
D|Next.

A|Ruth doesn't move. The man behind her coughs.

C|CLERK
P|(louder)
D|Next, please.

C|RUTH
D|It needs to get there by Friday.

C|CLERK
D|Where's there?

C|RUTH
P|(turning it over)
D|I never wrote it down. He moved.
P|(beat)
D|Twice.

X|SMASH CUT TO:

H|EXT. SUBURBAN STREET - CONTINUOUS

A|Rain. Ruth walks along a row of identical houses, reading the numbers aloud under her breath.

C|RUTH (V.O.)
D|Forty-one years of cards. Not one came back.

A|A dog BARKS behind a fence. She stops at number 12.

H|SNIPER SCOPE POV

A|Crosshairs drift across the wet lawn and settle on the pink envelope.

H|BACK IN THE STREET

A|Ruth lifts the latch of the gate.

C|DEVON (O.S.)
D|Don't.

A|DEVON (30s), hood up, steps out from behind a parked van.

C|DEVON
D|Whoever you're looking for, he's gone.

C|RUTH
D|NO.
D|He's my son. He's here.

C|DEVON
P|(gently)
D|Mrs. Abernathy. Come in out of the rain.

X|DISSOLVE TO:

H|INT. DEVON'S KITCHEN - LATER

A|Two mugs of tea. The envelope lies between them, unopened.

C|DEVON
D|He left this address in March.

C|RUTH (CONT'D)
D|Then where do I send it?

A|Devon slides a pen across the table.

C|DEVON
D|You don't. You read it to me.

A|Ruth opens the card. Her hands are steady now.

X|CUT TO:

H|EXT. SUBURBAN STREET - NIGHT

A|The rain has stopped. Ruth walks home with the empty envelope.

X|FADE OUT.

Z|THE END
`;

const stagePlay = `T|THE GLASS ORCHARD

T|A Play in One Act

T|written by
T|Imelda Ferreira-Hoyle

T|Rehearsal draft, 3 May 2025

K|ACT ONE

S|SCENE 1

A|A greenhouse at dusk. Broken panes. An old wooden bench. MARGARET, sixty, kneels by a row of pots.

A|LIGHTS UP.

C|MARGARET
P|(to the pots)
D|You lot are no help at all.

A|TOMAS enters with a lantern.

C|TOMAS
D|They said you'd be out here.

C|MARGARET
D|They say a great many things.

C|TOMAS
D|It's getting cold. Come inside.

C|MARGARET
D|When the last of them is potted.
P|(beat)
D|Your father planted every one of these trees.

A|(Tomas sets the lantern on the bench.)

C|TOMAS
D|I know. I was there.

C|MARGARET
D|You were six. You ate the apples green and cried all night.

A|(She laughs, then stops.)

C|TOMAS
P|(quietly)
D|He wants to sell it, Mum.

X|BLACKOUT.

S|SCENE 2

A|The same. Morning. The lantern is out. Margaret asleep on the bench, a coat over her.

C|TOMAS
D|Mum?

C|MARGARET
P|(waking)
D|Is it morning?

C|TOMAS
D|It's nearly noon. The man from the council is here.

C|MARGARET
D|Then he can wait with the trees.

A|LIGHTS DOWN.

Z|END OF PLAY
`;

const episode = `T|NIGHT SHIFT

T|"Pilot"

T|Written by
T|Saoirse Lindqvist

T|Network Draft

K|ACT ONE

H|INT. ST. BRIGID'S HOSPITAL - NURSES' STATION - NIGHT

A|Fluorescent hum. A whiteboard of names and room numbers. NOOR HADDAD (40s) eats cold noodles standing up.

C|NOOR
D|If anyone says the word "quiet" I'm going home.

C|DR. PATEL
P|(passing)
D|Quiet.

A|A monitor ALARMS down the hall.

C|NOOR
D|Thank you, Doctor.

X|HERE WE GO:

H|INT. ROOM 14 - CONTINUOUS

A|An old man, MR. VOSS, sits upright, pulling at his lead wires.

C|MR. VOSS
D|Where's my wife? She was just here.

C|NOOR
D|She went home to sleep, Mr. Voss. She'll be back at eight.

X|INTERCUT WITH:

H|INT. VOSS HOUSE - BEDROOM - SAME

A|MRS. VOSS lies awake, the phone on the pillow beside her.

C|MRS. VOSS
P|(into phone)
D|Is he asking for me?

C|NOOR
D|Every five minutes.

X|TIME CUT TO:

H|INT. NURSES' STATION - 4:10 A.M.

A|Noor writes on the whiteboard. Dr. Patel slumps into a chair.

C|DR. PATEL
D|Tell me something good.

C|NOOR
D|Room fourteen is asleep.

X|BURN TO PINK.

H|BACK IN THE APARTMENT

A|Noor's own kitchen. Her daughter LEILA (16) has left the light on and a note on the fridge.

C|LEILA (V.O.)
D|Don't be mad. I took the car.

Z|END OF ACT ONE

K|ACT TWO

H|EXT. HOSPITAL CAR PARK - DAWN

A|Noor stands by an empty parking space. Her phone BUZZES.

C|NOOR
P|(answering)
D|Where are you?

C|LEILA (V.O.)
D|Turn around.

X|CUT TO:

H|INT. NURSES' STATION - MORNING

A|The day shift arrives. Noor hands over her pen.
`;

const shortFilm = `T|PAPER BOATS

T|written by
T|Hollis Reyes & Juniper Achterberg

T|Draft 4 - January 2026
T|Reyes/Achterberg Films
T|14 Canal Row, Utrecht

X|FADE IN:

H|EXT. CANAL BANK - MORNING

A|Mist on the water. KAI (9) folds a paper boat from a page of a school book.

C|KAI

D|This one's going to make it all the way.

A|His grandfather OSKAR (70s) watches from a bench, a thermos between his knees.

C|OSKAR

D|The last one said that too.

C|KAI

P|(setting it on the water)

D|The last one didn't have a name.

A|Kai writes a word on the sail with a stub of pencil. The boat drifts away.

C|OSKAR

D|What did you call it?

C|KAI

D|Grandma.

A|Oskar looks away, across the water.

H|LATER

A|The boat has snagged on a reed, half sunk. Kai crouches on the bank, stretching for it.

C|OSKAR

D|Leave it.

C|KAI

D|I can reach.

C|WOMAN WITH A DOG

D|Careful there, love. That bank's soft.

A|Kai leans further. The mud gives.

X|SMASH CUT TO:

H|EXT. CANAL - CONTINUOUS

A|Cold water. Kai surfaces, gasping, the boat clutched in his fist.

C|OSKAR (O.S.)

D|KAI!

A|A hand reaches down. Oskar, on his knees in the mud, pulls him out.

C|OSKAR

P|(out of breath)

D|Your grandmother could never swim either.

A|They sit in the mud together. Kai opens his fist. The boat is pulp, the word still legible.

X|FADE TO BLACK.
`;

export const DRAFTS: readonly Draft[] = [
  { name: 'last-birthday-card', shape: 'screen', source: screenplay },
  { name: 'glass-orchard', shape: 'stage', source: stagePlay },
  { name: 'night-shift', shape: 'screen', source: episode },
  { name: 'paper-boats', shape: 'screen', source: shortFilm },
];
