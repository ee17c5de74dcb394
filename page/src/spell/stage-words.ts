// Words a general dictionary rejects and a playwright types: every speller counts them as spelled.
// `theatre` leads because the American dictionary spells it theater.
export const STAGE_WORDS: readonly string[] = [
  'theatre', 'theatres', 'cyclorama', 'cycloramas', 'cyc', 'blackbox', 'callboard', 'sightline', 'sightlines',
  'houselight', 'crossfade', 'crossfades', 'followspot', 'followspots', 'gobo', 'gobos', 'downlight', 'uplight',
  'cueing', 'loadout', 'preshow', 'postshow', 'tablework', 'sitzprobe', 'restage', 'restaged', 'upstager',
  'unamplified', 'voiceover', 'adlib', 'adlibs', 'workshopped', 'workshopping', 'playwriting', 'dramaturg',
  'dramaturgs', 'dramaturge', 'dramaturgy', 'dramaturgical', 'wrylies', 'throughline', 'throughlines',
  'superobjective', 'dramatis', 'bookwriter', 'bookwriters', 'commedia', 'sotto', 'voce', 'matinée',
  'Stanislavski', 'Meisner', 'Brechtian', 'Shakespearian', 'tis', 'ol', 'yall', 'yer', 'naw', 'dontcha', 'mmm',
  'mmhmm',
];
