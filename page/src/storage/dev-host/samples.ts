// The development host's seed: two sample plays, a few files outside the Plays folder.
import { APP_VERSION } from '../app-version';

export const ROOT = '/dev/sample-vault';
export const SEED_TIME_MS = Date.parse('2026-06-18T22:10:13Z');
export const TUTORIALS_DIR = '/dev/app-data/tutorials';

const WEIGHT_SCRIPT = `Title: The Weight of Water
Credit: a play by
Author: A Sample
Draft date: September 2026
Contact: sample@example.invalid
Setting: A fishing town on a grey coast
Time: The present, one autumn
Characters:
    MARA — a ferry pilot, forties
    JONAH — her brother, thirties

# ACT ONE

## The jetty, before dawn

= Mara waits for a boat that is late.

A jetty. Fog. MARA coils a rope she has already coiled.

MARA
(to the water)
You were due an hour ago.

JONAH enters with two cups.

JONAH
It won't come faster if you glare at it.

## The kitchen, the same morning

= Jonah tells her he is leaving.

JONAH
I've taken the job inland.

MARA
(beat)
Inland.

> BLACKOUT.

# ACT TWO

## The jetty, a year later

= The boat comes in.

MARA stands where she stood. The fog has lifted.

> END OF PLAY.
`;

const WEIGHT_PLAY = `{
  "kind": "vorlandine/play",
  "schemaVersion": 1,
  "id": "01K05Q0000000000000000WW01",
  "status": "drafting",
  "logline": "A ferry pilot waits for a boat that may never come.",
  "created": "2026-06-01T09:00:00.000Z",
  "modified": "2026-06-18T22:10:13.000Z",
  "generator": { "app": "Vorlandine", "version": "${APP_VERSION}" },
  "settings": {
    "format": "stage-us-modern",
    "sceneAnchors": "manifest",
    "autosave": { "debounceMs": 600, "maxWaitMs": 2000 }
  },
  "binder": [
    { "id": "01K05Q0000000000000000WWSC", "type": "script", "path": "The Weight of Water.fountain" },
    {
      "id": "01K05Q0000000000000000WWCH",
      "type": "folder",
      "path": "Characters",
      "children": [
        { "id": "01K05Q0000000000000000WWC1", "type": "character", "path": "Characters/Mara.md" },
        { "id": "01K05Q0000000000000000WWC2", "type": "character", "path": "Characters/Jonah.md" }
      ]
    },
    {
      "id": "01K05Q0000000000000000WWRS",
      "type": "folder",
      "path": "Research",
      "children": [
        { "id": "01K05Q0000000000000000WWR1", "type": "document", "path": "Research/Tides.md" }
      ]
    },
    {
      "id": "01K05Q0000000000000000WWNT",
      "type": "folder",
      "path": "Notes",
      "children": [
        { "id": "01K05Q0000000000000000WWN1", "type": "document", "path": "Notes/Structure.md" }
      ]
    },
    {
      "id": "01K05Q0000000000000000WWLG",
      "type": "folder",
      "path": "Loglines",
      "children": [
        { "id": "01K05Q0000000000000000WWL1", "type": "document", "path": "Loglines/Logline.md" }
      ]
    }
  ],
  "scripts": {
    "01K05Q0000000000000000WWSC": {
      "scenes": [],
      "orphans": []
    }
  }
}
`;

const header = (id: string, type: string, title: string, tags?: string) =>
  `---\nid: ${id}\ntype: ${type}\ntitle: ${title}\ncreated: 2026-06-01T09:00:00.000Z\n${tags === undefined ? '' : `tags: ${tags}\n`}---\n`;

const LIGHTHOUSE_SCRIPT = `Title: The Lighthouse
Credit: a play by
Author: A Sample

# ACT ONE

## The lamp room, dusk

= The keeper lights the lamp for the last time.

THE KEEPER climbs the last stair, breathing hard.

THE KEEPER
(to himself)
Forty years of this.

## The shore, night

= A girl on the shore answers the light with a torch.

A torch flickers far below. THE KEEPER sees it.

THE KEEPER
(calling down)
Who's there?
`;

const LIGHTHOUSE_PLAY = `{
  "kind": "vorlandine/play",
  "schemaVersion": 1,
  "id": "01K05Q0000000000000000LH01",
  "status": "idea",
  "created": "2026-05-02T12:00:00.000Z",
  "modified": "2026-05-02T12:00:00.000Z",
  "generator": { "app": "Vorlandine", "version": "${APP_VERSION}" },
  "settings": {
    "format": "dg-modern",
    "sceneAnchors": "manifest",
    "autosave": { "debounceMs": 600, "maxWaitMs": 2000 }
  },
  "binder": [
    { "id": "01K05Q0000000000000000LHSC", "type": "script", "path": "The Lighthouse.fountain" },
    {
      "id": "01K05Q0000000000000000LHNT",
      "type": "folder",
      "path": "Notes",
      "children": [
        { "id": "01K05Q0000000000000000LHN1", "type": "document", "path": "Notes/Ideas.md" }
      ]
    }
  ],
  "scripts": {
    "01K05Q0000000000000000LHSC": {
      "scenes": [],
      "orphans": []
    }
  }
}
`;

/** The sample Plays folder, keyed by ROOT-relative path. */
export function seedStore(): Map<string, string> {
  return new Map([
    ['The Weight of Water/The Weight of Water.vorlandine', WEIGHT_PLAY],
    ['The Weight of Water/The Weight of Water.fountain', WEIGHT_SCRIPT],
    [
      'The Weight of Water/Characters/Mara.md',
      header('01K05Q0000000000000000WWC1', 'character', 'Mara', '[lead, act-one]') +
        '\n## Want\n\nTo keep the ferry running, and her brother home.\n',
    ],
    [
      'The Weight of Water/Characters/Jonah.md',
      header('01K05Q0000000000000000WWC2', 'character', 'Jonah', '[family]') + '\n## Want\n\nA life away from the water.\n',
    ],
    [
      'The Weight of Water/Research/Tides.md',
      header('01K05Q0000000000000000WWR1', 'research', 'Tides', '[research]') + '\nSpring tides come twice a month.\n',
    ],
    [
      'The Weight of Water/Notes/Structure.md',
      header('01K05Q0000000000000000WWN1', 'note', 'Structure', '[structure]') + '\nTwo acts; the second is a single scene.\n',
    ],
    [
      'The Weight of Water/Loglines/Logline.md',
      header('01K05Q0000000000000000WWL1', 'logline', 'Logline') + '\nA ferry pilot waits for a boat that may never come.\n',
    ],
    ['The Lighthouse/The Lighthouse.vorlandine', LIGHTHOUSE_PLAY],
    ['The Lighthouse/The Lighthouse.fountain', LIGHTHOUSE_SCRIPT],
    ['The Lighthouse/Notes/Ideas.md', 'The torch could be the keeper\u2019s daughter.\n'],
  ]);
}

/** Files outside the Plays folder, absolute as a file manager hands them over. */
export function seedOutside(): Map<string, string> {
  return new Map([
    ['/dev/outside/Draft.fountain', 'Title: Draft\n\nINT. A ROOM - DAY\n\nSomeone waits.\n'],
    [
      '/dev/outside/Hamlet.fdx',
      '<?xml version="1.0" encoding="UTF-8" standalone="no" ?>\n<FinalDraft DocumentType="Script" Template="No" Version="5">\n  <Content>\n    <Paragraph Type="Scene Heading"><Text>ELSINORE. A PLATFORM.</Text></Paragraph>\n    <Paragraph Type="Character"><Text>BERNARDO</Text></Paragraph>\n    <Paragraph Type="Dialogue"><Text>Who\u2019s there?</Text></Paragraph>\n  </Content>\n</FinalDraft>\n',
    ],
    ['/dev/elsewhere/Lear/Lear.vorlandine', '{\n  "kind": "vorlandine/play",\n  "schemaVersion": 1\n}\n'],
    ['/dev/elsewhere/Lear/Lear.fountain', 'Title: Lear\n'],
  ]);
}
